#include "qor_testing/gui_environment.hpp"

#include <adwaita.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_testing::gui_environment_gui_test {
namespace {

TEST(GuiEnvironment, ShowsAWindowOnTheX11Backend) {
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
  EXPECT_STREQ(std::getenv("GSK_RENDERER"), "cairo");
  // Without GL, GDK loads no GL driver (whose leaks LeakSanitizer cannot attribute).
  qor_core::GOwned<GError> error;
  EXPECT_FALSE(gdk_display_prepare_gl(gdk_display_get_default(), qor_core::out_param(error)));
  GtkWidget* window = gtk_window_new();
  GtkWidget* label = gtk_label_new("hello");
  gtk_window_set_child(GTK_WINDOW(window), label);
  gtk_window_present(GTK_WINDOW(window));
  EXPECT_TRUE(pump_until([&] { return gtk_widget_get_mapped(label) != FALSE; }));
  EXPECT_TRUE(adw_is_initialized());
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST(GuiEnvironment, PostedTasksRunOnTheMainLoopWhateverThreadPostsThem) {
  std::vector<std::string> ran;
  qor_reactive::post_main_task_after(10, [&ran] { ran.push_back("delayed"); });
  qor_reactive::post_main_task([&ran] { ran.push_back("main"); });
  std::thread other([&ran] {
    EXPECT_TRUE(qor_reactive::try_post_main_task([&ran] { ran.push_back("other"); }));
  });
  other.join();
  EXPECT_TRUE(pump_until([&] { return ran.size() == 3; }));
  // The delayed task's place depends on how long the loop waited; the main thread's task was
  // added to the loop before the other thread's.
  EXPECT_EQ(std::count(ran.begin(), ran.end(), "delayed"), 1);
  EXPECT_LT(std::find(ran.begin(), ran.end(), "main"), std::find(ran.begin(), ran.end(), "other"));
}

TEST(GuiEnvironment, PumpUntilGivesUpAfterTheTimeOut) {
  EXPECT_FALSE(pump_until([] { return false; }, std::chrono::milliseconds(20)));
}

TEST(GuiEnvironment, AnExpectedCriticalDoesNotFailTheTest) {
  ExpectCritical expected("GTK_IS_LABEL");
  gtk_label_set_text(nullptr, "x");
  EXPECT_EQ(expected.seen(), 1);
}

TEST(GuiEnvironment, UnexpectedOrMissingCriticalsFailTheTest) {
  EXPECT_NONFATAL_FAILURE(gtk_label_set_text(nullptr, "x"), "unexpected critical from Gtk");
  EXPECT_NONFATAL_FAILURE({ ExpectCritical never("no such message"); },
                          "expected a critical containing \"no such message\"");
  // An expectation takes only criticals that match it.
  ExpectCritical expected("GTK_IS_BUTTON");
  EXPECT_NONFATAL_FAILURE(gtk_label_set_text(nullptr, "x"), "GTK_IS_LABEL");
  gtk_button_set_label(nullptr, "x");
}

// A display number nothing on this machine uses yet; the process id spreads concurrent runs.
std::string unused_display() {
  for (int step = 0; step < 500; ++step) {
    const int number = 300 + (static_cast<int>(::getpid()) + step) % 500;
    const std::string n = std::to_string(number);
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + n) &&
        !std::filesystem::exists("/tmp/.X" + n + "-lock")) {
      return ":" + n;
    }
  }
  return {};
}

// Reads `fd` until end of file or `deadline`; answers true when `until` turned up, and stops
// there when `until` is not empty.
bool read_until(int fd, std::string& text, std::string_view until,
                std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (!until.empty() && text.find(until) != std::string::npos) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait{fd, POLLIN, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return until.empty();
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// A program whose display comes up only after its first attempt to connect: the later attempts
// must give GTK a working default display, not a set-up that passed without one.
TEST(GuiEnvironment, ADisplayThatComesUpLateIsWaitedFor) {
  const std::string display = unused_display();
  ASSERT_FALSE(display.empty());
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  qor_core::GOwned<gchar*> environment(
      g_environ_setenv(g_get_environ(), "DISPLAY", display.c_str(), TRUE));
  std::vector<std::string> args{self, "--gtest_filter=GuiEnvironment.ShowsAWindowOnTheX11Backend"};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  GPid program = 0;
  int program_errors = -1;
  qor_core::GOwned<GError> error;
  ASSERT_TRUE(g_spawn_async_with_pipes(
      nullptr, argv.data(), environment.get(),
      static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_CHILD_INHERITS_STDOUT), nullptr,
      nullptr, &program, nullptr, nullptr, &program_errors, qor_core::out_param(error)))
      << error->message;

  // The server starts once the program has been refused.
  std::string errors;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  const bool refused = read_until(program_errors, errors, "trying again", deadline);
  GPid server = 0;
  if (refused) {
    std::vector<std::string> server_args{"Xvfb",       display,     "-screen", "0",
                                         "640x480x24", "-nolisten", "tcp",     "-noreset"};
    std::vector<char*> server_argv;
    for (std::string& arg : server_args) server_argv.push_back(arg.data());
    server_argv.push_back(nullptr);
    EXPECT_TRUE(g_spawn_async(
        nullptr, server_argv.data(), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                 G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, &server, qor_core::out_param(error)))
        << error->message;
  }
  // A program still running at the deadline is ended: the test fails rather than hangs.
  if (!read_until(program_errors, errors, "", deadline)) ::kill(program, SIGKILL);
  ::close(program_errors);
  int status = 0;
  ::waitpid(program, &status, 0);
  if (server > 0) {
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
  }
  EXPECT_TRUE(refused) << errors;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << ", errors:\n"
                                                             << errors;
}

}  // namespace
}  // namespace qor_testing::gui_environment_gui_test
