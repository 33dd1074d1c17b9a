// Bus addresses: finding the session bus, decoding entries, connecting the socket.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include "qor/env.hpp"
#include "qor/process.hpp"
#include "qor/utf8.hpp"
#include "qor_platform_linux/dbus_session.hpp"

namespace qor_platform_linux {
namespace {

// Turns environment settings into a connected bus socket. connect_session_bus picks an address
// string and hands it to connect_and_authenticate, which comes back through connect_address; that
// walks the entries in order, decodes their values and stops at the first socket that connects.
// Escaping and decoding are a pair: a path put into an address goes through escape_address_value
// so that address_value recovers the same bytes. No state is shared between calls, and the caller
// owns the returned descriptor.
bool is_kept(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' ||
         c == '-' || c == '.' || c == '/' || c == '\\' || c == '_';
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Empty pieces are passed on too: "a;;b" gives "a", "" and "b", and an empty text gives one empty
// piece. The callback cannot stop the walk, so callers skip the rest themselves once they have a
// result.
template <class F>
void for_each_piece(std::string_view text, char separator, F&& piece) {
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    piece(text.substr(start, end - start));
    start = end + 1;
  }
}

// Connects a new socket to `address`; the socket on success, else the errno value.
DbusResult<int> connect_socket(const sockaddr_un& address, socklen_t length) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return DbusResult<int>::failure(DbusError::os(errno));
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    if (errno == EINTR) continue;
    // Saved first, because close may overwrite errno.
    int error = errno;
    ::close(fd);
    return DbusResult<int>::failure(DbusError::os(error));
  }
  return fd;
}

DbusResult<int> connect_path(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero, and a zero byte inside it would silently cut the
  // name short, so both are refused.
  if (path.size() >= sizeof address.sun_path || path.find('\0') != std::string::npos) {
    return DbusResult<int>::failure(DbusError::os(ENAMETOOLONG));
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  // The zeroed structure supplies the terminator that the + 1 counts.
  return connect_socket(address,
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1));
}

DbusResult<int> connect_abstract(const std::string& name) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // An abstract name starts after a leading zero byte, which takes one byte of sun_path. It needs
  // no terminator, so it may fill the rest exactly.
  if (name.size() + 1 > sizeof address.sun_path) {
    return DbusResult<int>::failure(DbusError::os(ENAMETOOLONG));
  }
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  // The length covers the name exactly: no trailing padding belongs to an abstract name.
  return connect_socket(address,
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
}

}  // namespace

// The first pair with the key wins, and a pair without '=' is skipped. Splitting comes before
// decoding, so an escaped comma (%2c) stays part of its value. A key with nothing after '=' gives
// an empty string, not nullopt.
std::optional<std::string> address_value(std::string_view parameters, std::string_view key) {
  std::optional<std::string_view> raw;
  for_each_piece(parameters, ',', [&](std::string_view pair) {
    if (raw) return;
    std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) return;
    if (pair.substr(0, equals) == key) raw = pair.substr(equals + 1);
  });
  if (!raw) return std::nullopt;
  std::string decoded;
  for (std::size_t i = 0; i < raw->size(); ++i) {
    char c = (*raw)[i];
    // Both digits must lie inside the value: "%2f" becomes "/", while "%2" and "%zz" are kept as
    // they stand.
    if (c == '%' && i + 2 < raw->size()) {
      int high = hex_digit((*raw)[i + 1]);
      int low = hex_digit((*raw)[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(c);
  }
  return decoded;
}

std::string escape_address_value(std::string_view bytes) {
  std::string escaped;
  for (char c : bytes) {
    // The unsigned value keeps a byte such as 0xc3 at 195, so that it prints as exactly two
    // digits, "%c3".
    auto byte = static_cast<unsigned char>(c);
    if (is_kept(byte)) {
      escaped.push_back(c);
    } else {
      escaped += fmt::format("%{:02x}", byte);
    }
  }
  return escaped;
}

DbusResult<int> connect_address(std::string_view address) {
  // Returned when no entry could be tried, for example when the address names only other
  // transports. A failed attempt replaces it, so the caller sees the error of the last socket
  // tried.
  DbusResult<int> pending = DbusResult<int>::failure(
      DbusError::no_session_bus(fmt::format("no unix transport in {}", address)));
  std::optional<int> connected;
  for_each_piece(address, ';', [&](std::string_view entry) {
    if (connected || entry.empty()) return;
    std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos || entry.substr(0, colon) != "unix") return;
    std::string_view parameters = entry.substr(colon + 1);
    DbusResult<int> attempt = DbusResult<int>::failure(DbusError{});
    // Within one entry a path takes precedence, and the abstract name is then not tried even if
    // the path fails.
    if (auto path = address_value(parameters, "path")) {
      attempt = connect_path(*path);
    } else if (auto name = address_value(parameters, "abstract")) {
      attempt = connect_abstract(*name);
    } else {
      return;
    }
    if (attempt.ok()) {
      connected = attempt.value();
    } else {
      pending = std::move(attempt);
    }
  });
  if (connected) return *connected;
  return pending;
}

DbusResult<DbusConnection> connect_session_bus() {
  using R = DbusResult<DbusConnection>;
  // Writes to a bus that went away must fail with EPIPE, never end the process.
  qor::ignore_sigpipe();
  // A non-empty address is final: if it cannot be used, its error is returned and the runtime
  // directory is not tried.
  auto address = qor::env_bytes("DBUS_SESSION_BUS_ADDRESS");
  if (address && !address->empty()) {
    if (!qor::utf8_valid(*address)) {
      return R::failure(DbusError::no_session_bus("DBUS_SESSION_BUS_ADDRESS is not UTF-8"));
    }
    return connect_and_authenticate(*address);
  }
  auto runtime = qor::env_bytes("XDG_RUNTIME_DIR");
  if (runtime && !runtime->empty()) {
    std::string path = *runtime;
    if (path.back() != '/') path.push_back('/');
    path += "bus";
    if (!qor::utf8_valid(path)) {
      return R::failure(DbusError::no_session_bus("XDG_RUNTIME_DIR is not UTF-8"));
    }
    // Escaping keeps a ',' or ';' in the directory name from being read as a separator, and a '%'
    // from starting an escape.
    return connect_and_authenticate("unix:path=" + escape_address_value(path));
  }
  return R::failure(
      DbusError::no_session_bus("neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set"));
}

}  // namespace qor_platform_linux
