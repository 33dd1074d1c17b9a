/*
 * Cuts the incoming bytes into lines, and parses, checks and answers each one through the host.
 * feed() joins pieces of a line in line_ and passes each complete line to handle_line(), which
 * answers bad requests, wrong tokens and "memory_watch" itself and hands other steps to the host
 * with deliver_. Every answer goes through reply(), and its result travels back up to feed(),
 * where false ends the session for good.
 */
#include "server/script_session.hpp"

#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "qor/text.hpp"
#include "qor/utf8.hpp"
#include "qor_script_protocol/request.hpp"

namespace qor_script {

namespace proto = qor_script_protocol;

namespace {

constexpr std::size_t kReplyCapacity = 128;
constexpr std::size_t kKeptBufferBytes = std::size_t{1} << 20;
constexpr std::string_view kUnwritableReply = R"({"ok":false})";

proto::Response failure(std::string text) {
  proto::Response response;
  response.error = std::move(text);
  return response;
}

}  // namespace

bool tokens_equal(std::string_view expected, std::string_view given) noexcept {
  // Every byte of the expected token is looked at whatever the given one holds.
  unsigned char difference = expected.size() == given.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    // Bytes missing from the given token compare as 0; the length difference recorded at the start
    // already keeps such a token from matching.
    difference |= static_cast<unsigned char>(static_cast<unsigned char>(expected[i]) ^ other);
  }
  return difference == 0;
}

bool memory_watch_interval_valid(std::uint64_t interval_ms) noexcept {
  return interval_ms == 0 || (interval_ms >= 100 && interval_ms <= 60000);
}

// deliver_ holds `this`, so the session must stay in place while a step can still deliver its
// reply.
ScriptSession::ScriptSession(std::string token, SessionHost& host, std::size_t max_line_bytes,
                             std::string peer, BadTokenPauses& pauses)
    : token_(std::move(token)),
      host_(host),
      max_line_bytes_(max_line_bytes),
      peer_(std::move(peer)),
      bad_token_pauses_(pauses),
      deliver_([this](const proto::Response& response) { return reply(response); }) {
  reply_.reserve(kReplyCapacity);
}

// Uses host_, so the host must outlive the session.
ScriptSession::~ScriptSession() { host_.stop_memory_watch(); }

bool ScriptSession::feed(std::string_view bytes) {
  while (!ended_ && !bytes.empty()) {
    const std::size_t newline = bytes.find('\n');
    const std::size_t piece = newline == std::string_view::npos ? bytes.size() : newline;
    // Checked before anything is appended, so line_ never grows past the limit. The newline is not
    // counted: with a limit of 10, 6 held bytes plus 4 new ones pass, and 6 plus 5 end the
    // session.
    if (line_.size() + piece > max_line_bytes_) {
      ended_ = true;
      break;
    }
    if (newline == std::string_view::npos) {
      line_.append(bytes);
      break;
    }
    std::string_view line = bytes.substr(0, newline);
    // A line that lies wholly in `bytes` is handled in place; only one split over several calls is
    // copied.
    if (!line_.empty()) {
      line_.append(line);
      line = line_;
    }
    if (!qor::utf8_valid(line) || !handle_line(line)) ended_ = true;
    // Must come after handle_line(), because `line` may be a view of line_.
    release_line();
    bytes.remove_prefix(newline + 1);
  }
  return !ended_;
}

void ScriptSession::finish() {
  if (!ended_ && !line_.empty() && qor::utf8_valid(line_)) handle_line(line_);
  release_line();
  ended_ = true;
}

void ScriptSession::release_line() {
  line_.clear();
  // One long line does not keep its buffer for the rest of the connection.
  if (line_.capacity() > kKeptBufferBytes) line_ = std::string();
}

bool ScriptSession::handle_line(std::string_view line) {
  auto request = proto::parse_request(qor::trim_ws(line));
  if (!request.ok()) return reply(failure("bad request: " + request.error().text()));
  if (!tokens_equal(token_, request.value().token)) {
    // The pause comes before the reply and holds up this connection's thread. The connection
    // itself stays open as long as the reply can be written.
    host_.pause(bad_token_pauses_.next(peer_));
    return reply(failure("bad token"));
  }
  proto::Step& step = request.value().step;
  if (const auto* watch = std::get_if<proto::step::MemoryWatch>(&step)) {
    return reply(watch_memory(watch->interval_ms));
  }
  return host_.run_step(std::move(step), deliver_);
}

proto::Response ScriptSession::watch_memory(std::uint64_t interval_ms) {
  // Refused before anything is stopped, so a bad interval leaves the running watch as it is.
  if (!memory_watch_interval_valid(interval_ms)) {
    return failure("memory_watch interval must be 0 or 100..60000 ms");
  }
  // start_memory_watch() expects no running watch, so a change of interval is a stop and a start;
  // for 0 the stop is the whole job.
  host_.stop_memory_watch();
  if (interval_ms > 0) return host_.start_memory_watch(static_cast<std::uint32_t>(interval_ms));
  proto::Response done;
  done.ok = true;
  return done;
}

bool ScriptSession::reply(const proto::Response& response) {
  reply_.clear();
  try {
    proto::write_response_json(response, reply_);
  } catch (const std::exception&) {
    // Replaces whatever reached reply_ before the exception, so the peer still gets one complete
    // line.
    reply_.assign(kUnwritableReply);
  }
  reply_.push_back('\n');
  const bool written = host_.write_line(reply_);
  // Nor does a rare huge reply (a capture).
  if (reply_.capacity() > kKeptBufferBytes) {
    reply_ = std::string();
    reply_.reserve(kReplyCapacity);
  }
  return written;
}

}  // namespace qor_script
