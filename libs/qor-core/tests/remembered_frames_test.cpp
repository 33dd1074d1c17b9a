/*
 * Checks how window frames are kept between runs in a text file with one tab-separated line per
 * window: key, four numbers and a flag. The fixture moves the app directories into a temporary
 * home, and its tests either write raw bytes and load them or save frames and compare the file
 * byte for byte. The line tests call the splitter, parser and formatter directly, without a disk.
 * The failure tests check that a save which is refused or breaks off leaves the old content in
 * place and says so in the debug log.
 */
#include "qor_core/remembered_frames.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qor/app_dirs.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_core::remembered_frames_test {
namespace {

using Lines = std::vector<std::string>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class RememberedFrames : public testing::Test {
 protected:
  void SetUp() override {
    home_.use_as_app_dirs();
    env_.set("QOR_APP_ID", "dev.qor.FramesTest");
    // Asked for after the two lines above, so that the path falls under the temporary home. The
    // directory itself does not exist yet.
    dir_ = *qor::app_config_dir();
  }

  std::filesystem::path file() const { return dir_ / kWindowFramesFile; }

  // Replaces the whole file and creates the directory if needed. Binary mode keeps carriage
  // returns and stray bytes as given.
  void write(std::string_view text) {
    std::filesystem::create_directories(dir_);
    std::ofstream(file(), std::ios::binary) << text;
  }

  // A missing file gives an empty string, the same as an empty file.
  std::string content() const {
    std::ifstream in(file(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  qor_testing::TempDir home_;
  qor_testing::ScopedEnv env_;
  std::filesystem::path dir_;
};

TEST_F(RememberedFrames, AFirstSaveCreatesTheDirectoryAndOneLine) {
  ASSERT_FALSE(std::filesystem::exists(dir_));
  save_window_frame("main", {10, 20, 800, 600, false});
  // Whole numbers are written without a decimal point, and the flag as 0 or 1.
  EXPECT_EQ(content(), "main\t10\t20\t800\t600\t0\n");
  EXPECT_EQ(load_window_frame("main"), (WindowFrame{10, 20, 800, 600, false}));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "no temporary file is left behind";
}

TEST_F(RememberedFrames, SavingAgainMovesTheKeysLineToTheEnd) {
  save_window_frame("main", {10, 20, 800, 600, false});
  save_window_frame("other", {1, 2, 3, 4, true});
  // The old line for the key is removed and the new one appended, so "other" now comes first.
  // Positions may be negative, and fractions survive.
  save_window_frame("main", {-3, 10.5, 640, 0.1, true});
  EXPECT_EQ(content(), "other\t1\t2\t3\t4\t1\nmain\t-3\t10.5\t640\t0.1\t1\n");
}

TEST_F(RememberedFrames, LinesThatDoNotParseAreSkippedByLoadAndKeptBySave) {
  // The first three lines fail to parse, so the load goes on to the fourth, whose extra field is
  // ignored.
  write(
      "main\t1\t2\t0\t600\t1\n"  // width 0
      "main\t1\t2\t3\t4\n"       // five fields
      "main\t1\tx\t3\t4\t1\n"    // not a number
      "main\t5\t6\t7\t8\t1\textra\n");
  EXPECT_EQ(load_window_frame("main"), (WindowFrame{5, 6, 7, 8, true}));
  save_window_frame("main", {1, 1, 1, 1, false});
  // Only the line that parsed as "main" is replaced. The three broken ones stay as they were,
  // ahead of the new line, although they begin with the same key.
  EXPECT_EQ(content(),
            "main\t1\t2\t0\t600\t1\nmain\t1\t2\t3\t4\nmain\t1\tx\t3\t4\t1\nmain\t1\t1\t1\t1\t0\n");
}

TEST_F(RememberedFrames, TwoLinesOfOneKeyLoadTheFirstAndASaveDropsBoth) {
  write("a\t1\t1\t1\t1\t0\r\nb\t2\t2\t2\t2\t0\r\na\t3\t3\t3\t3\t1\r\n");
  EXPECT_EQ(load_window_frame("a"), (WindowFrame{1, 1, 1, 1, false}));
  EXPECT_EQ(load_window_frame("b"), (WindowFrame{2, 2, 2, 2, false}));
  save_window_frame("a", {4, 4, 4, 4, false});
  // The rewrite ends lines with a plain line feed, even where the old file had a carriage return
  // before it.
  EXPECT_EQ(content(), "b\t2\t2\t2\t2\t0\na\t4\t4\t4\t4\t0\n");
}

TEST_F(RememberedFrames, NothingToLoad) {
  EXPECT_EQ(load_window_frame("main"), std::nullopt) << "no file";
  write("main\t1\t1\t1\t1\t0\n");
  EXPECT_EQ(load_window_frame("Main"), std::nullopt) << "keys match byte for byte";
  // The byte 0xFF never occurs in UTF-8, and it makes the whole file unreadable, including the
  // good line before it.
  write("main\t1\t1\t1\t1\t0\n\xff\n");
  EXPECT_EQ(load_window_frame("main"), std::nullopt) << "a file that is not UTF-8 reads empty";
  // With neither variable set there is no config directory to derive, so reading gives no lines.
  env_.unset("HOME").unset("XDG_CONFIG_HOME");
  EXPECT_EQ(read_window_frame_lines(), Lines{});
  save_window_frame("main", {1, 1, 1, 1, false});  // no directory: nothing happens
}

TEST(WindowFrameLines, SplitAtLineFeeds) {
  // A line feed ends a line rather than separating two, so "a\nb\n" and "a\nb" both give two
  // lines. Carriage returns at the end of a line are removed, even two in a row or at the end of
  // the text, while one inside a line is kept.
  const std::pair<std::string_view, Lines> cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"a\r\nb\r", {"a", "b"}},
      {"a\r\r\n", {"a"}},
      {"\n\n", {"", ""}},
  };
  for (const auto& [text, lines] : cases) {
    EXPECT_EQ(split_window_frame_lines(text), lines) << text;
  }
}

TEST(WindowFrameLines, ParseFieldByField) {
  struct Case {
    std::string_view line;
    std::optional<WindowFrame> frame;
  };
  // The flag is true only for exactly "1"; an empty field, "true" and "01" read as false without
  // spoiling the line. Numbers may have a sign, an exponent or a bare point, so "-1.5e2" gives
  // -150 and ".5" gives 0.5, but spaces around them are refused. Positions may be negative, while
  // sizes must be above zero.
  const Case cases[] = {
      {"k\t1\t2\t3\t4\t1", WindowFrame{1, 2, 3, 4, true}},
      {"k\t1\t2\t3\t4\t", WindowFrame{1, 2, 3, 4, false}},
      {"k\t1\t2\t3\t4\ttrue", WindowFrame{1, 2, 3, 4, false}},
      {"k\t1\t2\t3\t4\t01", WindowFrame{1, 2, 3, 4, false}},
      {"k\t1\t2\t3\t4\t1\tanything", WindowFrame{1, 2, 3, 4, true}},
      {"k\t-1.5e2\t+2\t3.\t.5\t0", WindowFrame{-150, 2, 3, 0.5, false}},
      {"k\t1\t2\t3\t4", std::nullopt},
      {"k\t1\t2\t-3\t4\t0", std::nullopt},
      {"k\t1\t2\t3\t0\t0", std::nullopt},
      {"k\t 1\t2\t3\t4\t0", std::nullopt},
      {"k\t1\t2\t3\t4 \t0", std::nullopt},
      // Sizes and positions that are not finite numbers would put a window nowhere.
      {"k\t1\t2\tNaN\t4\t0", std::nullopt},
      {"k\t1\t2\t3\tinf\t0", std::nullopt},
      {"k\t1\t2\tInfinity\t4\t0", std::nullopt},
      {"k\tnan\t2\t3\t4\t0", std::nullopt},
      {"k\t1\t-inf\t3\t4\t0", std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parse_window_frame_line(c.line);
    if (!c.frame) {
      EXPECT_EQ(parsed, std::nullopt) << c.line;
      continue;
    }
    ASSERT_TRUE(parsed) << c.line;
    EXPECT_EQ(parsed->first, "k");
    EXPECT_EQ(parsed->second, *c.frame) << c.line;
  }
}

TEST(WindowFrameLines, NumbersAreWrittenShortest) {
  // Each number gets the fewest digits that read back as the same double: 0.1 stays "0.1" and a
  // third takes sixteen digits. Large values are written out in full, without an exponent.
  EXPECT_EQ(format_window_frame_line("w", {640, 10.5, 0.1, 1e21, false}),
            "w\t640\t10.5\t0.1\t1000000000000000000000\t0");
  EXPECT_EQ(format_window_frame_line("w", {-3, -0.25, 1.0 / 3, 2, true}),
            "w\t-3\t-0.25\t0.3333333333333333\t2\t1");
}

TEST_F(RememberedFrames, KeysAndFramesThatCannotBeReadBackAreNotSaved) {
  write("main\t1\t1\t1\t1\t0\n");
  struct Case {
    std::string_view key;
    WindowFrame frame;
    std::string_view why;
  };
  // Each case would be lost or misread on loading: a tab splits the key into two fields, a line
  // break splits the line, and the parser refuses sizes and positions like these.
  const Case cases[] = {
      {"a\tb", {1, 1, 1, 1, false}, "the window key \"a\\tb\" holds a tab or line break"},
      {"a\nb", {1, 1, 1, 1, false}, "the window key \"a\\nb\" holds a tab or line break"},
      {"a\rb", {1, 1, 1, 1, false}, "the window key \"a\\rb\" holds a tab or line break"},
      {"w", {1, 1, kNaN, 1, false}, "the frame of \"w\" is not finite and positive"},
      {"w", {1, 1, 1, kInf, false}, "the frame of \"w\" is not finite and positive"},
      {"w", {kNaN, 1, 1, 1, false}, "the frame of \"w\" is not finite and positive"},
      {"w", {1, -kInf, 1, 1, false}, "the frame of \"w\" is not finite and positive"},
      {"w", {1, 1, 0, 1, false}, "the frame of \"w\" is not finite and positive"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case, so the comparison also proves that exactly one line was
    // logged.
    qor_testing::CaptureLog log;
    save_window_frame(c.key, c.frame);
    EXPECT_EQ(log.lines(), Lines{"DEBUG qor_core::frames: remembered window frame not saved: " +
                                 std::string(c.why)});
    EXPECT_FALSE(window_frame_savable(c.key, c.frame));
  }
  EXPECT_EQ(content(), "main\t1\t1\t1\t1\t0\n");
}

TEST_F(RememberedFrames, AFileThatCannotBeReadIsNotOverwritten) {
  write("main\t1\t1\t1\t1\t0\n\xff\n");
  qor_testing::CaptureLog log;
  // Loading treats this file as empty. A save that did the same would write only "other" and lose
  // the line for "main".
  save_window_frame("other", {2, 2, 2, 2, false});
  EXPECT_EQ(content(), "main\t1\t1\t1\t1\t0\n\xff\n");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("remembered window frame not saved: ")) << log.lines()[0];
}

// Holds the process's file size limit at 0 bytes, so every write that grows a file fails.
class NoRoomForFiles {
 public:
  NoRoomForFiles() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Once it is ignored,
    // the write fails with an error instead, so this has to come before the limit is lowered.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    // Only the soft limit drops. The hard limit stays, which lets the destructor raise the soft
    // one again without special rights.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~NoRoomForFiles() {
    // The limit goes back up before the signal handler is restored, so the default action is never
    // in force while the limit is 0.
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(RememberedFrames, AFailedWriteIsLoggedAtDebugAndKeepsTheOldFile) {
  write("other\t1\t1\t1\t1\t0\n");
  qor_testing::CaptureLog log;
  {
    // The limit holds for the whole process, so it is kept in this block around the one save.
    NoRoomForFiles full;
    save_window_frame("main", {10, 20, 800, 600, false});
  }
  EXPECT_EQ(log.lines(),
            Lines{"DEBUG qor_core::frames: remembered window frame not saved: File too large"});
  // The new text goes to a temporary file first, so a failed write never touches the old one.
  EXPECT_EQ(content(), "other\t1\t1\t1\t1\t0\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1)
      << "the temporary file is removed";
}

}  // namespace
}  // namespace qor_core::remembered_frames_test
