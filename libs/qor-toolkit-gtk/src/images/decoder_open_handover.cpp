// The decoder's side of brokered opens: a filter with a listener, and the listener sent away.
#include "images/decoder_open_handover.hpp"

#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

namespace qor_toolkit_gtk {
namespace {

std::string why(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

#if defined(__x86_64__)
// open and openat wait for the application; every other call goes on to the decoder's own
// filter (openat2, which that filter answers as a kernel without it would, falls back on openat).
constexpr sock_filter kBrokeredOpens[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
};
#endif

bool send_descriptor(int channel, int fd) {
  char byte = 'L';
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  ssize_t sent = -1;
  do {
    sent = sendmsg(channel, &message, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  return sent == 1;
}

}  // namespace

std::optional<std::string> hand_opens_to_application() {
#if defined(__x86_64__)
  // Only a socket pair the parent made for this start: a descriptor left open by whatever
  // started the application is no one to hand the decoder's files to.
  struct stat status {};
  ucred peer{};
  socklen_t size = sizeof peer;
  if (fstat(kDecoderOpensChannel, &status) != 0 || !S_ISSOCK(status.st_mode) ||
      getsockopt(kDecoderOpensChannel, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      peer.pid != getppid()) {
    return std::string("the application brokers no opens");
  }
  sock_fprog program{static_cast<unsigned short>(std::size(kBrokeredOpens)),
                     const_cast<sock_filter*>(kBrokeredOpens)};
  // The kernel takes a filter from a process that cannot gain privileges by executing a program.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return why("the opens are not brokered");
  const auto listener = static_cast<int>(
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
  if (listener < 0) return why("the opens are not brokered");
  // The application reads the paths the decoder gives from its memory, which a process that is
  // not dumpable keeps from a parent without privileges.
  (void)prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  const bool sent = send_descriptor(kDecoderOpensChannel, listener);
  const int error = errno;
  (void)close(listener);
  (void)close(kDecoderOpensChannel);
  errno = error;
  // Every open now waits on a listener nobody holds: it fails, and the decoder decodes nothing.
  if (!sent) return why("the opens are not brokered");
  return std::nullopt;
#else
  return std::string("the opens are not brokered on this architecture");
#endif
}

}  // namespace qor_toolkit_gtk
