// The decoder's system-call filter: a classic BPF program run by the kernel on every system call
// of the decoder. It refuses what an image decoder never needs and lets the rest through, since
// the C library, GLib, the loaders, fontconfig, the SVG library's threads and the sanitizers'
// runtimes each need calls of their own. Calls newer than the ones this system's C library knows
// are refused too, so that a kernel's new way of doing what is refused here is refused as well.
#include "images/decoder_syscalls.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace qor_toolkit_gtk {
namespace {

#if defined(__x86_64__)

constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
// The x32 ABI's calls come with this bit set, under the same architecture.
constexpr std::uint32_t kX32CallBit = 0x40000000;
// The newest call this system's C library and libraries may use.
constexpr std::uint32_t kNewestKnownCall = __NR_set_mempolicy_home_node;

// Opened for anything but reading, a file may be written, created or emptied.
constexpr std::uint32_t kWritingOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;
// A thread of the decoder, not a process: the kernel kills threads with their process. A new
// namespace is no thread's business.
constexpr std::uint32_t kThreadCloneMask = CLONE_THREAD | CLONE_NEWNS | CLONE_NEWCGROUP |
                                           CLONE_NEWUTS | CLONE_NEWIPC | CLONE_NEWUSER |
                                           CLONE_NEWPID | CLONE_NEWNET;

// Requests of a descriptor that push input into the terminal the program was started from or
// take its foreground, that have another process signalled when the descriptor is ready, or that
// change a file's attributes through a descriptor opened for reading.
constexpr std::uint32_t kRefusedRequests[] = {
    TIOCSTI,
    TIOCLINUX,
    TIOCSPGRP,
    TIOCSCTTY,
    TIOCCONS,
    TIOCSETD,
    FIOSETOWN,
    SIOCSPGRP,
    _IOW('f', 2, long),             // the inode's flags
    _IOW('f', 2, int),              // the same, 32-bit
    _IOC(_IOC_WRITE, 'X', 32, 28),  // the extended attributes of the inode
};

// Commands of fcntl that have another process signalled when a descriptor is ready.
constexpr std::uint32_t kRefusedDescriptorCommands[] = {F_SETOWN, F_SETOWN_EX, F_SETSIG};

struct RefusedCall {
  int number;
  int error;
};

// Calls refused whatever their arguments. ENOSYS where the C library takes it for "try the older
// call" (clone3, openat2) or for a kernel without the call.
constexpr RefusedCall kRefusedCalls[] = {
    // New processes and programs, a session or process group of their own.
    {__NR_fork, EPERM},
    {__NR_vfork, EPERM},
    {__NR_clone3, ENOSYS},
    {__NR_execve, EPERM},
    {__NR_execveat, EPERM},
    {__NR_setsid, EPERM},
    {__NR_setpgid, EPERM},
    {__NR_unshare, EPERM},
    {__NR_setns, EPERM},
    // Other processes.
    {__NR_ptrace, EPERM},
    {__NR_process_vm_readv, EPERM},
    {__NR_process_vm_writev, EPERM},
    {__NR_kcmp, EPERM},
    {__NR_pidfd_open, EPERM},
    {__NR_pidfd_getfd, EPERM},
    {__NR_pidfd_send_signal, EPERM},
    {__NR_process_madvise, EPERM},
    {__NR_process_mrelease, EPERM},
    {__NR_setpriority, EPERM},
    {__NR_ioprio_set, EPERM},
    {__NR_migrate_pages, EPERM},
    {__NR_move_pages, EPERM},
    {__NR_perf_event_open, EPERM},
    // Files: writing, creating, removing, renaming, linking, their modes, owners, times,
    // attributes and locks.
    {__NR_openat2, ENOSYS},
    {__NR_creat, EPERM},
    {__NR_truncate, EPERM},
    {__NR_ftruncate, EPERM},
    {__NR_fallocate, EPERM},
    {__NR_unlink, EPERM},
    {__NR_unlinkat, EPERM},
    {__NR_rmdir, EPERM},
    {__NR_rename, EPERM},
    {__NR_renameat, EPERM},
    {__NR_renameat2, EPERM},
    {__NR_link, EPERM},
    {__NR_linkat, EPERM},
    {__NR_symlink, EPERM},
    {__NR_symlinkat, EPERM},
    {__NR_mkdir, EPERM},
    {__NR_mkdirat, EPERM},
    {__NR_mknod, EPERM},
    {__NR_mknodat, EPERM},
    {__NR_chmod, EPERM},
    {__NR_fchmod, EPERM},
    {__NR_fchmodat, EPERM},
    {__NR_chown, EPERM},
    {__NR_fchown, EPERM},
    {__NR_lchown, EPERM},
    {__NR_fchownat, EPERM},
    {__NR_utime, EPERM},
    {__NR_utimes, EPERM},
    {__NR_futimesat, EPERM},
    {__NR_utimensat, EPERM},
    {__NR_setxattr, EPERM},
    {__NR_lsetxattr, EPERM},
    {__NR_fsetxattr, EPERM},
    {__NR_removexattr, EPERM},
    {__NR_lremovexattr, EPERM},
    {__NR_fremovexattr, EPERM},
    {__NR_flock, EPERM},
    {__NR_name_to_handle_at, EPERM},
    {__NR_open_by_handle_at, EPERM},
    {__NR_uselib, EPERM},
    // Asynchronous requests the kernel runs outside this filter.
    {__NR_io_uring_setup, ENOSYS},
    {__NR_io_uring_enter, ENOSYS},
    {__NR_io_uring_register, ENOSYS},
    // Sockets, the bus among them, and memory or queues shared with other processes.
    {__NR_socket, EPERM},
    {__NR_socketpair, EPERM},
    {__NR_connect, EPERM},
    {__NR_bind, EPERM},
    {__NR_listen, EPERM},
    {__NR_accept, EPERM},
    {__NR_accept4, EPERM},
    {__NR_shmget, EPERM},
    {__NR_shmat, EPERM},
    {__NR_shmctl, EPERM},
    {__NR_msgget, EPERM},
    {__NR_msgsnd, EPERM},
    {__NR_msgrcv, EPERM},
    {__NR_msgctl, EPERM},
    {__NR_semget, EPERM},
    {__NR_semop, EPERM},
    {__NR_semtimedop, EPERM},
    {__NR_semctl, EPERM},
    {__NR_mq_open, EPERM},
    {__NR_mq_unlink, EPERM},
    // The user's keys, the kernel's programs, mounts and the machine.
    {__NR_add_key, EPERM},
    {__NR_request_key, EPERM},
    {__NR_keyctl, EPERM},
    {__NR_bpf, EPERM},
    {__NR_userfaultfd, EPERM},
    {__NR_mount, EPERM},
    {__NR_umount2, EPERM},
    {__NR_pivot_root, EPERM},
    {__NR_chroot, EPERM},
    {__NR_open_tree, EPERM},
    {__NR_move_mount, EPERM},
    {__NR_fsopen, EPERM},
    {__NR_fsconfig, EPERM},
    {__NR_fsmount, EPERM},
    {__NR_fspick, EPERM},
    {__NR_mount_setattr, EPERM},
    {__NR_quotactl, EPERM},
    {__NR_quotactl_fd, EPERM},
    {__NR_acct, EPERM},
    {__NR_swapon, EPERM},
    {__NR_swapoff, EPERM},
    {__NR_reboot, EPERM},
    {__NR_kexec_load, EPERM},
    {__NR_kexec_file_load, EPERM},
    {__NR_init_module, EPERM},
    {__NR_finit_module, EPERM},
    {__NR_delete_module, EPERM},
    {__NR_iopl, EPERM},
    {__NR_ioperm, EPERM},
    {__NR_syslog, EPERM},
    {__NR_fanotify_init, EPERM},
};

// Where the kernel puts what the filter reads: the low 32 bits of each argument (all the calls
// checked here take ints).
constexpr std::uint32_t kNumberAt = offsetof(seccomp_data, nr);
constexpr std::uint32_t kArchitectureAt = offsetof(seccomp_data, arch);
constexpr std::uint32_t argument_at(int index) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index);
}

constexpr std::uint32_t refused_with(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
}

// A program written forwards: a block that checks one call's arguments is skipped as a whole by
// the other calls, and always returns.
class FilterProgram {
 public:
  void load(std::uint32_t offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  void keep_bits(std::uint32_t mask) { add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask)); }
  void answer(std::uint32_t action) { add(BPF_STMT(BPF_RET | BPF_K, action)); }

  void answer_if_equal(std::uint32_t value, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
    answer(action);
  }
  void answer_if_any_bit(std::uint32_t mask, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1));
    answer(action);
  }
  void answer_unless_equal(std::uint32_t value, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0));
    answer(action);
  }
  void answer_if_at_least(std::uint32_t value, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, value, 0, 1));
    answer(action);
  }

  // The block of the call `number`, with the call's number loaded; filled by `fill`.
  template <class Fill>
  void when_call(int number, Fill fill) {
    const std::size_t jump = code_.size();
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 0));
    fill();
    code_[jump].jf = static_cast<std::uint8_t>(code_.size() - jump - 1);
  }

  std::vector<sock_filter> take() && { return std::move(code_); }

 private:
  void add(sock_filter instruction) { code_.push_back(instruction); }

  std::vector<sock_filter> code_;
};

std::vector<sock_filter> decoder_filter(pid_t self) {
  const auto own = static_cast<std::uint32_t>(self);
  FilterProgram program;
  // Calls of another architecture's numbering (a 32-bit call from this process), of the x32 ABI,
  // or newer than any this system's libraries use.
  program.load(kArchitectureAt);
  program.answer_unless_equal(kArchitecture, refused_with(ENOSYS));
  program.load(kNumberAt);
  program.answer_if_at_least(kX32CallBit, refused_with(ENOSYS));
  program.answer_if_at_least(kNewestKnownCall + 1, refused_with(ENOSYS));
  for (const RefusedCall& call : kRefusedCalls) {
    program.answer_if_equal(static_cast<std::uint32_t>(call.number), refused_with(call.error));
  }
  // Files opened for reading only.
  struct OpenCall {
    int number;
    int flags;  // which argument holds the flags
  };
  for (const OpenCall call : {OpenCall{__NR_open, 1}, OpenCall{__NR_openat, 2}}) {
    program.when_call(call.number, [&] {
      program.load(argument_at(call.flags));
      program.answer_if_any_bit(kWritingOpenFlags, refused_with(EPERM));
      program.answer(SECCOMP_RET_ALLOW);
    });
  }
  // Threads only.
  program.when_call(__NR_clone, [&] {
    program.load(argument_at(0));
    program.keep_bits(kThreadCloneMask);
    program.answer_if_equal(CLONE_THREAD, SECCOMP_RET_ALLOW);
    program.answer(refused_with(EPERM));
  });
  // Signals to itself only.
  for (const int number :
       {__NR_kill, __NR_tkill, __NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo}) {
    program.when_call(number, [&] {
      program.load(argument_at(0));
      program.answer_if_equal(own, SECCOMP_RET_ALLOW);
      program.answer(refused_with(EPERM));
    });
  }
  // Its own limits and scheduling only (0 names the caller).
  for (const int number : {__NR_prlimit64, __NR_sched_setaffinity, __NR_sched_setscheduler,
                           __NR_sched_setparam, __NR_sched_setattr}) {
    program.when_call(number, [&] {
      program.load(argument_at(0));
      program.answer_if_equal(0, SECCOMP_RET_ALLOW);
      program.answer_if_equal(own, SECCOMP_RET_ALLOW);
      program.answer(refused_with(EPERM));
    });
  }
  program.when_call(__NR_fcntl, [&] {
    program.load(argument_at(1));
    for (const std::uint32_t command : kRefusedDescriptorCommands) {
      program.answer_if_equal(command, refused_with(EPERM));
    }
    program.answer(SECCOMP_RET_ALLOW);
  });
  program.when_call(__NR_ioctl, [&] {
    program.load(argument_at(1));
    for (const std::uint32_t request : kRefusedRequests) {
      program.answer_if_equal(request, refused_with(EPERM));
    }
    program.answer(SECCOMP_RET_ALLOW);
  });
  program.answer(SECCOMP_RET_ALLOW);
  return std::move(program).take();
}

#endif

}  // namespace

std::optional<std::string> restrict_decoder_system_calls() {
#if defined(__x86_64__)
  const std::vector<sock_filter> filter = decoder_filter(getpid());
  sock_fprog program{static_cast<unsigned short>(filter.size()),
                     const_cast<sock_filter*>(filter.data())};
  // The kernel takes a filter from a process that cannot gain privileges by executing a program.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    return "the decoder could not restrict its system calls: " + std::string(strerror(errno));
  }
  // Every thread, the sanitizers' own included, takes the filter at once.
  const long synced =
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program);
  if (synced < 0) {
    return "the decoder could not restrict its system calls: " + std::string(strerror(errno));
  }
  if (synced > 0) {
    return "the decoder could not restrict the system calls of its thread " +
           std::to_string(synced);
  }
  return std::nullopt;
#else
  return std::string("the decoder cannot restrict its system calls on this architecture");
#endif
}

}  // namespace qor_toolkit_gtk
