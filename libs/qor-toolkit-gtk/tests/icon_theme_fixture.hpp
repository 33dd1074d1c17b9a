#pragma once

// A test icon theme for the display, in a temporary folder.

#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "qor_core/gobject.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_toolkit_gtk {

// GTK reloads an icon theme on a worker thread after its search path changes, and that thread
// reads the environment: a test that changes the environment waits for the load first, since
// changing the environment while another thread reads it is undefined. Asking the theme
// anything takes its lock, which the loading thread holds until it is done.
inline void settle_icon_theme() {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
  (void)gtk_icon_theme_has_icon(theme, "qor-settle");
}

// Makes the display's icon theme one that holds only the named icons (none: every symbol lacks
// its theme icon), and gives the display its own theme back when it goes: a later test of the
// same process finds the icons it had.
class OnlyTheseIcons {
 public:
  explicit OnlyTheseIcons(std::initializer_list<const char*> icons = {})
      : search_path_(gtk_icon_theme_get_search_path(theme())),
        resource_path_(gtk_icon_theme_get_resource_path(theme())) {
    gchar* theme_name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-icon-theme-name", &theme_name, nullptr);
    theme_name_.reset(theme_name);
    const auto theme_dir = dir_.path() / "qor-test-icons";
    std::filesystem::create_directories(theme_dir / "scalable" / "actions");
    std::ofstream(theme_dir / "index.theme")
        << "[Icon Theme]\nName=qor-test-icons\nDirectories=scalable/actions\n\n"
           "[scalable/actions]\nSize=16\nMinSize=1\nMaxSize=512\nType=Scalable\n";
    for (const char* icon : icons) {
      std::ofstream(theme_dir / "scalable" / "actions" / (std::string(icon) + ".svg"))
          << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"/>";
    }
    const std::string path = dir_.path().string();
    const char* search_path[] = {path.c_str(), nullptr};
    const char* no_resources[] = {nullptr};
    gtk_icon_theme_set_search_path(theme(), search_path);
    gtk_icon_theme_set_resource_path(theme(), no_resources);
    // The display's own theme follows the settings' theme name.
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", "qor-test-icons", nullptr);
    settle_icon_theme();
  }
  ~OnlyTheseIcons() {
    gtk_icon_theme_set_search_path(theme(), search_path_.get());
    gtk_icon_theme_set_resource_path(theme(), resource_path_.get());
    g_object_set(gtk_settings_get_default(), "gtk-icon-theme-name", theme_name_.get(), nullptr);
    settle_icon_theme();
  }
  OnlyTheseIcons(const OnlyTheseIcons&) = delete;
  OnlyTheseIcons& operator=(const OnlyTheseIcons&) = delete;

 private:
  static GtkIconTheme* theme() { return gtk_icon_theme_get_for_display(gdk_display_get_default()); }

  qor_core::GOwned<gchar*> search_path_;
  qor_core::GOwned<gchar*> resource_path_;
  qor_core::GOwned<gchar> theme_name_;
  qor_testing::TempDir dir_;
};

}  // namespace qor_toolkit_gtk
