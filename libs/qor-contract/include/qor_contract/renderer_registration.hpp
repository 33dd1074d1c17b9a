#pragma once

// How a component draws a piece kind that the backend does not build itself: one registration
// per kind, collected at start-up into the registry the backend keeps. Main thread.

#include <gtk/gtk.h>

#include <span>
#include <string_view>
#include <unordered_map>

#include "qor/any_box.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"

namespace qor_toolkit_gtk {
class GtkBackend;
}

namespace qor_contract {

using qor_toolkit_gtk::GtkBackend;

// A renderer serves exactly one props type: build panics "qor renderer: props are not <Type>"
// on another one, update ignores it.
struct RendererRegistration {
  std::string_view kind;  // static text, compared byte for byte with a node's kind
  // Creates the widget of a new node; the caller keeps it as the node's widget.
  qor_core::GRef<GtkWidget> (*build)(GtkBackend& backend, qor::AnyRef props, qor_core::NodeId node);
  // Applies a node's new props to its widget.
  void (*update)(GtkBackend& backend, GtkWidget* widget, qor::AnyRef props);
  // Optional: the widget's size for a proposal; without it the backend measures the widget.
  qor_core::Size (*measure)(GtkBackend& backend, GtkWidget* widget,
                            const qor_core::SizeProposal& proposal);
  // Optional: releases what the renderer keeps for a widget whose node goes away.
  void (*unmount)(GtkBackend& backend, GtkWidget* widget);
};

// One entry of the renderer registration table.
using RegistrationFn = RendererRegistration (*)();

// Kind name (the registration's own static text) to registration. Filled once, then read-only.
using RendererRegistry = std::unordered_map<std::string_view, RendererRegistration>;

// Start-up: registers the resource bundle named by QOR_GRESOURCE (a missing or unreadable one is
// ignored silently), then fills the registry from the renderer table in table order.
RendererRegistry build_renderer_registry();

// Fills a registry from `table` in order. A kind registered twice logs WARN, target "qor_spec",
// "duplicate renderer for piece kind <kind> — later registration wins", and the later one serves.
RendererRegistry build_renderer_registry(std::span<const RegistrationFn> table);

}  // namespace qor_contract
