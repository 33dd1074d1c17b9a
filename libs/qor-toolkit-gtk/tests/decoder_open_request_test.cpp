// The checks of an open a decoder asks the application for: the path as the decoder meant it
// ("/proc/self" is the decoder, relative paths under their folder), whether it lies on the read
// list, and whether the open only reads.
#include "images/decoder_open_request.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qor_toolkit_gtk::decoder_open_request_test {
namespace {

constexpr pid_t kDecoder = 4242;
constexpr pid_t kThread = 4243;

TEST(DecoderOpenRequest, PathsAreSeenAsTheDecoderMeantThem) {
  struct Case {
    const char* asked;
    const char* base;
    std::optional<std::string> seen;
  };
  const Case cases[] = {
      {"/usr/lib/x.so", "", "/usr/lib/x.so"},
      {"/proc/self/maps", "", "/proc/4242/maps"},
      {"/proc/self", "", "/proc/4242"},
      {"/proc/thread-self/stat", "", "/proc/4242/task/4243/stat"},
      // Only the whole component names the decoder.
      {"/proc/selfish", "", "/proc/selfish"},
      // Another process's entries stay its own, to be refused.
      {"/proc/1/mem", "", "/proc/1/mem"},
      {"fonts.conf", "/etc/fonts", "/etc/fonts/fonts.conf"},
      {"fonts.conf", "/etc/fonts/", "/etc/fonts/fonts.conf"},
      {"self/maps", "/proc", "/proc/4242/maps"},
      {"fonts.conf", "", std::nullopt},
      {"fonts.conf", "relative", std::nullopt},
      {"", "/etc", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(path_in_application_view(c.asked, c.base, kDecoder, kThread), c.seen) << c.asked;
  }
  // A zero byte inside the text as read is no path.
  EXPECT_EQ(path_in_application_view(std::string_view("/usr\0/x", 7), "", kDecoder, kThread),
            std::nullopt);
}

TEST(DecoderOpenRequest, OnlyEntriesAndWhatLiesUnderThemAreOnTheList) {
  const std::vector<std::string> allowed =
      read_list_of({"/usr", "/proc/self", "/etc/fonts/", "relative"}, kDecoder);
  EXPECT_EQ(allowed, (std::vector<std::string>{"/usr", "/proc/4242", "/etc/fonts/"}));
  struct Case {
    const char* path;
    bool within;
  };
  const Case cases[] = {
      {"/usr", true},
      {"/usr/lib/x.so", true},
      {"/usrx/lib", false},
      {"/proc/4242/maps", true},
      {"/proc/42421/maps", false},
      {"/proc/1/mem", false},
      {"/etc/fonts", true},
      {"/etc/fonts/conf.d", true},
      {"/etc/passwd", false},
      {"/", false},
      {"", false},
      {"usr/lib", false},
  };
  for (const Case& c : cases) EXPECT_EQ(within_read_list(c.path, allowed), c.within) << c.path;
  EXPECT_TRUE(within_read_list("/home/user/.ssh/id_ed25519", {"/"}));
}

TEST(DecoderOpenRequest, OnlyOpensThatReadAreServed) {
  struct Case {
    const char* name;
    int flags;
    bool reading_only;
  };
  const Case cases[] = {
      {"read", O_RDONLY | O_CLOEXEC, true},
      {"a folder", O_RDONLY | O_DIRECTORY | O_CLOEXEC, true},
      {"no link followed", O_RDONLY | O_NOFOLLOW, true},
      {"write", O_WRONLY, false},
      {"read and write", O_RDWR, false},
      {"create", O_RDONLY | O_CREAT, false},
      {"empty", O_RDONLY | O_TRUNC, false},
      {"append", O_RDONLY | O_APPEND, false},
      {"an unnamed file", O_TMPFILE | O_RDWR, false},
      {"an unnamed file, read", O_TMPFILE, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(opens_for_reading_only(static_cast<std::uint64_t>(c.flags)), c.reading_only)
        << c.name;
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::decoder_open_request_test
