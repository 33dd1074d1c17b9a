// Runs a program on a reduced platform, as on older or locked-down kernels: a system-call filter
// installed here, inherited by the program and every process it starts (its image decoders
// included), withholds what the command line names:
//   landlock          landlock_create_ruleset fails with EOPNOTSUPP (a kernel whose security
//                     modules leave Landlock out)
//   user-namespaces   unshare and clone with CLONE_NEWUSER fail with EPERM (a distribution that
//                     restricts unprivileged user namespaces); clone3, whose flags a filter cannot
//                     read, fails with ENOSYS, so the C library falls back on clone
//   user-change       the calls that change a process's user or groups fail with EPERM (a root
//                     process that cannot leave root)
//   user-notification a system-call filter can have no listener, as before Linux 5.0: asked for
//                     one, or for the sizes of its records, seccomp fails with EINVAL
// Usage: qor_reduced_platform <withheld>[,<withheld>...] <program> [<argument>...]
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

constexpr long kLandlockCreateRulesetCall = 444;
constexpr long kClone3Call = 435;

struct Withheld {
  bool landlock = false;
  bool user_namespaces = false;
  bool user_change = false;
  bool user_notification = false;
};

bool parse_withheld(std::string_view list, Withheld& withheld) {
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(','), list.size());
    const std::string_view name = list.substr(0, end);
    if (name == "landlock") {
      withheld.landlock = true;
    } else if (name == "user-namespaces") {
      withheld.user_namespaces = true;
    } else if (name == "user-change") {
      withheld.user_change = true;
    } else if (name == "user-notification") {
      withheld.user_notification = true;
    } else {
      return false;
    }
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return true;
}

sock_filter load(std::uint32_t offset) { return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset); }

std::uint32_t failed_with(int error) {
  return SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA);
}

// "if the call is `number`, answer `action`", the call's number loaded.
void answer_call(std::vector<sock_filter>& program, long number, std::uint32_t action) {
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 1));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
}

// "if the call is `number` and its argument `index` has `bit`, answer `action`"; the call's
// number loaded again after.
void answer_call_with_bit(std::vector<sock_filter>& program, long number, int index,
                          std::uint32_t bit, std::uint32_t action) {
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 4));
  program.push_back(load(static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bit, 0, 1));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, action));
  program.push_back(load(offsetof(seccomp_data, nr)));
}

std::vector<sock_filter> reduced_platform(const Withheld& withheld) {
  std::vector<sock_filter> program;
  program.push_back(load(offsetof(seccomp_data, arch)));
  program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  program.push_back(load(offsetof(seccomp_data, nr)));
  if (withheld.landlock) {
    answer_call(program, kLandlockCreateRulesetCall, failed_with(EOPNOTSUPP));
  }
  if (withheld.user_namespaces) {
    answer_call_with_bit(program, SYS_unshare, 0, CLONE_NEWUSER, failed_with(EPERM));
    answer_call_with_bit(program, SYS_clone, 0, CLONE_NEWUSER, failed_with(EPERM));
    answer_call(program, kClone3Call, failed_with(ENOSYS));
  }
  if (withheld.user_change) {
    for (const long number : {SYS_setuid, SYS_setgid, SYS_setreuid, SYS_setregid, SYS_setresuid,
                              SYS_setresgid, SYS_setgroups, SYS_setfsuid, SYS_setfsgid}) {
      answer_call(program, number, failed_with(EPERM));
    }
  }
  if (withheld.user_notification) {
    answer_call_with_bit(program, SYS_seccomp, 1, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                         failed_with(EINVAL));
    // The operation is a number, not a set of bits: its block compares it whole.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_seccomp, 0, 4));
    program.push_back(load(offsetof(seccomp_data, args)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SECCOMP_GET_NOTIF_SIZES, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, failed_with(EINVAL)));
    program.push_back(load(offsetof(seccomp_data, nr)));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return program;
}

}  // namespace

int main(int argc, char** argv) {
  Withheld withheld;
  if (argc < 3 || !parse_withheld(argv[1], withheld)) {
    std::fprintf(stderr,
                 "usage: %s landlock|user-namespaces|user-change|user-notification[,...] <program> "
                 "[<argument>...]\n",
                 argv[0]);
    return 2;
  }
  std::vector<sock_filter> filter = reduced_platform(withheld);
  const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0) {
    std::perror("the reduced platform's filter");
    return 2;
  }
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
