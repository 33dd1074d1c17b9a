#include "widgets/style_refresh.hpp"

#include <cstdint>
#include <string_view>

#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kRefreshClass = "qor-style-refresh";
constexpr const char* kStepKey = "qor-style-refresh-step";
constexpr const char* kInstalledKey = "qor-style-refresh-css";
// The secondary caret shows only where text of both directions meets at the cursor.
constexpr std::string_view kRefreshCss =
    "window.qor-style-refresh { -gtk-secondary-caret-color: rgba(1,2,3,0.5); }";

enum class RefreshStep : std::uintptr_t { None = 0, Set = 1, TakeBack = 2 };

RefreshStep step_of(GtkWidget* window) {
  return static_cast<RefreshStep>(
      reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(window), kStepKey)));
}

void set_step(GtkWidget* window, RefreshStep step) {
  g_object_set_data(G_OBJECT(window), kStepKey,
                    reinterpret_cast<gpointer>(static_cast<std::uintptr_t>(step)));
}

// Installed once per display, before the first refresh on it.
void install_refresh_css(GdkDisplay* display) {
  if (display == nullptr || g_object_get_data(G_OBJECT(display), kInstalledKey) != nullptr) return;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kRefreshCss.data(),
                                  static_cast<gssize>(kRefreshCss.size()));
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_set_data_full(G_OBJECT(display), kInstalledKey, provider, g_object_unref);
}

// Runs as each of the window's next frames begins: the property set in the first, taken back in
// the second.
gboolean refresh_step(GtkWidget* window, GdkFrameClock*, gpointer) noexcept {
  gboolean keep = G_SOURCE_REMOVE;
  qor::ffi_guard([&] {
    if (step_of(window) == RefreshStep::Set) {
      gtk_widget_add_css_class(window, kRefreshClass);
      set_step(window, RefreshStep::TakeBack);
      keep = G_SOURCE_CONTINUE;
      return;
    }
    gtk_widget_remove_css_class(window, kRefreshClass);
    set_step(window, RefreshStep::None);
  });
  return keep;
}

}  // namespace

void refresh_compared_styles(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  if (gtk_widget_in_destruction(widget)) return;
  switch (step_of(widget)) {
    case RefreshStep::Set:
      return;  // its first frame is still to come
    case RefreshStep::TakeBack:
      // Set already: the style sheet changed since, so it is taken back a frame later.
      set_step(widget, RefreshStep::Set);
      gtk_widget_remove_css_class(widget, kRefreshClass);
      return;
    case RefreshStep::None:
      break;
  }
  install_refresh_css(gtk_widget_get_display(widget));
  set_step(widget, RefreshStep::Set);
  gtk_widget_add_tick_callback(widget, &refresh_step, nullptr, nullptr);
}

void refresh_compared_styles_everywhere() {
  GListModel* windows = gtk_window_get_toplevels();
  const guint count = g_list_model_get_n_items(windows);
  for (guint i = 0; i < count; ++i) {
    auto* window = static_cast<GtkWindow*>(g_list_model_get_item(windows, i));
    if (gtk_widget_get_mapped(GTK_WIDGET(window))) refresh_compared_styles(window);
    g_object_unref(window);
  }
}

}  // namespace qor_toolkit_gtk
