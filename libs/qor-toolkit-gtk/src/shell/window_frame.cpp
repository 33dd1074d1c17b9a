#include "shell/window_frame.hpp"

#include <adwaita.h>

#include <string>

#include "qor/thread_slot.hpp"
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
      std::string("image(alpha(currentColor,") + (high_contrast ? "0.5" : "0.15") + "))";
  return "window.solid-csd { box-shadow: none; padding: 1px; border: 4px solid "
         "@headerbar_bg_color; outline: 1px solid " +
         line.substr(6, line.size() - 7) + "; outline-offset: -1px; background-image: " + line +
         ", " + line + ", " + line + ", " + line +
         "; background-origin: padding-box; background-clip: padding-box; background-repeat: "
         "no-repeat; background-size: 100% 1px, 100% 1px, 1px calc(100% - 2px), 1px calc(100% - "
         "2px); "
         "background-position: top, bottom, left, right; }\n"
         "window.solid-csd:backdrop { border-color: @headerbar_backdrop_color; }\n";
}

struct FrameCss {
  qor_core::GRef<GtkCssProvider> provider;
  bool installed = false;
  bool enabled = false;
};

thread_local constinit qor::ThreadSlot<FrameCss> t_frame_css{"window frame css"};

void load_frame_css(GtkCssProvider* provider) {
  const bool high_contrast = adw_style_manager_get_high_contrast(adw_style_manager_get_default());
  const std::string css = frame_css(high_contrast != FALSE);
  gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
}

}  // namespace

void install_solid_frame_css_once() {
  FrameCss& state = t_frame_css.get();
  if (state.installed || gdk_display_get_default() == nullptr) return;
  state.installed = true;
  state.provider = qor_core::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  load_frame_css(state.provider.get());
  qor_core::connect(adw_style_manager_get_default(), "notify::high-contrast",
                    [](AdwStyleManager*, GParamSpec*) {
                      FrameCss* live = t_frame_css.peek();
                      if (live != nullptr && live->provider) load_frame_css(live->provider.get());
                    });
  set_solid_frame_css_enabled(true);
}

void set_solid_frame_css_enabled(bool enabled) {
  FrameCss& state = t_frame_css.get();
  GdkDisplay* display = gdk_display_get_default();
  if (!state.provider || display == nullptr || state.enabled == enabled) return;
  state.enabled = enabled;
  GtkStyleProvider* provider = GTK_STYLE_PROVIDER(state.provider.get());
  if (enabled) {
    gtk_style_context_add_provider_for_display(display, provider, kFramePriority);
  } else {
    gtk_style_context_remove_provider_for_display(display, provider);
  }
}

}  // namespace qor_toolkit_gtk
