// The decoder's system-call filter: a classic BPF program run by the kernel on every system call
// of the decoder. It lets through the calls decoding was seen to make (the C library, GLib,
// gdk-pixbuf and its loaders, fontconfig, the SVG library's threads, and in a sanitized build the
// sanitizers' runtimes), some of them only with the arguments they were seen with, and refuses the
// rest. A refused call traps into this process's handler, which gives the call its error and
// says it on stderr the first time; calls the C library tries before an older one, and calls of
// another numbering, fail with ENOSYS without a word.
#include "images/decoder_syscalls.hpp"

#include <errno.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "images/decoder_filter_program.hpp"
#include "qor/panic.hpp"
#include "qor/sanitizers.hpp"

namespace qor_toolkit_gtk {
namespace {

#if defined(__x86_64__)

constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
// The x32 ABI's calls come with this bit set, under the same architecture.
constexpr std::uint32_t kX32CallBit = 0x40000000;

// Calls newer than Linux 4.19, by their x86-64 numbers: older kernel headers lack their names.
// A number is the kernel's for good, and the filter must treat a call the same whatever headers
// it was compiled with, since the C library it runs with may make the call (an allowed call left
// out would fail with EPERM, which the C library takes for a refusal rather than for a kernel
// without it).
constexpr int kClone3Call = 435;                // Linux 5.3
constexpr int kCloseRangeCall = 436;            // Linux 5.9
constexpr int kOpenat2Call = 437;               // Linux 5.6
constexpr int kFaccessat2Call = 439;            // Linux 5.8
constexpr int kSetMempolicyHomeNodeCall = 450;  // Linux 5.17
#ifdef __NR_clone3
static_assert(__NR_clone3 == kClone3Call);
#endif
#ifdef __NR_close_range
static_assert(__NR_close_range == kCloseRangeCall);
#endif
#ifdef __NR_openat2
static_assert(__NR_openat2 == kOpenat2Call);
#endif
#ifdef __NR_faccessat2
static_assert(__NR_faccessat2 == kFaccessat2Call);
#endif
#ifdef __NR_set_mempolicy_home_node
static_assert(__NR_set_mempolicy_home_node == kSetMempolicyHomeNodeCall);
#endif

// The newest call this system's C library and libraries may use.
constexpr std::uint32_t kNewestKnownCall = kSetMempolicyHomeNodeCall;

// Calls allowed whatever their arguments: reading and writing the descriptors the decoder has,
// its memory, its threads' waits and signals, time, and what the C library reads of itself.
constexpr int kAllowedCalls[] = {
    __NR_read, __NR_write, __NR_readv, __NR_writev, __NR_pread64, __NR_preadv, __NR_close,
    kCloseRangeCall, __NR_lseek, __NR_fstat, __NR_newfstatat, __NR_stat, __NR_lstat, __NR_statx,
    __NR_statfs, __NR_fstatfs, __NR_getdents64, __NR_readlink, __NR_readlinkat, __NR_access,
    __NR_faccessat, kFaccessat2Call, __NR_getcwd, __NR_fadvise64, __NR_poll, __NR_ppoll,
    __NR_recvfrom, __NR_sendto, __NR_dup, __NR_dup3, __NR_eventfd2, __NR_pipe2,
    // Memory.
    __NR_brk, __NR_munmap, __NR_mremap, __NR_madvise,
    // Threads, signals and waits.
    __NR_futex, __NR_set_robust_list, __NR_rseq, __NR_set_tid_address, __NR_rt_sigreturn,
    __NR_sigaltstack, __NR_sched_yield, __NR_sched_getaffinity,
    __NR_exit, __NR_exit_group,
    // How the kernel resumes a wait with a time-out (a sleep, a poll) that a signal run by no
    // handler interrupted, a stop and continue among them: refused, the wait would fail.
    __NR_restart_syscall,
    // What the process is and what time it is.
    __NR_getpid, __NR_gettid, __NR_getppid, __NR_getuid, __NR_geteuid, __NR_getgid,
    __NR_getegid, __NR_getresuid, __NR_getresgid, __NR_getgroups, __NR_uname, __NR_sysinfo,
    __NR_getrusage, __NR_times, __NR_getrandom, __NR_clock_gettime, __NR_clock_getres,
    __NR_gettimeofday, __NR_time, __NR_clock_nanosleep, __NR_nanosleep, __NR_getrlimit,
#ifdef QOR_SANITIZED
    // The sanitizers' runtimes: their shadow memory, their reports.
    __NR_mincore, __NR_msync, __NR_sched_getparam, __NR_sched_getscheduler, __NR_getpriority,
#endif
};

// Calls the C library makes before an older one, refused as a kernel without them would.
constexpr int kUnknownToThisKernel[] = {kClone3Call, kOpenat2Call};

// Opened for anything but reading, a file may be written, created or emptied.
constexpr std::uint32_t kWritingOpenFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

// A thread of the decoder, not a process: the kernel kills threads with their process. A new
// namespace is no thread's business.
constexpr std::uint32_t kThreadCloneMask = CLONE_THREAD | CLONE_VM | CLONE_NEWNS |
                                           CLONE_NEWCGROUP | CLONE_NEWUTS | CLONE_NEWIPC |
                                           CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

// The descriptor commands decoding uses: its descriptors' own flags and copies. No lock, lease,
// owner, signal, notification or seal.
constexpr std::uint32_t kAllowedDescriptorCommands[] = {F_DUPFD, F_DUPFD_CLOEXEC, F_GETFD, F_SETFD,
                                                        F_GETFL, F_SETFL};

// The device requests decoding uses: whether a descriptor is a terminal (the C library asks of its
// standard streams), and how much a pipe or socket holds. Nothing that changes a terminal.
constexpr std::uint32_t kAllowedRequests[] = {TCGETS, TIOCGWINSZ, FIONREAD};

// What a thread may say of itself: its name, and read what it is. Not the parent-death signal,
// not whether it can be traced or dumped.
constexpr std::uint32_t kAllowedProcessControls[] = {
    PR_SET_NAME, PR_GET_NAME, PR_GET_DUMPABLE, PR_GET_PDEATHSIG, PR_GET_NO_NEW_PRIVS,
    PR_GET_SECCOMP, PR_CAPBSET_READ, PR_GET_TIMERSLACK,
};

constexpr std::uint32_t failed_with(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
}

// Refused: the handler gives the call `error` and says it once.
constexpr std::uint32_t refused_with(int error) {
  return SECCOMP_RET_TRAP | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
}

constexpr std::uint32_t kRefused = refused_with(EPERM);

// A change of a thread's signal mask that may block signals: done by the handler, which keeps
// SIGSYS out of it. A thread that blocked SIGSYS would not run the handler on a refused call: the
// kernel would end the decoder instead, its refusal unsaid.
constexpr std::uint32_t kMaskedByHandler = SECCOMP_RET_TRAP;

constexpr std::vector<sock_filter> decoder_filter(pid_t self) {
  const auto own = static_cast<std::uint32_t>(self);
  FilterProgram program;
  // Calls of another architecture's numbering (a 32-bit call from this process), of the x32 ABI,
  // or newer than any this system's libraries use.
  program.load(kArchitectureAt);
  program.answer_unless_equal(kArchitecture, failed_with(ENOSYS));
  program.load(kNumberAt);
  program.answer_if_at_least(kX32CallBit, failed_with(ENOSYS));
  program.answer_if_at_least(kNewestKnownCall + 1, failed_with(ENOSYS));
  for (const int number : kUnknownToThisKernel) {
    program.answer_if_equal(static_cast<std::uint32_t>(number), failed_with(ENOSYS));
  }
  for (const int number : kAllowedCalls) {
    program.answer_if_equal(static_cast<std::uint32_t>(number), SECCOMP_RET_ALLOW);
  }
  // Files opened for reading only.
  struct OpenCall {
    int number;
    int flags;  // which argument holds the flags
  };
  for (const OpenCall call : {OpenCall{__NR_open, 1}, OpenCall{__NR_openat, 2}}) {
    program.when_call(call.number, [&] {
      program.load(argument_at(call.flags));
      program.answer_if_any_bit(kWritingOpenFlags, kRefused);
      program.answer(SECCOMP_RET_ALLOW);
    });
  }
  // Memory that is never writable and executable at once, and executable only as a file's
  // mapping (the loaders' code): no code made in memory.
  program.when_call(__NR_mmap, [&] {
    program.load(argument_at(2));
    program.keep_bits(PROT_EXEC | PROT_WRITE);
    program.answer_if_equal(PROT_EXEC | PROT_WRITE, kRefused);
    program.answer_unless_equal(PROT_EXEC, SECCOMP_RET_ALLOW);
    program.load(argument_at(3));
    program.answer_if_any_bit(MAP_ANONYMOUS, kRefused);
    program.answer(SECCOMP_RET_ALLOW);
  });
  program.when_call(__NR_mprotect, [&] {
    program.load(argument_at(2));
    program.answer_if_any_bit(PROT_EXEC, kRefused);
    program.answer(SECCOMP_RET_ALLOW);
  });
  // Threads only.
  program.when_call(__NR_clone, [&] {
    program.load(argument_at(0));
    program.keep_bits(kThreadCloneMask);
    program.answer_if_equal(CLONE_THREAD | CLONE_VM, SECCOMP_RET_ALLOW);
    program.answer(kRefused);
  });
  // Signals to itself only.
  for (const int number :
       {__NR_kill, __NR_tkill, __NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo}) {
    program.when_call(number, [&] {
      program.load(argument_at(0));
      program.answer_if_equal(own, SECCOMP_RET_ALLOW);
      program.answer(kRefused);
    });
  }
  // Unblocking and reading the mask go to the kernel; blocking, to the handler.
  program.when_call(__NR_rt_sigprocmask, [&] {
    program.load(argument_at(0));
    program.answer_if_equal(SIG_UNBLOCK, SECCOMP_RET_ALLOW);
    program.answer_unless_zero(1, kMaskedByHandler);
    program.answer(SECCOMP_RET_ALLOW);
  });
  // Any handler but that of refused calls.
  program.when_call(__NR_rt_sigaction, [&] {
    program.load(argument_at(0));
    program.answer_unless_equal(SIGSYS, SECCOMP_RET_ALLOW);
    program.answer_unless_zero(1, failed_with(EPERM));
    program.answer(SECCOMP_RET_ALLOW);
  });
  // Its own limits read, never set: a limit lowered is no use to a decoder, one raised is the
  // point of a hostile one.
  program.when_call(__NR_prlimit64, [&] {
    program.answer_unless_zero(2, kRefused);
    program.load(argument_at(0));
    program.answer_if_equal(0, SECCOMP_RET_ALLOW);
    program.answer_if_equal(own, SECCOMP_RET_ALLOW);
    program.answer(kRefused);
  });
  program.when_call(__NR_fcntl, [&] {
    program.load(argument_at(1));
    for (const std::uint32_t command : kAllowedDescriptorCommands) {
      program.answer_if_equal(command, SECCOMP_RET_ALLOW);
    }
    program.answer(kRefused);
  });
  program.when_call(__NR_ioctl, [&] {
    program.load(argument_at(1));
    for (const std::uint32_t request : kAllowedRequests) {
      program.answer_if_equal(request, SECCOMP_RET_ALLOW);
    }
    program.answer(kRefused);
  });
  program.when_call(__NR_prctl, [&] {
    program.load(argument_at(0));
    for (const std::uint32_t option : kAllowedProcessControls) {
      program.answer_if_equal(option, SECCOMP_RET_ALLOW);
    }
    program.answer(kRefused);
  });
  program.answer(kRefused);
  return std::move(program).take();
}

// The kernel takes at most BPF_MAXINSNS instructions; evaluated here, every block's jump is
// checked too.
static_assert(decoder_filter(0).size() <= BPF_MAXINSNS);

// The calls already said, by number: each refusal is said once.
std::atomic<std::uint64_t> g_said[(kNewestKnownCall + 64) / 64];

// Writes the decimal digits of `value` before `end`; where they start.
char* digits_before(char* end, std::uint64_t value) {
  do {
    *--end = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  return end;
}

// Signals as the kernel's masks hold them: signal n at bit n - 1.
constexpr std::uint64_t signal_bit(int signal) { return std::uint64_t{1} << (signal - 1); }
constexpr std::uint64_t kNeverBlocked =
    signal_bit(SIGSYS) | signal_bit(SIGKILL) | signal_bit(SIGSTOP);

// rt_sigprocmask(how, set, old, size) as the kernel answers it, made on the mask the thread takes
// back when this handler returns, with SIGSYS kept out of it. A `set` that is not readable faults
// here where the call would fail: only code written to do so passes one.
greg_t change_signal_mask(ucontext_t& context) {
  const auto& registers = context.uc_mcontext.gregs;
  if (static_cast<std::uint64_t>(registers[REG_R10]) != sizeof(std::uint64_t)) return -EINVAL;
  std::uint64_t held = 0;
  std::memcpy(&held, &context.uc_sigmask, sizeof held);
  std::uint64_t asked = 0;
  std::memcpy(&asked, reinterpret_cast<const void*>(registers[REG_RSI]), sizeof asked);
  std::uint64_t mask = 0;
  switch (static_cast<int>(registers[REG_RDI])) {
    case SIG_BLOCK:
      mask = held | asked;
      break;
    case SIG_UNBLOCK:
      mask = held & ~asked;
      break;
    case SIG_SETMASK:
      mask = asked;
      break;
    default:
      return -EINVAL;
  }
  mask &= ~kNeverBlocked;
  if (void* old = reinterpret_cast<void*>(registers[REG_RDX]); old != nullptr) {
    std::memcpy(old, &held, sizeof held);
  }
  std::memcpy(&context.uc_sigmask, &mask, sizeof mask);
  return 0;
}

// The kernel stopped a refused call before it ran: it fails with the error the filter gave, and
// its first refusal is said. A change of the signal mask is made here instead. Only calls the
// filter allows are made here.
void on_refused_call(int, siginfo_t* info, void* context) {
  const int saved = errno;
  auto& thread = *static_cast<ucontext_t*>(context);
  auto& registers = thread.uc_mcontext.gregs;
  if (info->si_syscall == __NR_rt_sigprocmask) {
    registers[REG_RAX] = change_signal_mask(thread);
    errno = saved;
    return;
  }
  registers[REG_RAX] = -static_cast<greg_t>(info->si_errno);
  const auto number = static_cast<std::uint64_t>(static_cast<unsigned>(info->si_syscall));
  const std::uint64_t bit = std::uint64_t{1} << (number % 64);
  if (number / 64 < std::size(g_said) &&
      (g_said[number / 64].fetch_or(bit, std::memory_order_relaxed) & bit) == 0) {
    // "refused system call N (arguments A, B)\n", the first two arguments as the call had them.
    char line[128];
    char* end = line + sizeof line;
    *--end = '\n';
    *--end = ')';
    end = digits_before(end, static_cast<std::uint64_t>(registers[REG_RSI]));
    *--end = ' ';
    *--end = ',';
    end = digits_before(end, static_cast<std::uint64_t>(registers[REG_RDI]));
    constexpr std::string_view kArguments = " (arguments ";
    end -= kArguments.size();
    std::memcpy(end, kArguments.data(), kArguments.size());
    end = digits_before(end, number);
    constexpr std::string_view kRefusedText = "refused system call ";
    end -= kRefusedText.size();
    std::memcpy(end, kRefusedText.data(), kRefusedText.size());
    (void)!write(STDERR_FILENO, end, static_cast<std::size_t>(line + sizeof line - end));
  }
  errno = saved;
}

#endif

}  // namespace

void filter_block_too_long_to_jump_over() {
  qor::panic("a system-call filter block is too long to jump over");
}

std::optional<std::string> restrict_decoder_system_calls() {
#if defined(__x86_64__)
  const std::vector<sock_filter> filter = decoder_filter(getpid());
  sock_fprog program{static_cast<unsigned short>(filter.size()),
                     const_cast<sock_filter*>(filter.data())};
  struct sigaction refused {};
  refused.sa_sigaction = on_refused_call;
  refused.sa_flags = SA_SIGINFO;
  sigemptyset(&refused.sa_mask);
  sigset_t trapped;
  sigemptyset(&trapped);
  sigaddset(&trapped, SIGSYS);
  if (sigaction(SIGSYS, &refused, nullptr) != 0 ||
      sigprocmask(SIG_UNBLOCK, &trapped, nullptr) != 0) {
    return "the decoder could not restrict its system calls: " + std::string(strerror(errno));
  }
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
