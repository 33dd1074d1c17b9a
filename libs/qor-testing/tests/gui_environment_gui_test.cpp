#include "qor_testing/gui_environment.hpp"

#include <adwaita.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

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
