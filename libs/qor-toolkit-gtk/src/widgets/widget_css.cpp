#include "widgets/widget_css.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>

#include "corrections/style_refresh.hpp"
#include "qor/num.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/gobject.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/style_generation.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kRuleKey = "qor-widget-css-rule";

std::uint32_t css_channel_byte(double channel) {
  return qor::sat_cast<std::uint32_t>(std::round(channel * 255.0));
}

// Whether a rule gives the widget anything: a rule that gives nothing needs no provider.
enum class RuleStyles : std::uint8_t { Nothing, Something };

void free_rule(gpointer text) noexcept { delete static_cast<std::string*>(text); }

const std::string* rule_of(GtkWidget* widget) {
  return static_cast<const std::string*>(g_object_get_data(G_OBJECT(widget), kRuleKey));
}

// Gives the widget its surface class and `css` as its own rule, kept with the widget. A provider
// added to or reloaded on the display restyles every widget it shows, and GTK then compares each
// one's style with the one before at every later restyle of it, so the rule goes to the display
// only when it changed, and an empty one only to take back a rule there before: a widget that
// never styled anything has no provider there.
void set_rule(GtkWidget* widget, const std::string& class_name, const std::string& css,
              RuleStyles styles) {
  gtk_widget_add_css_class(widget, class_name.c_str());
  const auto& providers = leaf_records().css_providers;
  std::optional<qor_core::GRef<GtkCssProvider>> provider = providers.lookup(widget);
  const std::string* recorded = rule_of(widget);
  const bool changed = recorded == nullptr || *recorded != css;
  if (changed) g_object_set_data_full(G_OBJECT(widget), kRuleKey, new std::string(css), &free_rule);
  if (provider ? !changed : styles == RuleStyles::Nothing) return;
  if (!provider) {
    provider = qor_core::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    if (GdkDisplay* display = gdk_display_get_default()) {
      gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider->get()),
                                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    providers.insert(widget, *provider);
  }
  gtk_css_provider_load_from_data(provider->get(), css.c_str(), static_cast<gssize>(css.size()));
  refresh_compared_styles_everywhere();
  style_changed();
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
  const std::string class_name = surface_class_name(widget);
  set_rule(widget, class_name, surface_css(class_name, background, radius),
           background || radius > 0 ? RuleStyles::Something : RuleStyles::Nothing);
  if (clip || radius > 0) gtk_widget_set_overflow(widget, GTK_OVERFLOW_HIDDEN);
}

void apply_foreground_css(GtkWidget* widget, const qor_core::Rgba& color) {
  const std::string class_name = surface_class_name(widget);
  set_rule(widget, class_name,
           fmt::format(".{} {{ color: rgba({},{},{},{}); }}", class_name,
                       css_channel_byte(color.red), css_channel_byte(color.green),
                       css_channel_byte(color.blue), qor::display_f64(color.alpha)),
           RuleStyles::Something);
}

void add_display_css(std::string_view css, guint priority) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  const auto provider = qor_core::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css.data(), static_cast<gssize>(css.size()));
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()), priority);
  refresh_compared_styles_everywhere();
  style_changed();
}

}  // namespace qor_toolkit_gtk
