#pragma once
// The pauses before a wrong token is answered, kept per peer address for the whole process, so
// that a guesser gains nothing by opening a new connection for each guess.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace qor_script {

inline constexpr std::chrono::milliseconds kFirstBadTokenPause{50};
inline constexpr std::chrono::milliseconds kLongestBadTokenPause{2000};
// Addresses remembered one by one; past them, every new address shares one record, so a peer
// that cycles through loopback addresses neither grows the table nor starts afresh.
inline constexpr std::size_t kMaxRememberedPeers = 256;

class BadTokenPauses {
 public:
  // The pause before answering the next wrong token from `peer`: twice the one before, from the
  // first pause up to the longest. Any thread.
  std::chrono::milliseconds next(std::string_view peer);

 private:
  std::mutex mutex_;
  std::map<std::string, std::chrono::milliseconds, std::less<>> last_;
  std::chrono::milliseconds overflow_{0};  // shared by addresses past the table's size
};

// The process's own record.
BadTokenPauses& bad_token_pauses();

}  // namespace qor_script
