#pragma once
// Building the widgets of leaf nodes and applying their single-property updates. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {

// The slider's step: the given one, or a thousandth of the range; at least 1e-9.
double slider_step(double minimum, double maximum, std::optional<double> step);

// The widget of a built-in leaf kind (0-12, 24); none for the other kinds.
std::optional<qor_core::GRef<GObject>> build_leaf_widget(std::uint8_t native_kind,
                                                         std::string_view kind, qor::AnyRef props,
                                                         std::uint64_t node);

// Applies one update to a built-in leaf widget; answers false when the kind has no leaf branch.
bool update_leaf_widget(GtkWidget* widget, std::string_view kind, qor::AnyRef update);

// The canvas "key-pressed" step: emits kind 24 for a named key and answers whether it did.
bool canvas_key_pressed(std::uint64_t node, guint keyval, GdkModifierType state);

}  // namespace qor_toolkit_gtk
