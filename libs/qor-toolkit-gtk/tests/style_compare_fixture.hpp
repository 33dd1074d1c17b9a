#pragma once

// Where each value of a widget's style came from (the style sheet and line of its rule), which
// GTK keeps only with its inspector on from the start (GTK_DEBUG=interactive): a test that reads
// it runs again in a program of its own started so. A widget that took a style made afresh shows
// the rules it was made from; one that kept the style before shows the rules of that one.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

inline bool style_sources_kept() {
  const char* debug = std::getenv("GTK_DEBUG");
  return debug != nullptr && std::string_view(debug).find("interactive") != std::string_view::npos;
}

// Runs the test under way again in a program of its own with the inspector on; fails unless it
// ran there and passed.
inline void expect_passes_with_style_sources() {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const char* argv[] = {"/proc/self/exe", filter.c_str(), nullptr};
  const qor_core::GOwned<gchar*> environment(
      g_environ_setenv(g_get_environ(), "GTK_DEBUG", "interactive", TRUE));
  qor_core::GOwned<gchar> out;
  qor_core::GOwned<gchar> err;
  qor_core::GOwned<GError> error;
  int status = 0;
  const bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), environment.get(),
                                G_SPAWN_DEFAULT, nullptr, nullptr, qor_core::out_param(out),
                                qor_core::out_param(err), &status, qor_core::out_param(error));
  ASSERT_TRUE(ran) << error->message;
  const std::string output = std::string(out ? out.get() : "") + (err ? err.get() : "");
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

// The widget's style, a line per value set by a rule, each with the rule's place
// ("margin-left: 3px; /* <data>:1:30-47 */").
inline std::string style_sources(GtkWidget* widget) {
  const qor_core::GOwned<gchar> text(gtk_style_context_to_string(
      gtk_widget_get_style_context(widget), GTK_STYLE_CONTEXT_PRINT_SHOW_STYLE));
  return text.get();
}

// A style sheet on the default display while it lives.
class DisplayCss {
 public:
  explicit DisplayCss(std::string_view css,
                      guint priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION) {
    gtk_css_provider_load_from_data(provider_.get(), css.data(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                               GTK_STYLE_PROVIDER(provider_.get()), priority);
  }
  ~DisplayCss() {
    gtk_style_context_remove_provider_for_display(gdk_display_get_default(),
                                                  GTK_STYLE_PROVIDER(provider_.get()));
  }
  DisplayCss(const DisplayCss&) = delete;
  DisplayCss& operator=(const DisplayCss&) = delete;

 private:
  qor_core::GRef<GtkCssProvider> provider_ =
      qor_core::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
};

}  // namespace qor_toolkit_gtk
