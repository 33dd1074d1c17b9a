#include "qor_testing/gui_environment.hpp"

#include <adwaita.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "qor_reactive/posting.hpp"

namespace qor_testing {
namespace {

TEST(GuiEnvironment, ShowsAWindowOnTheX11Backend) {
  EXPECT_STREQ(std::getenv("GDK_BACKEND"), "x11");
  EXPECT_STREQ(std::getenv("GSK_RENDERER"), "cairo");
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

}  // namespace
}  // namespace qor_testing
