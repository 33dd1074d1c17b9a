// Plain GTK still holds a window asked for a width below its least width at that least width,
// writes it back as the window's default width, and stays there once the content needs less
// (WindowNarrowing).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>

#include "gtk_behaviour_fixture.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_window_gui_test {
namespace {

using GtkBehaviourWindow = PlainGtkTest;

int default_width(GtkWidget* window) {
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(GTK_WINDOW(window), &width, &height);
  return width;
}

int least_width(GtkWidget* widget) {
  int least = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_HORIZONTAL, -1, &least, nullptr, nullptr, nullptr);
  return least;
}

TEST_F(GtkBehaviourWindow, AWidthBelowTheLeastWidthIsHeldThereAndWrittenBack) {
  if (fixed_here(GtkCorrection::WindowNarrowing)) GTEST_SKIP() << "not needed on this GTK";
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(content, 500, 100);
  GtkWidget* window = show_in_window(content, 800, 300);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(window) == 800; }));

  gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(window) != 800; }));
  const std::string no_longer = no_longer_message(
      "WindowNarrowing",
      "holds a width asked for below the window's least width there, written back as its "
      "default width");
  EXPECT_EQ(gtk_widget_get_width(window), 500) << no_longer;
  EXPECT_EQ(default_width(window), 500) << no_longer;

  gtk_widget_set_size_request(content, 200, 100);
  ASSERT_TRUE(qor_testing::pump_until([&] { return least_width(window) == 200; }));
  ASSERT_TRUE(wait_for_frames(window, 4));
  EXPECT_EQ(gtk_widget_get_width(window), 500) << no_longer_message(
      "WindowNarrowing", "keeps the window at the width it held once its content needs less");
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_window_gui_test
