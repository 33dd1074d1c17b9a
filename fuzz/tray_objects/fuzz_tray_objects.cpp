// Arbitrary calls to the tray item and menu objects over a menu the input also shapes: every
// answer is either values that go on the wire or one of the objects' own errors.

#include <fcntl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "dbus/connection_impl.hpp"
#include "qor/process.hpp"
#include "qor_platform_linux/tray_objects.hpp"

namespace {

using namespace qor_platform_linux;

// One connection for every input; the calls only carry it.
const DbusConnection& carrier() {
  static const DbusConnection* connection = [] {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    qor::UniqueFd client(fds[0]);
    qor::UniqueFd reader(::fcntl(client.get(), F_DUPFD_CLOEXEC, 0));
    qor::UniqueFd shutdown(::fcntl(client.get(), F_DUPFD_CLOEXEC, 0));
    auto started =
        detail::start_connection(std::move(reader), std::move(client), std::move(shutdown), ":1.1");
    if (!started.ok()) std::abort();
    return new DbusConnection(std::move(started).value());  // kept: fds[1] stays open with it
  }();
  return *connection;
}

// A menu from the input's first bytes: a count, then one byte per entry giving its flags and
// whether it opens a submenu, closes one, or stays at the current level.
std::vector<TrayMenuItem> menu_from(std::span<const std::uint8_t>& input) {
  if (input.empty()) return {};
  std::size_t count = input[0] % 24;
  input = input.subspan(1);
  std::vector<TrayMenuItem> root;
  std::vector<std::vector<TrayMenuItem>*> levels{&root};
  std::int32_t next_id = 1;
  for (; count > 0 && !input.empty(); --count) {
    const std::uint8_t bits = input[0];
    input = input.subspan(1);
    TrayMenuItem item;
    item.id = (bits & 0x80) != 0 ? next_id : next_id++;  // now and then a repeated id
    item.label = (bits & 0x01) != 0 ? "a_b" : "entry";
    item.enabled = (bits & 0x02) != 0;
    item.visible = (bits & 0x04) == 0;
    item.separator = (bits & 0x08) != 0;
    item.toggle = static_cast<TrayToggle>((bits >> 4) % 3);
    levels.back()->push_back(std::move(item));
    if ((bits & 0x40) != 0 && levels.size() < 8) {
      levels.push_back(&levels.back()->back().children);
    } else if ((bits & 0x20) != 0 && levels.size() > 1) {
      levels.pop_back();
    }
  }
  return root;
}

bool known_error(std::string_view name) {
  return name == "org.freedesktop.DBus.Error.InvalidArgs" ||
         name == "org.freedesktop.DBus.Error.UnknownMethod" ||
         name == "org.freedesktop.DBus.Error.UnknownProperty" ||
         name == "org.freedesktop.DBus.Error.PropertyReadOnly" ||
         name == "org.freedesktop.DBus.Error.LimitsExceeded";  // too many ids or names
}

void check(const ObjectReply& reply, const DbusMessage& call) {
  if (const auto* error = std::get_if<ErrorReply>(&reply)) {
    if (!known_error(error->name)) {
      std::fprintf(stderr, "unexpected error %s\n", error->name.c_str());
      std::abort();
    }
    return;
  }
  DbusMessage answer = new_method_return(call, std::get<std::vector<DbusValue>>(reply));
  answer.serial = 1;
  answer.destination = ":1.2";  // the sender is the bus's to check, not the objects'

  if (auto built = build_message(answer); !built.ok()) {
    std::fprintf(stderr, "reply does not build: %s\n", built.error().to_text().c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qor::ignore_sigpipe();
  std::span<const std::uint8_t> input(data, size);
  TrayState state;
  state.id = "fuzz";
  state.menu = menu_from(input);
  auto message = parse_message(input);
  if (!message.ok() || !message.value().member) return 0;
  const DbusMessage& call = message.value();
  std::size_t events = 0;
  TrayShared shared(std::move(state), [&events](const TrayEvent&) { ++events; });
  for (std::string_view path : {kStatusNotifierItemPath, kMenuBarPath}) {
    IncomingCall incoming{std::string(path), *call.member, call.body,
                          call.interface,    call.sender,  carrier()};
    check(path == kMenuBarPath ? handle_dbusmenu(shared, incoming)
                               : handle_status_notifier_item(shared, incoming),
          call);
  }
  return 0;
}
