// The theme set-up that runs on the application's "startup".
#include <adwaita.h>

#include "images/icons.hpp"
#include "images/picture_source.hpp"
#include "qor/env.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/dark_mode.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

// Priority of the application's own style sheets (GTK_STYLE_PROVIDER_PRIORITY_APPLICATION).
constexpr guint kApplicationPriority = 600;

bool animations_off() {
  const auto script = qor::env_text("QOR_SCRIPT");
  return (script && !script->empty()) || qor_core::reduce_motion();
}

void watch_appearance(GtkSettings* settings) {
  qor_core::connect(
      adw_style_manager_get_default(), "notify::dark", [](AdwStyleManager* manager, GParamSpec*) {
        qor_core::dark_mode_signal().set_if_changed(adw_style_manager_get_dark(manager) != FALSE);
        retint_theme_pictures();
        retint_theme_icons();
      });
  if (settings == nullptr) return;
  // The core reads the system setting through the backend when it next asks.
  qor_core::connect(settings, "notify::gtk-enable-animations", [](GtkSettings*, GParamSpec*) {});
}

}  // namespace

void theme_startup() {
  GtkSettings* settings = gtk_settings_get_default();
  if (settings != nullptr && animations_off()) {
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
  }
  watch_appearance(settings);
  const auto theme = qor::env_text("QOR_THEME");
  if (theme == "light") {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                       ADW_COLOR_SCHEME_FORCE_LIGHT);
  } else if (theme == "dark") {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                       ADW_COLOR_SCHEME_FORCE_DARK);
  }
  add_display_css(kApplicationCss, kApplicationPriority);
  if (qor_core::is_rtl()) gtk_widget_set_default_direction(GTK_TEXT_DIR_RTL);
}

}  // namespace qor_toolkit_gtk
