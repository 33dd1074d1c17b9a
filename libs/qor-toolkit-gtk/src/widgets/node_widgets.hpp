#pragma once
// Building the widgets of leaf nodes and applying the single-property updates of node widgets.
// Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/native_kind.hpp"

namespace qor_toolkit_gtk {

// The slider's step: the given one, or a thousandth of the range; at least 1e-9.
double slider_step(double minimum, double maximum, std::optional<double> step);

// The widget of a built-in leaf kind (0-12, 24); none for the other kinds.
std::optional<qor_core::GRef<GObject>> build_leaf_widget(qor_core::NativeKind native_kind,
                                                std::string_view kind, qor::AnyRef props,
                                                std::uint64_t node);

// Applies an update record to the widget of a node of a kind the backend updates itself, chosen
// by the record's type; a record of a type the kind does not take changes nothing. False, having
// done nothing, for the kinds a renderer updates. The cover lays its sheet over `main_content`.
bool update_native_widget(GtkWidget* widget, qor_core::NativeKind native, qor::AnyRef update,
                          const qor_core::GWeak<GObject>& main_content);

// The canvas "key-pressed" step: emits kind 24 for a named key and answers whether it did.
bool canvas_key_pressed(std::uint64_t node, guint keyval, GdkModifierType state);

}  // namespace qor_toolkit_gtk
