#pragma once
// Facts about the process that the program sets once.

namespace qor {

// Ignores SIGPIPE for the whole process, so a write to a closed pipe or socket fails with EPIPE
// instead of ending the program. Idempotent; the launch step calls it first thing.
void ignore_sigpipe() noexcept;

}  // namespace qor
