// A decoder's user, namespace, limits and files. Each step that fails leaves the decoder with the
// others and its system-call allow list, and says why.
#include "images/decoder_confinement.hpp"

#include "images/decoder_read_list.hpp"
#include "images/decoder_thread_bound.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace qor_toolkit_gtk {
namespace {

// The user unmapped ids map to: nobody.
constexpr uid_t kOverflowUser = 65534;
constexpr gid_t kOverflowGroup = 65534;

std::string why(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

bool write_file(const char* path, std::string_view text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  (void)close(fd);
  return written;
}

// Landlock's calls, which came with Linux 5.13: older kernel headers lack them. They have the same
// numbers on x86-64 and arm64 for good; on another machine, a build with such headers runs as on
// a kernel without Landlock.
#if defined(SYS_landlock_create_ruleset)
constexpr bool kLandlockCallsKnown = true;
constexpr long kCreateRulesetCall = SYS_landlock_create_ruleset;
constexpr long kAddRuleCall = SYS_landlock_add_rule;
constexpr long kRestrictSelfCall = SYS_landlock_restrict_self;
#elif defined(__x86_64__) || defined(__aarch64__)
constexpr bool kLandlockCallsKnown = true;
constexpr long kCreateRulesetCall = 444;
constexpr long kAddRuleCall = 445;
constexpr long kRestrictSelfCall = 446;
#else
constexpr bool kLandlockCallsKnown = false;
constexpr long kCreateRulesetCall = -1;
constexpr long kAddRuleCall = -1;
constexpr long kRestrictSelfCall = -1;
#endif
// What the calls take, as Landlock numbers it (its header too came with 5.13).
constexpr unsigned kAskVersion = 1U << 0;
constexpr int kRuleBeneathFolder = 1;

// The rights of files under a folder, as Landlock numbers them, and from which version of it.
constexpr std::uint64_t kExecute = 1U << 0;
constexpr std::uint64_t kReadFile = 1U << 2;
constexpr std::uint64_t kReadDir = 1U << 3;
constexpr std::uint64_t kFirstRights = (1U << 13) - 1;  // executing to making links
constexpr std::uint64_t kRefer = 1U << 13;              // version 2
constexpr std::uint64_t kTruncate = 1U << 14;           // version 3
constexpr std::uint64_t kDeviceRequests = 1U << 15;     // version 5
constexpr std::uint64_t kBindTcp = 1U << 0;             // version 4, of the network
constexpr std::uint64_t kConnectTcp = 1U << 1;
constexpr std::uint64_t kAbstractSockets = 1U << 0;  // version 6, of what reaches outside
constexpr std::uint64_t kSignals = 1U << 1;

// The ruleset's attributes as the newest kernels take them; older ones are given the part they
// know.
struct RulesetAttributes {
  std::uint64_t handled_files = 0;
  std::uint64_t handled_network = 0;
  std::uint64_t scoped = 0;
};

struct [[gnu::packed]] BeneathRule {
  std::uint64_t allowed = 0;
  std::int32_t folder = -1;
};

long landlock_version() {
  if (!kLandlockCallsKnown) return -1;
  return syscall(kCreateRulesetCall, nullptr, 0, kAskVersion);
}

// `path`, and what is under it, readable; nothing when there is no such path.
void allow_reading(int ruleset, const std::string& path) {
  if (path.empty() || path.front() != '/') return;
  const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return;
  struct stat status {};
  if (fstat(fd, &status) == 0) {
    BeneathRule rule;
    rule.allowed = S_ISDIR(status.st_mode) ? kReadFile | kReadDir : kReadFile;
    rule.folder = fd;
    (void)syscall(kAddRuleCall, ruleset, kRuleBeneathFolder, &rule, 0);
  }
  (void)close(fd);
}

// Everything on the decoder's read list readable.
void allow_what_decoding_reads(int ruleset) {
  for (const std::string& path : decoder_read_list()) allow_reading(ruleset, path);
}

std::optional<std::string> confine_files() {
  const long version = landlock_version();
  if (version < 1) {
    return "the decoder's files are not confined (this kernel has no Landlock): it runs with "
           "its system-call allow list alone";
  }
  RulesetAttributes attributes;
  attributes.handled_files = kFirstRights | kExecute;
  if (version >= 2) attributes.handled_files |= kRefer;
  if (version >= 3) attributes.handled_files |= kTruncate;
  if (version >= 5) attributes.handled_files |= kDeviceRequests;
  std::size_t size = sizeof attributes.handled_files;
  if (version >= 4) {
    attributes.handled_network = kBindTcp | kConnectTcp;
    size += sizeof attributes.handled_network;
  }
  if (version >= 6) {
    attributes.scoped = kAbstractSockets | kSignals;
    size += sizeof attributes.scoped;
  }
  const auto ruleset =
      static_cast<int>(syscall(kCreateRulesetCall, &attributes, size, 0));
  if (ruleset < 0) return why("the decoder's files are not confined");
  allow_what_decoding_reads(ruleset);
  const long restricted = syscall(kRestrictSelfCall, ruleset, 0);
  const int error = errno;
  (void)close(ruleset);
  errno = error;
  if (restricted != 0) return why("the decoder's files are not confined");
  return std::nullopt;
}

}  // namespace

bool decoder_files_confinable() { return landlock_version() >= 1; }

DecoderUser confine_decoder_user() {
  DecoderUser confined;
  std::vector<std::string>& notes = confined.notes;
  // Root's decoder would keep root's reach (any file, any limit raised): it becomes nobody, or
  // decodes nothing.
  if (geteuid() == 0 || getuid() == 0) {
    if (setgroups(0, nullptr) != 0 ||
        setresgid(kOverflowGroup, kOverflowGroup, kOverflowGroup) != 0 ||
        setresuid(kOverflowUser, kOverflowUser, kOverflowUser) != 0) {
      notes.push_back(why("the decoder could not leave the root user"));
    }
    confined.root_kept = geteuid() == 0 || getuid() == 0;
    // A change of user makes the process's files under /proc root's: its own maps are written
    // below.
    (void)prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  // Counted here, in the first namespace: in a namespace of its own the decoder sees the users
  // it has no map of as the overflow user, which may be its own.
  confined.others_tasks = user_task_count(getuid(), getpid());
  // A user namespace of its own, its own id mapped to itself: the kernel counts the decoder's
  // threads there, against its own limit.
  const uid_t user = geteuid();
  const gid_t group = getegid();
  if (unshare(CLONE_NEWUSER) != 0) {
    notes.push_back(why("the decoder has no user namespace of its own"));
    return confined;
  }
  const std::string user_map = std::to_string(user) + " " + std::to_string(user) + " 1\n";
  const std::string group_map = std::to_string(group) + " " + std::to_string(group) + " 1\n";
  if (!write_file("/proc/self/uid_map", user_map) || !write_file("/proc/self/setgroups", "deny") ||
      !write_file("/proc/self/gid_map", group_map)) {
    notes.push_back(why("the decoder's user namespace has no map of its user"));
    return confined;
  }
  confined.own_namespace = true;
  return confined;
}

void confine_decoder_resources(DecoderUser& user) {
  std::vector<std::string>& notes = user.notes;
  utsname kernel{};
  const bool counted_apart =
      user.own_namespace && uname(&kernel) == 0 && counts_tasks_per_namespace(kernel.release);
  const std::optional<rlim_t> tasks =
      decoder_task_limit(counted_apart, user.others_tasks, kDecoderMaxThreads);
  if (!tasks) notes.push_back("the decoder's threads are bounded only by the user's process limit");
  struct Limit {
    int resource;
    std::optional<rlim_t> most;
    const char* what;
  };
  // Hard limits: raising one takes a privilege the decoder has not.
  const Limit limits[] = {
      {RLIMIT_NPROC, tasks, "threads"},
      {RLIMIT_NOFILE, kDecoderMaxDescriptors, "descriptors"},
      {RLIMIT_MEMLOCK, 0, "locked memory"},
      {RLIMIT_MSGQUEUE, 0, "message queues"},
      {RLIMIT_LOCKS, 0, "file locks"},
      {RLIMIT_NICE, 0, "priority"},
      {RLIMIT_RTPRIO, 0, "real-time priority"},
  };
  for (const Limit& limit : limits) {
    if (!limit.most) continue;
    const rlimit most{*limit.most, *limit.most};
    if (setrlimit(limit.resource, &most) != 0) {
      notes.push_back(why(std::string("the decoder's limit of ") + limit.what + " is not set"));
    }
  }
  std::optional<std::string> files = confine_files();
  user.files_confined = !files;
  if (files) notes.push_back(std::move(*files));
}

}  // namespace qor_toolkit_gtk
