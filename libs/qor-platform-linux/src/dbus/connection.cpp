// The connection record, its tables, and the reader thread that routes incoming messages.

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <new>
#include <set>
#include <system_error>

#include <fmt/format.h>

#include "dbus/connection_impl.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/text.hpp"
#include "qor/utf8.hpp"

namespace qor_platform_linux {
namespace {

constexpr std::string_view kTarget = "qor_platform_linux";
constexpr std::string_view kPeer = "org.freedesktop.DBus.Peer";
constexpr std::string_view kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr std::string_view kFailed = "org.freedesktop.DBus.Error.Failed";
constexpr std::string_view kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

using detail::ConnectionRecord;

// The text of a file that reads completely as UTF-8.
std::optional<std::string> read_text_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !qor::utf8_valid(text)) return std::nullopt;
  return text;
}

ObjectReply machine_id_reply() {
  auto text = read_text_file("/etc/machine-id");
  if (!text) text = read_text_file("/var/lib/dbus/machine-id");
  std::string id = text ? qor::trim_ws(*text) : std::string();
  if (id.empty()) return ErrorReply{std::string(kFailed), "no machine id"};
  std::vector<DbusValue> values;
  values.push_back(string_value(id));
  return values;
}

// Runs `body`, containing anything it throws except an allocation failure. False when it threw.
template <class F>
bool run_contained(std::string_view what, F&& body) {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    qor::log(qor::Level::Error, kTarget, "{} panicked and was contained: {}", what,
             qor::panic_text(std::current_exception(), "<non-string panic>"));
    return false;
  }
}

ObjectReply introspection_reply(const DbusConnection& connection, const std::string& path) {
  std::vector<DbusValue> values;
  values.push_back(string_value(introspection_xml("", connection.child_nodes(path))));
  return values;
}

ObjectReply answer(const DbusConnection& connection, const DbusMessage& call) {
  const std::string path = call.path.value_or("");
  const std::string member = call.member.value_or("");
  if (call.interface == kPeer) {
    if (member == "Ping") return std::vector<DbusValue>{};
    if (member == "GetMachineId") return machine_id_reply();
    return ErrorReply{std::string(kUnknownMethod), fmt::format("no method {}.{}", kPeer, member)};
  }
  bool introspect =
      member == "Introspect" && (!call.interface || call.interface == kIntrospectable);

  ObjectHandler handler;
  {
    std::lock_guard lock(connection.record()->state_mutex);
    auto found = connection.record()->state.objects.find(path);
    if (found != connection.record()->state.objects.end()) handler = found->second;
  }
  if (!handler) {
    if (introspect && !connection.child_nodes(path).empty()) {
      return introspection_reply(connection, path);
    }
    return ErrorReply{"org.freedesktop.DBus.Error.UnknownObject",
                      fmt::format("no object at {}", path)};
  }

  IncomingCall incoming{path, member, call.body, call.interface, call.sender, connection};
  std::optional<ObjectReply> reply;
  bool finished = run_contained(fmt::format("the D-Bus object handler of {}", path),
                                [&] { reply = (*handler)(incoming); });
  if (!finished) {
    return ErrorReply{std::string(kFailed), fmt::format("the object at {} failed", path)};
  }
  if (const auto* error = std::get_if<ErrorReply>(&*reply);
      error != nullptr && error->name == kUnknownMethod && introspect) {
    return introspection_reply(connection, path);
  }
  return std::move(*reply);
}

void answer_call(const DbusConnection& connection, const DbusMessage& call) {
  ObjectReply reply = answer(connection, call);
  if (call.flags & kNoReplyExpected) return;
  DbusMessage message;
  if (auto* error = std::get_if<ErrorReply>(&reply)) {
    message = new_error_reply(call, error->name, error->message);
  } else {
    message = new_method_return(call, std::move(std::get<std::vector<DbusValue>>(reply)));
  }
  auto trial = build_message(message);
  if (!trial.ok()) {
    message = new_error_reply(call, kFailed,
                              fmt::format("reply could not be sent: {}", trial.error().to_text()));
  }
  (void)connection.send_message(std::move(message));
}

void deliver_reply(ConnectionRecord& record, DbusMessage message) {
  if (!message.reply_serial) return;
  std::optional<qor::OneShotSender<DbusMessage>> sender;
  {
    std::lock_guard lock(record.state_mutex);
    auto found = record.state.pending.find(*message.reply_serial);
    if (found == record.state.pending.end()) return;
    sender.emplace(std::move(found->second));
    record.state.pending.erase(found);
  }
  (void)sender->send(std::move(message));
}

void deliver_signal(const DbusConnection& connection, const DbusMessage& message) {
  std::vector<SignalHandler> handlers;
  {
    std::lock_guard lock(connection.record()->state_mutex);
    for (const auto& entry : connection.record()->state.matches) {
      if (match_rule_matches(entry.rule, message)) handlers.push_back(entry.handler);
    }
  }
  for (const SignalHandler& handler : handlers) {
    run_contained("a D-Bus signal handler", [&] { (*handler)(connection, message); });
  }
}

void route(const std::shared_ptr<ConnectionRecord>& record, DbusMessage message) {
  DbusConnection connection(record);
  switch (message.message_type) {
    case MessageType::MethodReturn:
    case MessageType::Error:
      deliver_reply(*record, std::move(message));
      return;
    case MessageType::Signal:
      deliver_signal(connection, message);
      return;
    case MessageType::MethodCall:
      answer_call(connection, message);
      return;
  }
}

void name_this_thread(std::string name) {
  // The kernel keeps 15 bytes of a thread's name.
  if (name.size() > 15) name.resize(15);
  pthread_setname_np(pthread_self(), name.c_str());
}

void read_loop(int fd, std::weak_ptr<ConnectionRecord> weak) {
  name_this_thread("qor-platform-linux");
  try {
    while (true) {
      auto frame = detail::read_frame(fd);
      std::shared_ptr<ConnectionRecord> record = weak.lock();
      if (!record) break;
      if (!frame.ok()) {
        detail::mark_closed(*record);
        break;
      }
      auto message = parse_message(frame.value());
      if (!message.ok()) continue;
      route(record, std::move(message).value());
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    qor::log(qor::Level::Error, kTarget, "the D-Bus reader thread failed: {}",
             qor::panic_text(std::current_exception(), "<non-string panic>"));
    if (auto record = weak.lock()) detail::mark_closed(*record);
  }
  ::close(fd);
}

bool read_exact(int fd, std::uint8_t* data, std::size_t length, int& error) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::recv(fd, data + done, length - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      error = 0;
      return false;
    } else if (errno != EINTR) {
      error = errno;
      return false;
    }
  }
  return true;
}

DbusError read_failure(int error) {
  return error == 0 ? DbusError::io("unexpected end of stream") : DbusError::os(error);
}

}  // namespace

namespace detail {

ConnectionRecord::~ConnectionRecord() {
  ::shutdown(shutdown_fd, SHUT_RDWR);
  ::close(writer_fd);
  ::close(shutdown_fd);
}

void mark_closed(ConnectionRecord& record) {
  std::unordered_map<std::uint32_t, qor::OneShotSender<DbusMessage>> dropped;
  {
    std::lock_guard lock(record.state_mutex);
    record.state.closed = true;
    dropped.swap(record.state.pending);
  }
  // The senders die here, outside the lock, and each waiting caller wakes with Closed.
}

DbusResult<std::vector<std::uint8_t>> read_frame(int fd) {
  using R = DbusResult<std::vector<std::uint8_t>>;
  std::array<std::uint8_t, 16> head{};
  int error = 0;
  if (!read_exact(fd, head.data(), head.size(), error)) return R::failure(read_failure(error));
  auto total = framed_length(head);
  if (!total.ok()) return R::failure(total.error());
  std::vector<std::uint8_t> bytes(total.value());
  std::copy(head.begin(), head.end(), bytes.begin());
  if (!read_exact(fd, bytes.data() + 16, bytes.size() - 16, error)) {
    return R::failure(read_failure(error));
  }
  return bytes;
}

DbusResult<DbusConnection> start_connection(int reader, int writer, int shutdown,
                                            std::string unique_name) {
  using R = DbusResult<DbusConnection>;
  auto record = std::make_shared<ConnectionRecord>(std::move(unique_name), writer, shutdown);
  std::weak_ptr<ConnectionRecord> weak = record;
  try {
    std::thread thread(read_loop, reader, std::move(weak));
    record->reader_thread.store(thread.get_id());
    thread.detach();
  } catch (const std::system_error& error) {
    ::close(reader);
    return R::failure(DbusError::os(error.code().value()));
  }
  return DbusConnection(std::move(record));
}

}  // namespace detail

DbusConnection::DbusConnection(std::shared_ptr<detail::ConnectionRecord> record)
    : record_(std::move(record)) {}

const std::string& DbusConnection::unique_name() const { return record_->unique_name; }

bool DbusConnection::is_closed() const {
  std::lock_guard lock(record_->state_mutex);
  return record_->state.closed;
}

DbusResult<qor::Unit> DbusConnection::export_object(std::string_view path,
                                                    ObjectHandler handler) const {
  using R = DbusResult<qor::Unit>;
  if (!is_valid_object_path(path)) {
    return R::failure(DbusError::protocol(fmt::format("invalid object path {}", path)));
  }
  std::lock_guard lock(record_->state_mutex);
  auto [where, inserted] = record_->state.objects.try_emplace(std::string(path), handler);
  if (!inserted) {
    return R::failure(DbusError::protocol(fmt::format("{} is already exported", path)));
  }
  return qor::Unit{};
}

void DbusConnection::unexport_object(std::string_view path) const {
  ObjectHandler removed;  // released after the lock
  std::lock_guard lock(record_->state_mutex);
  auto found = record_->state.objects.find(path);
  if (found == record_->state.objects.end()) return;
  removed = std::move(found->second);
  record_->state.objects.erase(found);
}

std::uint64_t DbusConnection::add_match_handler(MatchRule rule, SignalHandler handler) const {
  std::lock_guard lock(record_->state_mutex);
  std::uint64_t id = record_->state.next_match_id++;
  record_->state.matches.push_back({std::move(rule), id, std::move(handler)});
  return id;
}

void DbusConnection::remove_match_handler(std::uint64_t id) const {
  std::vector<detail::MatchEntry> removed;  // released after the lock
  std::lock_guard lock(record_->state_mutex);
  auto& matches = record_->state.matches;
  auto keep =
      std::stable_partition(matches.begin(), matches.end(),
                            [&](const detail::MatchEntry& entry) { return entry.id != id; });
  std::move(keep, matches.end(), std::back_inserter(removed));
  matches.erase(keep, matches.end());
}

std::vector<std::string> DbusConnection::child_nodes(std::string_view path) const {
  std::string prefix = path == "/" ? std::string("/") : fmt::format("{}/", path);
  std::set<std::string> names;
  {
    std::lock_guard lock(record_->state_mutex);
    for (const auto& [exported, handler] : record_->state.objects) {
      if (exported.size() <= prefix.size() || exported.compare(0, prefix.size(), prefix) != 0) {
        continue;
      }
      std::string_view rest = std::string_view(exported).substr(prefix.size());
      rest = rest.substr(0, rest.find('/'));
      if (!rest.empty()) names.emplace(rest);
    }
  }
  return {names.begin(), names.end()};
}

}  // namespace qor_platform_linux
