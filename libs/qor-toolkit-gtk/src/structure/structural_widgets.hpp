#pragma once

// The widgets of the structural kinds: navigation containers (13), pages (14) and menus (15),
// lists (16), tree views (18), covers (19), inspectors and their panes (20, 21), splits and their
// panes (22, 23). Each branch builds the widget tree, connects the signals that report to the node
// and records what placement and the container operations read later. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/update_records.hpp"

namespace qor_toolkit_gtk {

// The widget of a structural kind; none for the other kinds and for the menu's foreign props
// (the caller shows its placeholder).
std::optional<qor_core::GRef<GObject>> build_structural_widget(qor_core::NativeKind native_kind,
                                                      std::string_view kind, qor::AnyRef props,
                                                      std::uint64_t node);

// A new selection or new content of a navigation menu; its other changes leave the widget as it is.
void apply_nav_menu_update(GtkWidget* menu, const qor_core::NavMenuUpdate& update);

// Drops what creation recorded for the widget.
void forget_structural_widget(GtkWidget* widget);

// Kinds 20 to 23 (split_panes.cpp).
// Both report the user's divider moves to `node` as kind 4.
GtkWidget* build_inspector(qor::AnyRef props, std::uint64_t node);
GtkWidget* build_split(qor::AnyRef props, std::uint64_t node);
// A new orientation or divider fraction; the divider moves at once when it was placed before.
// Nothing for a widget that is no split.
void update_split(GtkWidget* split, const qor_core::SplitUpdate& update);
// Shows or hides the panel; a shown panel gets its width back. Moves made here are not reported.
void update_inspector(GtkWidget* inspector, const qor_core::InspectorUpdate& update);
// A pane of a split or an inspector: a GtkFixed recorded with its node and role.
GtkWidget* build_pane(qor_core::PaneRole role, std::uint64_t node);

}  // namespace qor_toolkit_gtk
