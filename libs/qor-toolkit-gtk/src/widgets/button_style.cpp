// Button style classes and tint rules.
#include "widgets/button_style.hpp"

#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "qor_core/gobject.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

// The prefix marks the classes this code owns: remove_tint_classes strips whatever starts with it,
// so a class added for another purpose must not begin this way.
constexpr std::string_view kTintPrefix = "qor-tint-";

int button_channel_byte(double v) {
  // NaN counts as 0 and has to be replaced before the clamp, because a NaN passes through
  // std::clamp unchanged and has no defined integer value.
  const double clamped = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0);
  // The cast drops the fraction: 0.5 gives 127.5 and so 127, or 7f in tint_hex.
  return static_cast<int>(std::clamp(clamped * 255.0, 0.0, 255.0));
}

void remove_tint_classes(GtkWidget* button) {
  // The matching names are copied out first and removed in a second pass, so the walk over the
  // array does not mix with changes to the button.
  std::vector<std::string> doomed;
  const qor_core::GOwned<gchar*> classes(gtk_widget_get_css_classes(button));
  for (char** c = classes.get(); *c != nullptr; ++c) {
    if (std::string_view(*c).starts_with(kTintPrefix)) doomed.emplace_back(*c);
  }
  for (const std::string& name : doomed) gtk_widget_remove_css_class(button, name.c_str());
}

// Once per thread and tint; nothing is recorded without a display, so a later call retries.
void install_tint_rule(const std::string& class_name, const qor_core::Rgba& tint) {
  {
    // The shared borrow ends with this block, before borrow_mut below asks for the same cell.
    auto installed = leaf_records().installed_css.borrow();
    if (installed->contains(class_name)) return;
  }
  add_display_css(tint_css(class_name, tint));
  leaf_records().installed_css.borrow_mut()->insert(class_name);
}

qor_core::Rgba scheme_color() {
  if (adw_style_manager_get_dark(adw_style_manager_get_default())) return {1, 1, 1, 1};
  return {26.0 / 255.0, 26.0 / 255.0, 26.0 / 255.0, 1};
}

}  // namespace

std::string tint_hex(const qor_core::Rgba& colour) {
  // Six digits and the terminating null need seven bytes. Alpha is left out, so tints that differ
  // only in alpha share a class name and a rule.
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", button_channel_byte(colour.red),
                button_channel_byte(colour.green), button_channel_byte(colour.blue));
  return text;
}

// The relative luminance of a colour, plus the 0.05 of the contrast-ratio formula. Channels are
// first held to 0..1, as the tint's CSS colour is.
double luminance_term(const qor_core::Rgba& colour) {
  // Undoes the sRGB transfer curve, which is a straight line near black and a power curve above
  // it.
  const auto linear = [](double channel) {
    const double c = std::clamp(std::isnan(channel) ? 0.0 : channel, 0.0, 1.0);
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so the result runs from 0.05 for black to 1.05 for white and is never
  // zero as a divisor.
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) +
         0.0722 * linear(colour.blue) + 0.05;
}

// Black text where it contrasts at least as much as white would: L / 0.05 against 1.05 / L.
qor_core::Rgba contrast_text_color(const qor_core::Rgba& tint) {
  // The two ratios meet at a term of about 0.229. Mid grey (0.5 each) has about 0.264 and gets
  // black text; pure blue has 0.122 and gets white.
  const double l = luminance_term(tint);
  return l / 0.05 >= 1.05 / l ? qor_core::Rgba{0, 0, 0, 1} : qor_core::Rgba{1, 1, 1, 1};
}

std::string tint_css(const std::string& class_name, const qor_core::Rgba& tint) {
  return "button." + class_name + " { background-image: image(#" + tint_hex(tint) + "); color: #" +
         tint_hex(contrast_text_color(tint)) + "; }";
}

void style_button(GtkWidget* button, const qor_core::ButtonStyle& style) {
  gtk_widget_remove_css_class(button, "suggested-action");
  gtk_widget_remove_css_class(button, "flat");
  remove_tint_classes(button);
  // The colour for styles that set none of their own, flat included; it reflects the light or dark
  // scheme at the time of this call.
  qor_core::Rgba content = scheme_color();
  switch (style.tag) {
    case 2:
      gtk_widget_add_css_class(button, "suggested-action");
      content = {1, 1, 1, 1};
      break;
    case 3: {
      // The name is derived from the colour, so buttons of equal tint share one installed rule.
      const std::string class_name = std::string(kTintPrefix) + tint_hex(style.tint);
      install_tint_rule(class_name, style.tint);
      gtk_widget_add_css_class(button, class_name.c_str());
      content = contrast_text_color(style.tint);
      break;
    }
    case 5:
      gtk_widget_add_css_class(button, "flat");
      break;
    default:
      break;
  }
  leaf_records().button_colors.insert(button, content);
  // Comes after the classes and the colour are updated, so the icon is rebuilt under the new
  // style. A button that never went through set_button_content has no entry and keeps its label as
  // it is.
  if (auto shown = leaf_records().button_contents.lookup(button)) {
    set_button_content(button, shown->label, shown->icon, shown->icon_only);
  }
}

void set_button_checked(GtkWidget* button, bool checked) {
  // Read before the flags change, as the unchecked branch needs the earlier state.
  const bool was = (gtk_widget_get_state_flags(button) & GTK_STATE_FLAG_CHECKED) != 0;
  if (checked) {
    // FALSE keeps the button's other state flags, such as hover or focus, in place.
    gtk_widget_set_state_flags(button, GTK_STATE_FLAG_CHECKED, FALSE);
    gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_PRESSED,
                                GTK_ACCESSIBLE_TRISTATE_TRUE, -1);
  } else {
    gtk_widget_unset_state_flags(button, GTK_STATE_FLAG_CHECKED);
    if (was) {
      gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_PRESSED,
                                  GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    }
  }
}

}  // namespace qor_toolkit_gtk
