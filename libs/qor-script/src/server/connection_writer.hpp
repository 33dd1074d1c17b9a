#pragma once
// The writing side of one automation connection. Replies (server or main thread) and memory
// samples (sampler thread) share it; every line is written whole under one mutex, so lines never
// mix.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "qor/unique_fd.hpp"

namespace qor_script {

class ConnectionWriter {
 public:
  // Takes ownership of `fd` (a socket or a pipe).
  explicit ConnectionWriter(qor::UniqueFd fd) noexcept : fd_(std::move(fd)) {}

  // Writes `line` (its "\n" included by the caller) in one piece while holding the mutex.
  // False when the peer is gone or the write failed or timed out; never raises SIGPIPE.
  bool write_line(std::string_view line) noexcept;

  // The same without waiting for the peer, for the main thread: what the socket does not take at
  // once is kept and goes out first with the next write_line() or flush(). False when the
  // connection failed (or the line could not be kept).
  bool write_line_without_waiting(std::string_view line) noexcept;

  // Writes what write_line_without_waiting() kept, waiting as write_line() does.
  bool flush() noexcept;

  // Whether the peer has hung up: it closed the connection (or at least its sending side, after
  // which no request can follow), or the connection failed. Does not wait.
  bool peer_hung_up() const noexcept;

 private:
  bool flush_locked() noexcept;

  std::mutex mutex_;
  qor::UniqueFd fd_;
  std::string kept_;  // bytes of a line the socket did not take at once
};

using SharedConnectionWriter = std::shared_ptr<ConnectionWriter>;

}  // namespace qor_script
