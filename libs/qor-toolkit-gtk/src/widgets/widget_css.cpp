#include "widgets/widget_css.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "qor/num.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/gobject.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/style_refresh.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kRuleKey = "qor-widget-css-rule";

std::uint32_t css_channel_byte(double channel) {
  return qor::sat_cast<std::uint32_t>(std::round(channel * 255.0));
}

// The widget's provider, created, attached and recorded on first use; its first rule, loaded next,
// refreshes the windows' styles.
qor_core::GRef<GtkCssProvider> provider_of(GtkWidget* widget, const std::string& class_name) {
  const auto& providers = leaf_records().css_providers;
  if (auto existing = providers.lookup(widget)) return *existing;
  auto provider = qor_core::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  if (GdkDisplay* display = gdk_display_get_default()) {
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_widget_add_css_class(widget, class_name.c_str());
  providers.insert(widget, provider);
  return provider;
}

void free_rule(gpointer text) noexcept { delete static_cast<std::string*>(text); }

// Loads the rule unless the provider holds it already: a provider added to or reloaded on the
// display restyles every widget it shows, and GTK then compares each one's style with the one
// before at every later restyle of it.
void load_rule(const qor_core::GRef<GtkCssProvider>& provider, const std::string& css) {
  auto* loaded = static_cast<std::string*>(g_object_get_data(G_OBJECT(provider.get()), kRuleKey));
  if (loaded != nullptr && *loaded == css) return;
  gtk_css_provider_load_from_data(provider.get(), css.c_str(), static_cast<gssize>(css.size()));
  g_object_set_data_full(G_OBJECT(provider.get()), kRuleKey, new std::string(css), &free_rule);
  refresh_compared_styles_everywhere();
}

}  // namespace

std::string surface_class_name(GtkWidget* widget) {
  return fmt::format("qor-surface-{}", reinterpret_cast<std::uintptr_t>(widget));
}

std::string surface_css(std::string_view class_name,
                        const std::optional<qor_core::Rgba>& background, double radius) {
  std::string declarations;
  if (background) {
    declarations +=
        fmt::format("background-color: rgba({},{},{},{});", css_channel_byte(background->red),
                    css_channel_byte(background->green), css_channel_byte(background->blue),
                    qor::display_f64(background->alpha));
  }
  if (radius > 0) declarations += fmt::format("border-radius: {}px;", qor::display_f64(radius));
  return fmt::format(".{} {{ {} }}", class_name, declarations);
}

void apply_css(GtkWidget* widget, const std::optional<qor_core::Rgba>& background, bool clip,
               double radius) {
  // Nothing to style and no rule to take back: the widget needs no provider on the display.
  const bool styled = background.has_value() || radius > 0;
  if (styled || leaf_records().css_providers.contains(widget)) {
    const std::string class_name = surface_class_name(widget);
    load_rule(provider_of(widget, class_name), surface_css(class_name, background, radius));
  }
  if (clip || radius > 0) gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
}

void apply_foreground_css(GtkWidget* widget, const qor_core::Rgba& color) {
  const std::string class_name = surface_class_name(widget);
  const qor_core::GRef<GtkCssProvider> provider = provider_of(widget, class_name);
  load_rule(provider, fmt::format(".{} {{ color: rgba({},{},{},{}); }}", class_name,
                                  css_channel_byte(color.red), css_channel_byte(color.green),
                                  css_channel_byte(color.blue), qor::display_f64(color.alpha)));
}

void add_display_css(std::string_view css, guint priority) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  const auto provider = qor_core::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.data(), static_cast<gssize>(css.size()));
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()), priority);
  refresh_compared_styles_everywhere();
}

}  // namespace qor_toolkit_gtk
