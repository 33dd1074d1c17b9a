#pragma once
// The request-line handling of one automation connection, kept apart from sockets and threads:
// bytes go in, replies come out through the host's operations.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/reply_delivery.hpp"
#include "qor_script_protocol/response.hpp"
#include "qor_script_protocol/step.hpp"
#include "server/bad_token_pauses.hpp"

namespace qor_script {

// A request line longer than this ends the connection without a reply: a peer must not make the
// server buffer and parse an unbounded line.
inline constexpr std::size_t kMaxRequestLineBytes = std::size_t{16} << 20;

// What a connection's requests reach. The server wires the main-thread bridge, the memory watch
// and the connection writer; tests and the fuzz target use fakes.
class SessionHost {
 public:
  virtual ~SessionHost() = default;
  // Runs any step but "memory_watch" and hands its reply to `deliver` exactly once, on this
  // thread or on another one while this call waits; may block. Answers what `deliver` answered.
  virtual bool run_step(qor_script_protocol::Step step, const ReplyDelivery& deliver) = 0;
  // Starts the connection's memory watch (none runs when this is called); the first sample line
  // is written before this returns. Answers the "memory_watch" reply: a plain success, or a
  // final failure when the sampler could not be started.
  virtual qor_script_protocol::Response start_memory_watch(std::uint32_t interval_ms) = 0;
  // Stops the running memory watch, if any, and waits for it.
  virtual void stop_memory_watch() noexcept = 0;
  // Writes one whole line ("\n" included); false when the connection cannot take it.
  virtual bool write_line(std::string_view line) = 0;
  // Holds the connection's next reply back for `delay` (the server sleeps).
  virtual void pause(std::chrono::milliseconds delay) = 0;
};

// A wrong token is answered after a pause that doubles with each wrong token from the same peer
// address (`peer`), whichever connection it came on, so that guessing the token costs seconds
// per try, not microseconds.
class ScriptSession {
 public:
  ScriptSession(std::string token, SessionHost& host,
                std::size_t max_line_bytes = kMaxRequestLineBytes, std::string peer = {},
                BadTokenPauses& pauses = bad_token_pauses());
  ScriptSession(const ScriptSession&) = delete;
  ScriptSession& operator=(const ScriptSession&) = delete;
  // Stops the memory watch: a watch lives at most as long as its connection.
  ~ScriptSession();

  // Takes bytes read from the connection and answers every complete line among them, in order.
  // False when the connection must end: a line that is not UTF-8 or is too long, or a reply
  // that could not be written. Nothing more may be fed after that.
  bool feed(std::string_view bytes);
  // End of the stream: answers a last line that had no "\n".
  void finish();

  // One line without its "\n": parsed, checked and answered. False when the reply could not be
  // written.
  bool handle_line(std::string_view line);

 private:
  qor_script_protocol::Response watch_memory(std::uint64_t interval_ms);
  bool reply(const qor_script_protocol::Response& response);
  void release_line();

  std::string token_;
  SessionHost& host_;
  std::size_t max_line_bytes_;
  std::string peer_;
  BadTokenPauses& bad_token_pauses_;
  std::string line_;   // bytes of the line not yet terminated
  std::string reply_;  // also used by the thread that delivers a step's reply
  ReplyDelivery deliver_;
  bool ended_ = false;
};

// Equal length and equal bytes, in a time that does not depend on where they differ.
bool tokens_equal(std::string_view expected, std::string_view given) noexcept;

// "memory_watch" intervals the server accepts: 0 (stop) or 100..60000 ms.
bool memory_watch_interval_valid(std::uint64_t interval_ms) noexcept;

}  // namespace qor_script
