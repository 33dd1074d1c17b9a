#pragma once
// The hard limit on a decoder's threads. The kernel counts RLIMIT_NPROC against every task of the
// user it counts them for: the decoder's own in a user namespace of its own on Linux 5.14 and
// later, every task of the user anywhere else. Where the count is the user's, the decoder's limit
// is the user's tasks when it starts plus the decoder's own allowance.

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace qor_toolkit_gtk {

// Whether a kernel of this release ("6.1.0-13-amd64") counts RLIMIT_NPROC per user namespace.
bool counts_tasks_per_namespace(std::string_view release) noexcept;

// A process's real user and its thread count, from its /proc/<pid>/status text; none when either
// line is missing or malformed.
struct TaskStatus {
  uid_t real_user = 0;
  std::uint64_t threads = 0;
};
std::optional<TaskStatus> task_status_from(std::string_view status) noexcept;

// The tasks (threads of every process) whose real user is `user`, now, leaving out the process
// `except`; none when /proc cannot be listed.
std::optional<std::uint64_t> user_task_count(uid_t user, pid_t except);

// The RLIMIT_NPROC that gives a decoder `allowance` tasks of its own: the allowance alone where
// its tasks are counted apart (`counted_apart`), else `others` (the user's other tasks) plus the
// allowance. None where neither holds: the others could not be counted.
std::optional<rlim_t> decoder_task_limit(bool counted_apart, std::optional<std::uint64_t> others,
                                         rlim_t allowance) noexcept;

}  // namespace qor_toolkit_gtk
