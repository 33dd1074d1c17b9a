#pragma once

// Per-widget CSS: a widget's background colour, corner radius and clipping, styled through a CSS
// class and a CSS provider of its own. Main thread.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "qor_core/color.hpp"

namespace qor_toolkit_gtk {

// "qor-surface-<the widget's address in decimal>": unique among live widgets.
std::string surface_class_name(GtkWidget* widget);

// ".<class> { <declarations> }" with the colour as "background-color: rgba(R,G,B,A);" (R, G, B
// times 255, rounded, clamped to unsigned 32 bits; A in shortest form) and a positive radius as
// "border-radius: <radius>px;".
std::string surface_css(std::string_view class_name,
                        const std::optional<qor_core::Rgba>& background, double radius);

// Replaces the widget's own CSS rule and gives the widget its surface class. The first rule with
// something to style goes to a provider of the widget's own on the default display, at
// application priority; later calls rewrite that provider, and a call that changes nothing loads
// nothing. A rule with nothing to style costs the display nothing until a rule there before is to
// be taken back. Clipping or a positive radius hides overflow (never set back to visible here).
// Unmounting the widget, or its finalization, takes the provider off the display.
void apply_css(GtkWidget* widget, const std::optional<qor_core::Rgba>& background, bool clip,
               double radius);

// Gives the widget its own foreground colour ("color: rgba(...)"), which symbolic icons take, in
// the same per-widget rule and provider as apply_css.
void apply_foreground_css(GtkWidget* widget, const qor_core::Rgba& color);

// Adds the rules to the default display for the rest of the process; nothing without a display.
void add_display_css(std::string_view css,
                     guint priority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

}  // namespace qor_toolkit_gtk
