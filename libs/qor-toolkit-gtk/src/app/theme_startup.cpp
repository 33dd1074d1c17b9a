// The theme set-up that runs on the application's "startup", and the text direction, which
// follows the language from then on.
//
// A language chosen after the start (stored in the preferences, picked in them, set by
// automation) changes the locale signal only; the direction and the names written from the
// catalog follow that signal here, so that no path that sets the locale can leave them behind.
#include <adwaita.h>

#include <string>
#include <utility>

#include "images/icons.hpp"
#include "images/picture_source.hpp"
#include "qor/env.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/dark_mode.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/language_follow.hpp"
#include "widgets/style_generation.hpp"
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
  follow_language();
}

namespace {

struct LanguageFollow {
  bool installed = false;
};

thread_local constinit qor::ThreadSlot<LanguageFollow> follow_slot{"language follow"};

// Every node measured and placed again: rows of lists, laid out apart from the pass, as well.
void lay_out_again() {
  qor_core::with_tree([](qor_core::Tree& tree) {
    qor_core::TreeLayout layout(tree);
    layout.invalidate_layout();
    layout.request_layout();
    layout.commit_layout();
  });
}

}  // namespace

void apply_language(std::string_view locale) {
  const bool rtl = qor_core::is_rtl_language(locale);
  const bool turned = rtl != qor_core::is_rtl();
  qor_core::set_layout_direction(rtl);
  // GTK passes the default on to every widget that has no direction of its own.
  gtk_widget_set_default_direction(rtl ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  if (turned && qor_core::tree_installed()) lay_out_again();
  relabel_in_current_language();
  // The language picks the fonts a text falls back on.
  style_changed();
}

void follow_language() {
  if (std::exchange(follow_slot.get().installed, true)) return;
  // The run set the direction it starts with (from the language asked for); GTK takes it on.
  gtk_widget_set_default_direction(qor_core::is_rtl() ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
  qor_reactive::with_owner(qor_reactive::root_owner(), [] {
    qor_reactive::Effect::watch([] { return qor_localization::locale_signal().get(); },
                                [](const std::string& locale) { apply_language(locale); });
  });
}

}  // namespace qor_toolkit_gtk
