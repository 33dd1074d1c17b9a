#pragma once
// Button looks: the style classes, the per-tint CSS rule and the content colour. Main thread.

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "qor_core/color.hpp"
#include "qor_core/props.hpp"

namespace qor_toolkit_gtk {

// Six lower-case hex digits, red first: each channel clamped to 0..1, times 255, truncated.
std::string tint_hex(const qor_core::Rgba& colour);

// Black on light tints, white on dark ones (by perceived brightness).
qor_core::Rgba contrast_text_color(const qor_core::Rgba& tint);

// The rule installed once per thread for a tint class.
std::string tint_css(const std::string& class_name, const qor_core::Rgba& tint);

// Replaces the button's style classes ("suggested-action", "flat", "qor-tint-…") and records its
// content colour.
void style_button(GtkWidget* button, const qor_core::ButtonStyle& style);

// Shows the label with the icon drawn in the button's content colour: the icon alone (the label
// as tooltip) when `icon_only`, else a box of icon and label; the plain label when the icon does
// not resolve. Records the content so a later restyle redraws the icon.
void set_button_content(GtkWidget* button, const std::string& label,
                        const std::optional<qor_core::ButtonIcon>& icon, bool icon_only);

// Sets GTK_STATE_FLAG_CHECKED and the accessible pressed state; pressed goes back to false only
// when the flag was set before.
void set_button_checked(GtkWidget* button, bool checked);

}  // namespace qor_toolkit_gtk
