#include "shell/window_frame.hpp"

#include <adwaita.h>

#include <string>

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Above libadwaita's style sheets (theme priority), below the application's and the user's.
constexpr guint kFramePriority = GTK_STYLE_PROVIDER_PRIORITY_THEME + 1;

// libadwaita's frame, from the edge in: a line of the text colour at 15 % (50 % in high
// contrast) over the header bar's colour, 3 px of the header bar's colour, and the same line over
// the window's background. Here the outer line is an outline, the header bar's colour a 4 px
// border, and the inner line four 1 px background layers along the padding.
std::string frame_css(bool high_contrast) {
  const std::string line =
      std::string("alpha(currentColor,") + (high_contrast ? "0.5" : "0.15") + ")";
  const std::string strip = "image(" + line + ")";
  std::string css = "window.solid-csd { box-shadow: none; padding: 1px; ";
  css += "border: 4px solid @headerbar_bg_color; ";
  css += "outline: 1px solid " + line + "; outline-offset: -1px; ";
  css += "background-image: " + strip + ", " + strip + ", " + strip + ", " + strip + "; ";
  css += "background-origin: padding-box; background-clip: padding-box; ";
  css += "background-repeat: no-repeat; ";
  css += "background-size: 100% 1px, 100% 1px, 1px calc(100% - 2px), 1px calc(100% - 2px); ";
  css += "background-position: top, bottom, left, right; }\n";
  css += "window.solid-csd:backdrop { border-color: @headerbar_backdrop_color; }\n";
  return css;
}

// The style sheet lives with its display, so it is found again whatever happened to this
// thread's records since.
constexpr const char* kProviderKey = "qor-solid-frame-css";
constexpr const char* kEnabledKey = "qor-solid-frame-css-enabled";

GtkCssProvider* provider_of(GdkDisplay* display) {
  return static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(display), kProviderKey));
}

void load_frame_css(GtkCssProvider* provider) {
  const bool high_contrast = adw_style_manager_get_high_contrast(adw_style_manager_get_default());
  const std::string css = frame_css(high_contrast != FALSE);
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
}

}  // namespace

void install_solid_frame_css_once() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || provider_of(display) != nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  g_object_set_data_full(G_OBJECT(display), kProviderKey, provider, &g_object_unref);
  load_frame_css(provider);
  qor_core::connect(adw_style_manager_get_default(), "notify::high-contrast",
                    [](AdwStyleManager*, GParamSpec*) {
                      GdkDisplay* shown = gdk_display_get_default();
                      GtkCssProvider* live = shown != nullptr ? provider_of(shown) : nullptr;
                      if (live != nullptr) load_frame_css(live);
                    });
  set_solid_frame_css_enabled(true);
}

void set_solid_frame_css_enabled(bool enabled) {
  GdkDisplay* display = gdk_display_get_default();
  GtkCssProvider* provider = display != nullptr ? provider_of(display) : nullptr;
  if (provider == nullptr) return;
  const bool was = g_object_get_data(G_OBJECT(display), kEnabledKey) != nullptr;
  if (was == enabled) return;
  g_object_set_data(G_OBJECT(display), kEnabledKey, enabled ? GINT_TO_POINTER(1) : nullptr);
  if (enabled) {
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                               kFramePriority);
  } else {
    gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider));
  }
}

}  // namespace qor_toolkit_gtk
