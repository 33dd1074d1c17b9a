// A decoder's stderr into the log: read without waiting, cut into lines, escaped, bounded.
#include "images/decoder_messages.hpp"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "qor/log.hpp"

namespace qor_toolkit_gtk {
namespace {

// Characters that move the cursor, reorder or hide text, or do nothing visible.
bool hides_or_steers(gunichar c) {
  // Format characters include the direction overrides such as U+202E, which could make a logged
  // line read differently from what it holds.
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_UNASSIGNED:
      return true;
    default:
      return false;
  }
}

void append_byte_escape(std::string& out, unsigned char byte) {
  out += fmt::format("\\x{:02x}", byte);
}

}  // namespace

// Gives printable ASCII and harmless UTF-8 as they are and the rest as visible escapes, so the
// result is one line whatever the bytes; a newline comes out as \x0a.
std::string escaped_decoder_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      // Doubled so that a backslash the decoder wrote itself cannot pass for an escape made here.
      if (byte == '\\') out += '\\';
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    if (byte == '\t' || byte == '\r') {
      out += byte == '\t' ? "\\t" : "\\r";
      ++at;
      continue;
    }
    // What is left below 0x80 is the other control bytes and 0x7F.
    if (byte < 0x80) {
      append_byte_escape(out, byte);
      ++at;
      continue;
    }
    // A UTF-8 sequence is at most 4 bytes; a bad one is escaped a byte at a time.
    const std::size_t left = std::min<std::size_t>(text.size() - at, 4);
    // The length bounds the read, as a view need not end in a zero byte. -1 means an invalid
    // sequence and -2 one cut short; either way only the first byte is escaped and the next is
    // tried afresh.
    const gunichar c = g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(left));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      append_byte_escape(out, byte);
      ++at;
      continue;
    }
    // The table goes by the first byte alone, so it holds only now that the whole sequence has
    // been validated.
    const auto length = static_cast<std::size_t>(g_utf8_skip[byte]);
    if (hides_or_steers(c)) {
      out += fmt::format("\\u{{{:04x}}}", c);
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
  return out;
}

// Empty lines are dropped and do not count towards the limit. At most one notice is added at the
// end, on top of the allowed lines; the one about lines wins over the one about bytes.
std::vector<std::string> decoder_message_lines(std::string_view text, bool cut) {
  std::vector<std::string> lines;
  bool lines_left_out = false;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // Skips the newline too; the min covers a last line that has none.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty()) continue;
    if (lines.size() == kMaxDecoderMessageLines) {
      lines_left_out = true;
      break;
    }
    const bool long_line = line.size() > kMaxDecoderLineBytes;
    // Cut before escaping, so the limit counts the decoder's bytes and the shown line can be
    // longer. A character split by the cut appears as byte escapes.
    std::string shown = escaped_decoder_text(line.substr(0, kMaxDecoderLineBytes));
    if (long_line) {
      shown += fmt::format(" (cut: {} bytes more)", line.size() - kMaxDecoderLineBytes);
    }
    lines.push_back(std::move(shown));
  }
  if (lines_left_out) {
    lines.push_back(fmt::format("more than {} lines, the rest left out", kMaxDecoderMessageLines));
  } else if (cut) {
    lines.push_back(fmt::format("more than {} KiB of messages, the rest left out",
                                kMaxDecoderMessageBytes >> 10));
  }
  return lines;
}

// Only what is already written is read: the decoder wrote it before it answered or ended.
std::string log_decoder_messages(int messages, pid_t pid) {
  // `messages` is taken over: it is closed below, so the caller must not use it again.
  std::string text;
  char buffer[4096];
  while (text.size() < kMaxDecoderMessageBytes) {
    const ssize_t got = read(messages, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // End of file, nothing waiting and a real error all end the reading alike, keeping what came
    // before.
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  char rest = 0;
  const bool cut = text.size() >= kMaxDecoderMessageBytes || read(messages, &rest, 1) > 0;
  (void)close(messages);
  // The last read can overshoot the limit by up to 4095 bytes.
  if (cut) text.resize(std::min(text.size(), kMaxDecoderMessageBytes));
  for (const std::string& line : decoder_message_lines(text, cut)) {
    qor::log(qor::Level::Warn, kDecoderMessagesTarget, "decoder {}: {}", pid, line);
  }
  // Returned as the decoder wrote it, unescaped and with its newlines, which is the form
  // glib_failed_allocation searches.
  return text;
}

}  // namespace qor_toolkit_gtk
