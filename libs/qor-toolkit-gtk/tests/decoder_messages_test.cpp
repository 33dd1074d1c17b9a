// What a decoder writes on its stderr reaches the log as the decoder's, with whatever a terminal
// or a log reader would act on shown as visible escapes, and bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/decoder_messages.hpp"

namespace qor_toolkit_gtk::decoder_messages_test {
namespace {

using namespace std::string_literals;

TEST(DecoderMessages, ControlsAndTextThatSteersTheReaderAreShownEscaped) {
  struct Case {
    const char* what;
    std::string said;
    std::string shown;
  };
  // In the stray-bytes case 0xC3 would open a two-byte character, but "(" cannot continue one, so
  // only 0xC3 is escaped and "(" is kept. Literals such as "\x9b" "2J" are split because a hex
  // escape takes in every hex digit that follows. The NUL case needs the s suffix, or the string
  // would end at the zero.
  const Case cases[] = {
      {"plain text", "GdkPixbuf-WARNING: bad chunk", "GdkPixbuf-WARNING: bad chunk"},
      {"a clipboard write (OSC 52)", "\x1b]52;c;c2VjcmV0\x07", "\\x1b]52;c;c2VjcmV0\\x07"},
      {"a window title", "\x1b]0;owned\x1b\\", "\\x1b]0;owned\\x1b\\\\"},
      {"a line erased and forged", "\r\x1b[2KERROR qor_core::lifecycle: gone",
       "\\r\\x1b[2KERROR qor_core::lifecycle: gone"},
      {"a tab, a backspace, a delete", "a\tb\bc\x7f", "a\\tb\\x08c\\x7f"},
      {"a NUL", "a\0b"s, "a\\x00b"},
      {"a backslash stays told apart from an escape", "C:\\x1b", "C:\\\\x1b"},
      {"UTF-8 text", "caf\xc3\xa9 \xe2\x80\x98ok\xe2\x80\x99", "caf\xc3\xa9 \xe2\x80\x98ok\xe2\x80\x99"},
      {"an 8-bit CSI (C1)", "\xc2\x9b" "2J", "\\u{009b}2J"},
      {"a right-to-left override", "file\xe2\x80\xaegnp.exe", "file\\u{202e}gnp.exe"},
      {"a line separator", "a\xe2\x80\xa8" "b", "a\\u{2028}b"},
      {"bytes that are not UTF-8", "\xff\xc3(", "\\xff\\xc3("},
      {"a raw 8-bit CSI", "\x9b" "2J", "\\x9b2J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(escaped_decoder_text(c.said), c.shown);
  }
}

TEST(DecoderMessages, EachLineIsOwnAndTheirNumberAndLengthAreBounded) {
  // The empty line is dropped. The forged one comes back as an entry of its own, so a caller can
  // mark each line as the decoder's.
  EXPECT_EQ(decoder_message_lines("one\n\nERROR qor_core::lifecycle: forged\n", false),
            (std::vector<std::string>{"one", "ERROR qor_core::lifecycle: forged"}));

  const std::string long_line(kMaxDecoderLineBytes + 10, 'x');
  const std::vector<std::string> cut_line = decoder_message_lines(long_line, false);
  ASSERT_EQ(cut_line.size(), 1u);
  // The note counts only what was cut: 10 bytes over the limit.
  EXPECT_EQ(cut_line[0], std::string(kMaxDecoderLineBytes, 'x') + " (cut: 10 bytes more)");

  std::string many;
  for (std::size_t i = 0; i < kMaxDecoderMessageLines + 5; ++i) many += "line\n";
  const std::vector<std::string> bounded = decoder_message_lines(many, false);
  // One entry more than the limit, for the closing note that stands in for the 5 lines left out.
  ASSERT_EQ(bounded.size(), kMaxDecoderMessageLines + 1);
  EXPECT_EQ(bounded.back(), "more than 64 lines, the rest left out");

  // The flag says that the text was already cut short, which adds a last line even though
  // "partial" is far below every limit.
  EXPECT_EQ(decoder_message_lines("partial", true),
            (std::vector<std::string>{"partial", "more than 16 KiB of messages, the rest left out"}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::decoder_messages_test
