#pragma once
// What a decoder writes on its stderr, brought into this process's log. A decoder runs the image
// libraries on bytes from outside and may be taken over, so what it writes is text from outside:
// every line is logged as the decoder's (its own target, "decoder <pid>: "), with the characters a
// terminal or a log reader acts on (escapes, carriage returns, bidirectional overrides) shown as
// visible escapes, and all of it bounded.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk {

inline constexpr std::string_view kDecoderMessagesTarget = "qor_toolkit_gtk::image_decoder";
// What is read of a decoder's stderr at most; a decoder that writes more never waits for room.
inline constexpr std::size_t kMaxDecoderMessageBytes = 16 * 1024;
// Lines logged of one decoder at most, and the bytes of one line.
inline constexpr std::size_t kMaxDecoderMessageLines = 64;
inline constexpr std::size_t kMaxDecoderLineBytes = 1024;

// The text made safe to show: "\\" for a backslash, "\t" and "\r", "\xNN" for any other control
// byte and for bytes that are not UTF-8, "\u{XXXX}" for characters that steer or hide text
// (C1 controls, format characters such as bidirectional overrides, line and paragraph
// separators, private and unassigned ones). Printable ASCII and other UTF-8 text stay as they are.
std::string escaped_decoder_text(std::string_view text);

// The lines of what a decoder wrote, escaped, empty ones left out; beyond kMaxDecoderLineBytes a
// line is cut, beyond kMaxDecoderMessageLines the rest is left out. `cut` says the decoder wrote
// more than was read. The notes of what was left out are lines of their own.
std::vector<std::string> decoder_message_lines(std::string_view text, bool cut);

// Logs at WARN, a line at a time, what the decoder `pid` already wrote on the pipe `messages`
// (read without waiting), and closes it. Answers what was read, as it was written, within
// kMaxDecoderMessageBytes.
std::string log_decoder_messages(int messages, pid_t pid);

}  // namespace qor_toolkit_gtk
