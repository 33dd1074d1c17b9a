// The D-Bus client's shapes, side by side with the peers' figures of the same names: round
// trips through a private dbus-daemon, and encoding and decoding an a{sv} message.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qor_platform_linux/dbus_session.hpp"
#include "qor_testing/private_bus.hpp"

namespace {

using namespace qor_platform_linux;

// The bus of every round trip, started on first use and ended with the program.
const qor_testing::PrivateBus& private_bus() {
  static auto bus = std::make_unique<qor_testing::PrivateBus>();
  return *bus;
}

DbusConnection connect_or_throw() {
  (void)private_bus();
  auto connection = connect_session_bus();
  if (!connection.ok()) throw std::runtime_error(connection.error().to_text());
  return std::move(connection).value();
}

void dbus_getid_roundtrip(benchmark::State& state) {
  DbusConnection connection = connect_or_throw();
  auto get_id = [&] {
    auto reply = connection.call_method("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "GetId", {});
    return reply.ok() && !reply.value().empty() && value_as_str(reply.value()[0])->size() == 32;
  };
  // Untimed, as the peers' figures are: the first call also waits for the new connection's
  // reader thread to be scheduled at all, which on a loaded machine can take tens of ms.
  if (!get_id()) {
    state.SkipWithError("GetId failed");
    return;
  }
  for (auto _ : state) {
    if (!get_id()) {
      state.SkipWithError("GetId failed");
      return;
    }
  }
}
BENCHMARK(dbus_getid_roundtrip)->UseRealTime();

void dbus_echo_roundtrip(benchmark::State& state) {
  DbusConnection client = connect_or_throw();
  DbusConnection server = connect_or_throw();
  auto echo = qor::share_fn<ObjectReply(const IncomingCall&)>([](const IncomingCall& call) {
    if (call.member != "Echo") return ObjectReply(unknown_method_error(call));
    return ObjectReply(call.args);
  });
  if (!server.export_object("/bench", echo).ok()) {
    state.SkipWithError("export failed");
    return;
  }
  const std::vector<DbusValue> args{string_value("hello")};
  auto echo_once = [&] {
    auto reply =
        client.call_method(server.unique_name(), "/bench", "org.example.Bench", "Echo", args);
    return reply.ok() && reply.value().size() == 1 && value_as_str(reply.value()[0]) == "hello";
  };
  // Untimed, as for GetId: the server's reader thread may not have run yet.
  if (!echo_once()) {
    state.SkipWithError("Echo failed");
    return;
  }
  for (auto _ : state) {
    if (!echo_once()) {
      state.SkipWithError("Echo failed");
      return;
    }
  }
}
BENCHMARK(dbus_echo_roundtrip)->UseRealTime();

// The a{sv} of n entries: key<i> with zeros in front, and an int32, a string or a boolean.
struct Asv {
  std::vector<std::string> keys;
  std::vector<std::string> strings;  // "value-<i>" where i % 3 == 1
  std::size_t checksum = 0;          // key lengths, int32 values, string lengths, booleans
};

Asv make_asv(int n) {
  Asv asv;
  int width = n > 100 ? 4 : 2;
  for (int i = 0; i < n; ++i) {
    asv.keys.push_back(fmt::format("key{:0{}}", i, width));
    asv.checksum += asv.keys.back().size();
    asv.strings.emplace_back();
    if (i % 3 == 0) {
      asv.checksum += static_cast<std::size_t>(i);
    } else if (i % 3 == 1) {
      asv.strings.back() = fmt::format("value-{}", i);
      asv.checksum += asv.strings.back().size();
    } else {
      asv.checksum += i % 2 == 0;
    }
  }
  return asv;
}

void encode_asv(benchmark::State& state, int n) {
  const Asv asv = make_asv(n);
  for (auto _ : state) {
    std::vector<DbusValue> entries;
    entries.reserve(asv.keys.size());
    for (std::size_t i = 0; i < asv.keys.size(); ++i) {
      DbusValue value = i % 3 == 0   ? DbusValue(static_cast<std::int32_t>(i))
                        : i % 3 == 1 ? string_value(asv.strings[i])
                                     : DbusValue(i % 2 == 0);
      entries.push_back(
          dict_entry_value(string_value(asv.keys[i]), variant_value(std::move(value))));
    }
    std::vector<DbusValue> body;
    body.push_back(array_value("{sv}", std::move(entries)));
    DbusMessage message = new_method_call("org.example.Dest", "/org/example/Obj",
                                          "org.example.Iface", "Set", std::move(body));
    message.serial = 7;
    auto bytes = build_message(message);
    if (!bytes.ok()) {
      state.SkipWithError(bytes.error().to_text().c_str());
      return;
    }
    benchmark::DoNotOptimize(bytes.value().data());
  }
}

void dbus_encode_asv20(benchmark::State& state) { encode_asv(state, 20); }
void dbus_encode_asv2000(benchmark::State& state) { encode_asv(state, 2000); }
BENCHMARK(dbus_encode_asv20);
BENCHMARK(dbus_encode_asv2000);

// The bytes the peers decode, from the folder named by QOR_BENCH_INPUTS.
std::vector<std::uint8_t> read_input(benchmark::State& state, const char* name) {
  const char* folder = std::getenv("QOR_BENCH_INPUTS");
  if (folder == nullptr || *folder == '\0') {
    state.SkipWithError(
        "QOR_BENCH_INPUTS is not set: write the inputs with run-peer-anchors --write DIR");
    return {};
  }
  std::ifstream file(std::filesystem::path(folder) / name, std::ios::binary);
  if (!file) {
    state.SkipWithError(fmt::format("cannot read {} in {}", name, folder).c_str());
    return {};
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void decode_asv(benchmark::State& state, int n, const char* name) {
  const std::vector<std::uint8_t> bytes = read_input(state, name);
  if (bytes.empty()) return;
  const std::size_t expected = make_asv(n).checksum;
  for (auto _ : state) {
    auto message = parse_message(bytes);
    if (!message.ok() || message.value().body.size() != 1) {
      state.SkipWithError("the message does not parse");
      return;
    }
    std::size_t sum = 0;
    for (const DbusValue& entry : *array_items(message.value().body[0])) {
      const auto& pair = std::get<DbusDictEntry>(entry.data);
      sum += value_as_str(*pair.key)->size();
      const DbusValue& value = strip_variants(*pair.value);
      if (const auto* text = value.get_if<std::string>()) {
        sum += text->size();
      } else if (const auto* number = value.get_if<std::int32_t>()) {
        sum += static_cast<std::size_t>(*number);
      } else if (const auto* flag = value.get_if<bool>()) {
        sum += *flag;
      }
    }
    if (sum != expected) {
      state.SkipWithError("wrong checksum");
      return;
    }
  }
}

void dbus_decode_asv20(benchmark::State& state) { decode_asv(state, 20, "dbus_asv20.bin"); }
void dbus_decode_asv2000(benchmark::State& state) { decode_asv(state, 2000, "dbus_asv2000.bin"); }
BENCHMARK(dbus_decode_asv20);
BENCHMARK(dbus_decode_asv2000);

}  // namespace
