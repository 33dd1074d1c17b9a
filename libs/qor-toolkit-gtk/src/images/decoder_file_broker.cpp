// One thread per brokered decoder: it takes the decoder's listener, then answers each open the
// decoder makes until the decoder ends.
#include "images/decoder_file_broker.hpp"

#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "images/decoder_confinement.hpp"
#include "images/decoder_messages.hpp"
#include "images/decoder_open_request.hpp"
#include "images/decoder_read_list.hpp"
#include "qor/log.hpp"
#include "qor/unique_fd.hpp"

namespace qor_toolkit_gtk {
namespace {

// The refused paths logged of one decoder at most: a decoder could ask for thousands.
constexpr std::size_t kMaxRefusalsLogged = 32;
// The flags of a decoder's open that the application's open keeps: how, not what, it reads.
constexpr std::uint64_t kKeptOpenFlags = O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_PATH;

struct Release {
  unsigned major = 0;
  unsigned minor = 0;
};

Release kernel_release() {
  utsname name{};
  Release release;
  if (uname(&name) != 0) return release;
  const char* end = name.release + std::strlen(name.release);
  const auto [after_major, error] = std::from_chars(name.release, end, release.major);
  if (error == std::errc() && after_major < end && *after_major == '.') {
    (void)std::from_chars(after_major + 1, end, release.minor);
  }
  return release;
}

bool at_least(Release release, unsigned major, unsigned minor) {
  return release.major > major || (release.major == major && release.minor >= minor);
}

// The listener the decoder sent, none when it sent none.
qor::UniqueFd receive_listener(int channel) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got = -1;
  do {
    got = recvmsg(channel, &message, MSG_CMSG_CLOEXEC);
  } while (got < 0 && errno == EINTR);
  if (got != 1) return qor::UniqueFd();
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (header == nullptr || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS ||
      header->cmsg_len != CMSG_LEN(sizeof(int))) {
    return qor::UniqueFd();
  }
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return qor::UniqueFd(fd);
}

// The text at `address` in the memory of `task`, up to its zero byte; none when it cannot be read
// or has no zero byte within PATH_MAX. Read a page at a time: the text may end just before a page
// that is not mapped.
std::optional<std::string> read_path(pid_t task, std::uint64_t address) {
  constexpr std::uint64_t kPage = 4096;
  std::string text;
  while (text.size() < PATH_MAX) {
    const std::uint64_t to_page_end = kPage - (address % kPage);
    char buffer[kPage];
    iovec local{buffer, static_cast<std::size_t>(to_page_end)};
    iovec remote{reinterpret_cast<void*>(address), static_cast<std::size_t>(to_page_end)};
    const ssize_t got = process_vm_readv(task, &local, 1, &remote, 1, 0);
    if (got <= 0) return std::nullopt;
    const std::string_view read(buffer, static_cast<std::size_t>(got));
    const std::size_t end = read.find('\0');
    text.append(read.substr(0, end));
    if (end != std::string_view::npos) return text;
    address += static_cast<std::uint64_t>(got);
  }
  return std::nullopt;
}

std::string link_target(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t size = readlink(link.c_str(), target, sizeof target);
  return size > 0 ? std::string(target, static_cast<std::size_t>(size)) : std::string();
}

// The file opened for reading by its canonical path, following no link on the way: none of its
// folders may have become a link since it was resolved.
int open_canonical(const std::string& path, std::uint64_t flags) {
  open_how how{};
  how.flags = (flags & kKeptOpenFlags) | O_RDONLY | O_CLOEXEC | O_NOCTTY;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
  return open(path.c_str(), static_cast<int>(how.flags | O_NOFOLLOW));
}

class OpenBroker {
 public:
  OpenBroker(qor::UniqueFd listener, pid_t decoder)
      : listener_(std::move(listener)),
        decoder_(decoder),
        allowed_(canonical(read_list_of(decoder_read_list(), decoder))),
        add_and_answer_(at_least(kernel_release(), 5, 14)) {}

  void serve() {
    const qor::UniqueFd ended(static_cast<int>(syscall(SYS_pidfd_open, decoder_, 0)));
    seccomp_notif_sizes sizes{};
    if (syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0) return;
    // The kernel's record may be larger than this program's headers know.
    std::vector<std::uint8_t> buffer(
        std::max<std::size_t>(sizes.seccomp_notif, sizeof(seccomp_notif)));
    for (;;) {
      pollfd watched[2] = {{listener_.get(), POLLIN, 0}, {ended.get(), POLLIN, 0}};
      const int ready = poll(watched, ended.valid() ? 2 : 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || (watched[0].revents & (POLLHUP | POLLERR)) != 0 ||
          (watched[1].revents & POLLIN) != 0) {
        return;
      }
      std::fill(buffer.begin(), buffer.end(), 0);
      auto* asked = reinterpret_cast<seccomp_notif*>(buffer.data());
      if (ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_RECV, asked) != 0) {
        if (errno == EINTR || errno == ENOENT) continue;  // the asking thread was killed
        return;
      }
      answer(*asked);
    }
  }

 private:
  static std::vector<std::string> canonical(const std::vector<std::string>& list) {
    std::vector<std::string> resolved;
    for (const std::string& entry : list) {
      char path[PATH_MAX];
      if (realpath(entry.c_str(), path) != nullptr) resolved.emplace_back(path);
    }
    return resolved;
  }

  void answer(const seccomp_notif& asked) {
    const bool plain_open = asked.data.nr == __NR_open;
    if (!plain_open && asked.data.nr != __NR_openat) return fail(asked.id, ENOSYS);
    const int folder = plain_open ? AT_FDCWD : static_cast<int>(asked.data.args[0]);
    const std::uint64_t flags = asked.data.args[plain_open ? 1 : 2];
    const pid_t task = static_cast<pid_t>(asked.pid);
    const std::optional<std::string> path = read_path(task, asked.data.args[plain_open ? 0 : 1]);
    std::string base;
    if (path && !path->starts_with('/')) {
      const std::string proc = "/proc/" + std::to_string(task);
      base =
          link_target(folder == AT_FDCWD ? proc + "/cwd" : proc + "/fd/" + std::to_string(folder));
    }
    // What was read is the asking thread's only while its call still waits: a thread killed
    // since may have left its id to another process.
    if (ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_ID_VALID, &asked.id) != 0) return;
    if (!path) return fail(asked.id, EFAULT);
    const std::optional<std::string> seen = path_in_application_view(*path, base, decoder_, task);
    if (!seen || !opens_for_reading_only(flags)) return refuse(asked.id, *path);
    char resolved[PATH_MAX];
    if (realpath(seen->c_str(), resolved) == nullptr) {
      // A file that is not there, where the decoder may look, is simply not there.
      const int error = errno;
      if (within_read_list(*seen, allowed_) && error == ENOENT) return fail(asked.id, ENOENT);
      return refuse(asked.id, *path);
    }
    if (!within_read_list(resolved, allowed_)) {
      // A link of the system's own on the list that leads off it (locale.alias to /etc) is what
      // ordinary decoding follows: refused as Landlock would, without a word.
      if (within_read_list(*seen, allowed_) && seen->find("/..") == std::string::npos) {
        return fail(asked.id, EACCES);
      }
      return refuse(asked.id, *path);
    }
    const qor::UniqueFd file(open_canonical(resolved, flags));
    if (!file.valid()) return fail(asked.id, errno);
    hand_in(asked.id, file.get(), flags);
  }

  void hand_in(std::uint64_t id, int file, std::uint64_t flags) {
    seccomp_notif_addfd added{};
    added.id = id;
    added.srcfd = static_cast<std::uint32_t>(file);
    added.newfd_flags = static_cast<std::uint32_t>(flags & O_CLOEXEC);
    // The descriptor and the call's answer in one step from Linux 5.14; before, the answer follows.
    added.flags = add_and_answer_ ? SECCOMP_ADDFD_FLAG_SEND : 0;
    const int given = ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_ADDFD, &added);
    if (given < 0) return fail(id, errno == EMFILE ? EMFILE : EACCES);
    if (!add_and_answer_) send(id, given, 0);
  }

  void refuse(std::uint64_t id, const std::string& path) {
    if (logged_.size() < kMaxRefusalsLogged && logged_.insert(path).second) {
      qor::log(qor::Level::Warn, kDecoderMessagesTarget, "decoder {}: refused open of {}", decoder_,
               escaped_decoder_text(path));
    }
    fail(id, EACCES);
  }

  void fail(std::uint64_t id, int error) { send(id, 0, -error); }

  void send(std::uint64_t id, std::int64_t value, int error) {
    seccomp_notif_resp response{};
    response.id = id;
    response.val = value;
    response.error = error;
    (void)ioctl(listener_.get(), SECCOMP_IOCTL_NOTIF_SEND, &response);
  }

  qor::UniqueFd listener_;
  pid_t decoder_;
  std::vector<std::string> allowed_;
  bool add_and_answer_;
  std::set<std::string> logged_;
};

}  // namespace

bool decoder_opens_brokerable() {
  static const bool brokerable = [] {
    seccomp_notif_sizes sizes{};
    return at_least(kernel_release(), 5, 9) &&
           syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) == 0;
  }();
  return brokerable;
}

bool decoder_opens_brokered() {
  static const bool brokered = !decoder_files_confinable() && decoder_opens_brokerable();
  return brokered;
}

qor::Expected<DecoderOpensChannel> open_decoder_opens_channel() {
  DecoderOpensChannel channel;
  if (!decoder_opens_brokered()) return channel;
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return qor::Expected<DecoderOpensChannel>::failure(std::strerror(errno));
  }
  channel.here = qor::UniqueFd(ends[0]);
  channel.there = qor::UniqueFd(ends[1]);
  return channel;
}

void serve_decoder_opens(int channel, pid_t decoder) {
  qor::UniqueFd owned(channel);
  try {
    std::thread([channel = std::move(owned), decoder]() mutable {
      try {
        qor::UniqueFd listener = receive_listener(channel.get());
        channel.reset();
        if (listener.valid()) OpenBroker(std::move(listener), decoder).serve();
      } catch (const std::bad_alloc&) {
        throw;
      } catch (const std::exception& error) {
        qor::log(qor::Level::Error, kDecoderMessagesTarget,
                 "the opens of decoder {} are no longer served: {}", decoder, error.what());
      }
    }).detach();
  } catch (const std::system_error& error) {
    // Its opens then fail, as the listener goes with the channel: it decodes nothing.
    qor::log(qor::Level::Error, kDecoderMessagesTarget,
             "the opens of decoder {} are not served: {}", decoder, error.what());
  }
}

}  // namespace qor_toolkit_gtk
