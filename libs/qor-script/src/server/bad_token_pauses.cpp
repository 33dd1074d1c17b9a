/*
 * Gives the delay before each wrong-token answer by doubling the peer's stored one under a mutex;
 * entries are not removed, so a peer that reaches the longest delay stays there.
 */
#include "server/bad_token_pauses.hpp"

#include <algorithm>

namespace qor_script {

namespace {

// Zero marks an unused record: 0 gives 50 ms, then 100, 200, 400, 800, 1600, and 3200 is cut to
// 2000.
std::chrono::milliseconds doubled(std::chrono::milliseconds last) {
  return last.count() == 0 ? kFirstBadTokenPause : std::min(last * 2, kLongestBadTokenPause);
}

}  // namespace

std::chrono::milliseconds BadTokenPauses::next(std::string_view peer) {
  std::lock_guard lock(mutex_);
  auto found = last_.find(peer);
  if (found == last_.end()) {
    if (last_.size() >= kMaxRememberedPeers) return overflow_ = doubled(overflow_);
    found = last_.emplace(std::string(peer), std::chrono::milliseconds{0}).first;
  }
  return found->second = doubled(found->second);
}

BadTokenPauses& bad_token_pauses() {
  static BadTokenPauses& pauses = *new BadTokenPauses;  // leaked: the server thread is detached
  return pauses;
}

}  // namespace qor_script
