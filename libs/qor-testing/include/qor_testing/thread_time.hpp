// The processor time the calling thread has used: what a bound on work done on a thread measures,
// unlike the wall clock, which a busy machine's scheduler lengthens at will.
#pragma once

#include <chrono>
#include <ctime>

namespace qor_testing {

inline std::chrono::nanoseconds thread_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace qor_testing
