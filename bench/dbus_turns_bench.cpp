// The D-Bus round trips of our client, sd-bus and GDBus taking turns in one process, the way the
// peers' own figures are made: a warm-up of at least 200 ms per client that sizes a repetition to
// about 100 ms, then seven repetitions in which the clients take turns (who goes first rotates),
// each repetition's figure its time over its calls, the reported figure the median.
//
// Why turns matter: a round trip's cost depends on where the scheduler has placed the calling
// thread relative to the bus daemon. One client's calls can move the thread for the next one
// (GDBus wakes the caller from its worker thread), so clients compared in separate programs can
// see different placements. Here all three share the same thread, bus and minute.
#include <benchmark/benchmark.h>

#include <gio/gio.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "qor_platform_linux/dbus_session.hpp"
#include "qor_testing/private_bus.hpp"

namespace {

using namespace qor_platform_linux;
using Clock = std::chrono::steady_clock;

constexpr auto kWarmUp = std::chrono::milliseconds(200);
constexpr double kRepetitionNs = 100e6;
// Odd, so the median is a figure that was really measured. With three clients the first place
// falls to them in 3, 2 and 2 of the seven rounds.
constexpr int kRepetitions = 7;
constexpr const char* kEchoText = "hello";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

const qor_testing::PrivateBus& private_bus() {
  static auto bus = std::make_unique<qor_testing::PrivateBus>();
  return *bus;
}

// One client's blocking call, run over and over by the turns.
struct Turn {
  const char* client;
  // Has to block until the reply has been checked and to throw on a failure, as run_in_turns looks
  // at no result.
  std::function<void()> call;
  long calls_per_repetition = 1;
  std::array<double, kRepetitions> ns_per_call{};
};

double elapsed_ns(Clock::time_point since) {
  return std::chrono::duration<double, std::nano>(Clock::now() - since).count();
}

void run_in_turns(std::vector<Turn>& turns) {
  for (Turn& turn : turns) {
    const auto start = Clock::now();
    long calls = 0;
    do {
      turn.call();
      ++calls;
    } while (Clock::now() - start < kWarmUp || calls < 3);
    const double ns_per_call = elapsed_ns(start) / static_cast<double>(calls);
    // 4000 calls in a warm-up of 200 ms make 50,000 ns a call and so 2000 calls per repetition. A
    // call slower than 100 ms would give 0, which max lifts to 1, so the later division by this
    // count holds.
    turn.calls_per_repetition = std::max(1L, static_cast<long>(kRepetitionNs / ns_per_call));
  }
  for (int round = 0; round < kRepetitions; ++round) {
    for (std::size_t k = 0; k < turns.size(); ++k) {
      // Round 1 of three clients runs 1, 2, 0. The figure is stored by round, so a client's slots
      // all get filled whatever its place.
      Turn& turn = turns[(k + static_cast<std::size_t>(round)) % turns.size()];
      const auto start = Clock::now();
      for (long i = 0; i < turn.calls_per_repetition; ++i) turn.call();
      turn.ns_per_call[static_cast<std::size_t>(round)] =
          elapsed_ns(start) / static_cast<double>(turn.calls_per_repetition);
    }
  }
}

double median(std::array<double, kRepetitions> values) {
  std::nth_element(values.begin(), values.begin() + kRepetitions / 2, values.end());
  return values[kRepetitions / 2];
}

// Each client's median, and ours over each peer's. Our client takes the first turn.
void report(benchmark::State& state, const std::vector<Turn>& turns) {
  const double ours = median(turns.front().ns_per_call);
  for (const Turn& turn : turns) {
    const double ns = median(turn.ns_per_call);
    state.counters[std::string(turn.client) + "_ns"] = ns;
    // Comparing addresses finds the first entry, so the loop has to go by reference. A value below
    // 1 means our call took less time: 40,000 ns against 50,000 ns gives 0.8.
    if (&turn != &turns.front()) state.counters["qor_per_" + std::string(turn.client)] = ours / ns;
  }
}

// ---- our client

DbusConnection qor_connect() {
  (void)private_bus();
  // connect_session_bus takes no address, so the private bus is started before it; the peers are
  // given its address instead.
  auto connection = connect_session_bus();
  if (!connection.ok()) fail(connection.error().to_text());
  return std::move(connection).value();
}

// ---- sd-bus

struct SdBusUnref {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using SdBus = std::unique_ptr<sd_bus, SdBusUnref>;

SdBus sd_connect() {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) fail("sd-bus: cannot make a connection");
  SdBus owned(bus);
  // The address and the bus-client flag have to be set before the start. The flag makes sd-bus say
  // Hello to the daemon, which gives the connection its unique name.
  if (sd_bus_set_address(bus, private_bus().address().c_str()) < 0 ||
      sd_bus_set_bus_client(bus, 1) < 0 || sd_bus_start(bus) < 0)
    fail("sd-bus: cannot connect");
  return owned;
}

void sd_check_reply(int result, sd_bus_message* reply, sd_bus_error& error, const char* what,
                    const std::function<bool(const char*)>& good) {
  const char* text = nullptr;
  // The tests run left to right: the reply is read only after a good result, and `good` sees only
  // a string that was read. The string lies inside the reply, so it is judged before the unref.
  // Both releases come before the throw and accept an empty reply or error.
  const bool ok = result >= 0 && sd_bus_message_read_basic(reply, 's', &text) > 0 && good(text);
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (!ok) fail(std::string("sd-bus: ") + what + " failed");
}

void sd_get_id(sd_bus* bus) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "GetId", &error, &reply, "");
  sd_check_reply(result, reply, error, "GetId",
                 [](const char* id) { return std::strlen(id) == 32; });
}

void sd_echo(sd_bus* bus, const char* destination) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  const int result = sd_bus_call_method(bus, destination, "/bench", "org.example.Bench", "Echo",
                                        &error, &reply, "s", kEchoText);
  sd_check_reply(result, reply, error, "Echo",
                 [](const char* text) { return std::strcmp(text, kEchoText) == 0; });
}

int sd_echo_method(sd_bus_message* call, void*, sd_bus_error*) {
  const char* text = nullptr;
  const int result = sd_bus_message_read_basic(call, 's', &text);
  if (result < 0) return result;
  return sd_bus_reply_method_return(call, "s", text);
}

// sd-bus keeps a pointer to this table while the object is exported, so it has static storage.
// Echo takes one string and returns one.
const sd_bus_vtable kSdEchoVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Echo", "s", "s", sd_echo_method, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// An sd-bus connection serving Echo on its own thread until destroyed.
class SdEchoServer {
 public:
  SdEchoServer() : bus_(sd_connect()) {
    // Done before the thread starts, as an sd-bus connection may not be used by two threads at
    // once. The name belongs to the connection and stays valid as long as bus_ lives.
    if (sd_bus_add_object_vtable(bus_.get(), nullptr, "/bench", "org.example.Bench",
                                 kSdEchoVtable, nullptr) < 0 ||
        sd_bus_get_unique_name(bus_.get(), &name_) < 0)
      fail("sd-bus: cannot export Echo");
    thread_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        // A positive result means that something was handled and more may be waiting, so the loop
        // goes on at once. Only at 0 does it sleep, for at most 50,000 µs: a stop request doesn't
        // wake the wait, so stopping can take about 50 ms.
        const int result = sd_bus_process(bus_.get(), nullptr);
        if (result < 0) return;
        if (result == 0) sd_bus_wait(bus_.get(), 50'000);
      }
    });
  }
  ~SdEchoServer() {
    thread_.request_stop();
    thread_.join();
  }
  SdEchoServer(const SdEchoServer&) = delete;
  SdEchoServer& operator=(const SdEchoServer&) = delete;
  const char* name() const { return name_; }

 private:
  SdBus bus_;
  const char* name_ = nullptr;
  std::jthread thread_;
};

// ---- GDBus

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using GdBus = std::unique_ptr<GDBusConnection, GObjectUnref>;

GdBus gd_connect() {
  GError* error = nullptr;
  // Opens a connection of its own rather than the shared one of g_bus_get_sync, so the echo client
  // and server are two peers on the bus.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      private_bus().address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (connection == nullptr) {
    std::string what = error != nullptr ? error->message : "cannot connect";
    g_clear_error(&error);
    fail("GDBus: " + what);
  }
  return GdBus(connection);
}

void gd_call(GDBusConnection* connection, const char* destination, const char* path,
             const char* interface, const char* method, GVariant* args,
             const std::function<bool(const char*)>& good) {
  GError* error = nullptr;
  // The call takes over a floating `args`, so callers make a new variant each time or pass null
  // for no arguments. A reply of another type than (s) comes back as an error, so the read below
  // finds one string.
  GVariant* reply =
      g_dbus_connection_call_sync(connection, destination, path, interface, method, args,
                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr) {
    std::string what = error->message;
    g_clear_error(&error);
    fail("GDBus: " + what);
  }
  const char* text = nullptr;
  // `&s` borrows the string from the reply, so it has to be judged before the unref.
  g_variant_get(reply, "(&s)", &text);
  const bool ok = good(text);
  g_variant_unref(reply);
  if (!ok) fail(std::string("GDBus: wrong reply to ") + method);
}

void gd_echo_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* args, GDBusMethodInvocation* invocation, gpointer) {
  const gchar* text = nullptr;
  g_variant_get(args, "(&s)", &text);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", text));
}

constexpr const char* kGdIntrospection =
    "<node><interface name='org.example.Bench'><method name='Echo'>"
    "<arg type='s' direction='in'/><arg type='s' direction='out'/></method></interface></node>";

// A GDBus connection serving Echo from its own thread's main loop until destroyed.
class GdEchoServer {
 public:
  GdEchoServer() : connection_(gd_connect()) {
    std::promise<bool> ready;
    auto registered = ready.get_future();
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    thread_ = std::thread([this, &ready] {
      // GDBus runs an object's handlers in the context that was the thread's default when the
      // object was registered. Without this push the calls would go to the global context, which
      // no thread here runs, and Echo would get no answer.
      g_main_context_push_thread_default(context_);
      static const GDBusInterfaceVTable vtable = {gd_echo_method, nullptr, nullptr, {}};
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kGdIntrospection, nullptr);
      const guint id = g_dbus_connection_register_object(connection_.get(), "/bench",
                                                         node->interfaces[0], &vtable, nullptr,
                                                         nullptr, nullptr);
      g_dbus_node_info_unref(node);
      ready.set_value(id != 0);
      if (id != 0) g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
    if (!registered.get()) {
      // The destructor doesn't run when a constructor throws, so the thread is joined and the loop
      // and context released here. Destroying a joinable std::thread would end the program.
      thread_.join();
      g_main_loop_unref(loop_);
      g_main_context_unref(context_);
      fail("GDBus: cannot export Echo");
    }
  }
  ~GdEchoServer() {
    // The quit runs in the loop's own thread. Called from here directly, it would be lost if that
    // thread hadn't entered g_main_loop_run yet; queued in the context, it waits for the loop.
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  GdEchoServer(const GdEchoServer&) = delete;
  GdEchoServer& operator=(const GdEchoServer&) = delete;
  const char* name() const { return g_dbus_connection_get_unique_name(connection_.get()); }

 private:
  GdBus connection_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

// ---- the shapes

void getid_in_turns(benchmark::State& state) {
  DbusConnection qor = qor_connect();
  SdBus sd = sd_connect();
  GdBus gd = gd_connect();
  // Our client has to stay first, as report measures the others against the first entry. The calls
  // hold references to the connections, which are declared earlier and so outlive the turns.
  std::vector<Turn> turns{
      {"qor",
       [&] {
         auto reply = qor.call_method("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "GetId", {});
         if (!reply.ok() || reply.value().size() != 1 ||
             value_as_str(reply.value()[0]).value_or("").size() != 32)
           fail("qor: GetId failed");
       }},
      {"sd_bus", [&] { sd_get_id(sd.get()); }},
      {"gdbus",
       [&] {
         gd_call(gd.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                 "GetId", nullptr, [](const char* id) { return std::strlen(id) == 32; });
       }},
  };
  for (auto _ : state) run_in_turns(turns);
  report(state, turns);
}

void echo_in_turns(benchmark::State& state) {
  // Client and server are separate connections, so each echo passes through the daemon both ways,
  // as with the two peers.
  DbusConnection qor = qor_connect();
  DbusConnection qor_server = qor_connect();
  auto echo = qor::share_fn<ObjectReply(const IncomingCall&)>([](const IncomingCall& call) {
    if (call.member != "Echo") return ObjectReply(unknown_method_error(call));
    return ObjectReply(call.args);
  });
  if (!qor_server.export_object("/bench", echo).ok()) fail("qor: cannot export Echo");
  SdBus sd = sd_connect();
  SdEchoServer sd_server;
  GdBus gd = gd_connect();
  GdEchoServer gd_server;
  const std::vector<DbusValue> args{string_value(kEchoText)};
  std::vector<Turn> turns{
      {"qor",
       [&] {
         auto reply = qor.call_method(qor_server.unique_name(), "/bench", "org.example.Bench",
                                      "Echo", args);
         if (!reply.ok() || reply.value().size() != 1 ||
             value_as_str(reply.value()[0]) != kEchoText)
           fail("qor: Echo failed");
       }},
      {"sd_bus", [&] { sd_echo(sd.get(), sd_server.name()); }},
      {"gdbus",
       [&] {
         gd_call(gd.get(), gd_server.name(), "/bench", "org.example.Bench", "Echo",
                 g_variant_new("(s)", kEchoText),
                 [](const char* text) { return std::strcmp(text, kEchoText) == 0; });
       }},
  };
  for (auto _ : state) run_in_turns(turns);
  report(state, turns);
}

// A failed call or connection ends the shape with its reason instead of the program.
void guarded(benchmark::State& state, void (*shape)(benchmark::State&)) {
  try {
    shape(state);
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
  }
}

void dbus_getid_roundtrip_in_turns(benchmark::State& state) { guarded(state, getid_in_turns); }
void dbus_echo_roundtrip_in_turns(benchmark::State& state) { guarded(state, echo_in_turns); }
// One iteration, since run_in_turns sizes its own work and a second would overwrite the figures of
// the first. The time shown covers all of it, roughly 600 ms of warm-up and 21 repetitions of 100
// ms; the figures to read are the counters.
BENCHMARK(dbus_getid_roundtrip_in_turns)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(dbus_echo_roundtrip_in_turns)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
