/*
 * Runs the clipboard copy against shell scripts posing as wl-copy and xclip, so no display server
 * or real clipboard is touched. Each test fills a private PATH directory with the programs it
 * wants and their exit codes, calls copy_text_to_clipboard, then reads back the call log and the
 * captured input. The log shows which programs ran and in what order, the .in files what text
 * reached them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qor_platform_linux/clipboard.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_platform_linux::clipboard_test {
namespace {

namespace fs = std::filesystem;

// A directory that stands alone on PATH and holds fake clipboard programs. Each fake appends
// "<name> <args>" to calls.txt, keeps what it read in <name>.in and exits with its status.
class FakePrograms {
 public:
  // WAYLAND_DISPLAY is cleared so that a test starts from the X11 case whatever session it is run
  // in, and has to opt into Wayland.
  FakePrograms() { env_.set("PATH", dir_.path().string()).unset("WAYLAND_DISPLAY"); }

  void add(const std::string& name, int status, bool reads_input = true) {
    fs::path script = dir_.path() / name;
    std::ofstream out(script);
    out << "#!/bin/sh\n"
        << "echo \"" << name << " $*\" >> '" << (dir_.path() / "calls.txt").string() << "'\n";
    // cat needs its full path, because PATH no longer leads to /bin.
    if (reads_input) out << "/bin/cat > '" << (dir_.path() / (name + ".in")).string() << "'\n";
    out << "exit " << status << "\n";
    // Closed before anyone runs it: the text must have left the buffer, and Linux refuses to
    // execute a file that is still open for writing.
    out.close();
    fs::permissions(script, fs::perms::owner_all);
  }

  // A file that was never written reads as an empty string, so an empty .in file proves nothing
  // unless calls.txt is checked as well.
  std::string read(const std::string& file) const {
    std::ifstream in(dir_.path() / file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  qor_testing::ScopedEnv& env() { return env_; }

 private:
  // Declared before env_, whose setup needs the path, and so destroyed after it.
  qor_testing::TempDir dir_;
  qor_testing::ScopedEnv env_;
};

TEST(Clipboard, WaylandFirstEvenWhenTheDisplayIsEmpty) {
  FakePrograms programs;
  programs.add("wl-copy", 0);
  programs.add("xclip", 0);
  programs.env().set("WAYLAND_DISPLAY", "");
  EXPECT_TRUE(copy_text_to_clipboard("héllo"));
  EXPECT_EQ(programs.read("calls.txt"), "wl-copy --type text/plain\n");
  EXPECT_EQ(programs.read("wl-copy.in"), "héllo");
}

TEST(Clipboard, SecondProgramAfterAFailure) {
  FakePrograms programs;
  programs.add("wl-copy", 1);
  programs.add("xclip", 0);
  programs.env().set("WAYLAND_DISPLAY", "wayland-0");
  EXPECT_TRUE(copy_text_to_clipboard("text"));
  EXPECT_EQ(programs.read("calls.txt"),
            "wl-copy --type text/plain\nxclip -selection clipboard -in\n");
  EXPECT_EQ(programs.read("xclip.in"), "text");
}

TEST(Clipboard, X11OrderWithoutWayland) {
  FakePrograms programs;
  programs.add("xclip", 3);
  programs.add("wl-copy", 0);
  EXPECT_TRUE(copy_text_to_clipboard(""));
  EXPECT_EQ(programs.read("calls.txt"),
            "xclip -selection clipboard -in\nwl-copy --type text/plain\n");
  EXPECT_EQ(programs.read("wl-copy.in"), "");
}

TEST(Clipboard, MissingOrFailingProgramsGiveFalseQuietly) {
  qor_testing::CaptureLog log;
  {
    FakePrograms programs;
    EXPECT_FALSE(copy_text_to_clipboard("text"));
  }
  {
    // wl-copy would go first here but does not exist; the log holds only the xclip run, which then
    // fails too.
    FakePrograms programs;
    programs.add("xclip", 1);
    programs.env().set("WAYLAND_DISPLAY", "w");
    EXPECT_FALSE(copy_text_to_clipboard("text"));
    EXPECT_EQ(programs.read("calls.txt"), "xclip -selection clipboard -in\n");
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(Clipboard, ProgramThatStopsReadingDoesNotEndUs) {
  FakePrograms programs;
  programs.add("wl-copy", 0, /*reads_input=*/false);
  programs.add("xclip", 0);
  programs.env().set("WAYLAND_DISPLAY", "w");
  // 4 MiB is far more than a pipe holds by default, so the write cannot complete into the buffer
  // before the program exits.
  std::string text(4 * 1024 * 1024, 'q');
  // The first program exits without reading: our writes meet a closed pipe, which must be a
  // failed run, not a signal that ends the test process.
  EXPECT_TRUE(copy_text_to_clipboard(text));
  EXPECT_EQ(programs.read("xclip.in").size(), text.size());
}

}  // namespace
}  // namespace qor_platform_linux::clipboard_test
