// The texts of a decoder's ending: each way of ending says its own cause.
#include "images/decoder_end.hpp"

#include <gtest/gtest.h>
#include <signal.h>

namespace qor_toolkit_gtk::decoder_end_test {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;

// waitpid's statuses, as the kernel writes them.
constexpr int exited(int code) { return code << 8; }
// The signal number sits in the low bits of the status and an exit code one byte higher, so
// exited(3) is 0x300. The core-dump flag, 0x80, is left unset.
constexpr int killed_by(int signal) { return signal; }

TEST(DecoderEnd, EachWayOfEndingHasItsOwnText) {
  // The texts quote these limits in their own units: 1 << 30 bytes appears as 1024 MiB and the CPU
  // time as 4 s.
  const DecoderEndLimits limits{std::uint64_t{1} << 30, seconds(4)};
  struct Case {
    const char* name;
    DecoderEnd end;
    const char* text;
  };
  // The signal alone does not settle the cause. SIGKILL after 5 s of CPU time, past the limit of 4
  // s, is the hard limit, while after 20 ms it came from outside. SIGTRAP means memory ran out
  // only if a failed allocation's size comes with it, and is a fault otherwise. That size does not
  // change the text of a SIGKILL, as the last case shows with 64 bytes.
  const Case cases[] = {
      {"an exit", {exited(3), microseconds(1000)}, "the decoder ended with status 3 and no answer"},
      {"the soft CPU limit", {killed_by(SIGXCPU), seconds(4)},
       "the decoder passed its CPU-time limit of 4 s"},
      {"the hard CPU limit", {killed_by(SIGKILL), seconds(5)},
       "the decoder passed its CPU-time limit of 4 s"},
      {"a kill from outside", {killed_by(SIGKILL), microseconds(20'000)},
       "the decoder was killed from outside (SIGKILL: the system short of memory, or another "
       "program)"},
      {"an abort", {killed_by(SIGABRT), seconds(1)},
       "the decoder stopped on SIGABRT (the image library gave up: out of its 1024 MiB of "
       "memory or a fault)"},
      {"a fault", {killed_by(SIGSEGV), seconds(1)},
       "the decoder stopped on SIGSEGV (a fault of the image library)"},
      {"another signal", {killed_by(SIGTERM), seconds(1)},
       "the decoder stopped on SIGTERM (sent from outside)"},
      {"memory GLib could not allocate", {killed_by(SIGTRAP), seconds(1), 335544320},
       "the decoder ran out of memory (an allocation of 335544320 bytes failed, within its "
       "1024 MiB)"},
      {"a breakpoint without GLib's error", {killed_by(SIGTRAP), seconds(1)},
       "the decoder stopped on SIGTRAP (a fault of the image library)"},
      {"GLib's error, then a kill from outside", {killed_by(SIGKILL), microseconds(20'000), 64},
       "the decoder was killed from outside (SIGKILL: the system short of memory, or another "
       "program)"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure's output, since all of them fail on the same line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoder_end_text(c.end, limits), c.text);
  }
}

// GLib's fatal error for an allocation it could not make, found among a decoder's other messages;
// other errors and look-alikes are not it.
TEST(DecoderEnd, GlibsAllocationFailureIsReadFromTheMessages) {
  struct Case {
    const char* name;
    const char* messages;
    // Unset means that no such error was found, which keeps it apart from any number of bytes.
    std::optional<std::uint64_t> bytes;
  };
  // GLib's error mark and the words with a number must both be there. The clock time and source
  // position between them vary and may be missing, as in the last-line case. That case also lacks
  // the word's newline, as when a decoder dies in the middle of writing, and its 9 is still read.
  const Case cases[] = {
      {"GLib's line after a warning",
       "(process:77): GdkPixbuf-WARNING **: something\n"
       "(process:77): GLib-ERROR **: 16:14:12.345: ../../../glib/gmem.c:106: failed to allocate "
       "335544320 bytes\n",
       335544320},
      {"another GLib error", "(process:77): GLib-ERROR **: 16:14:12.345: a thing went wrong\n",
       std::nullopt},
      {"the words outside GLib's error", "failed to allocate 12 bytes\n", std::nullopt},
      {"no number", "GLib-ERROR **: failed to allocate many bytes\n", std::nullopt},
      {"GLib's error on the last line, unfinished", "GLib-ERROR **: failed to allocate 9 bytes",
       9},
      {"nothing written", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first case also shows that an earlier warning from the same process does not hide the
    // error after it.
    EXPECT_EQ(glib_failed_allocation(c.messages), c.bytes);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::decoder_end_test
