#pragma once
// The four renderer operations of each native control, as the renderer table lists them.
// Build panics on props of another type; update ignores a value of another type and a widget
// of another class or without its record. Main thread.

#include <gtk/gtk.h>

#include "qor/any_box.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"

namespace qor_toolkit_gtk {

class GtkBackend;

#define QOR_CONTROL_RENDERER(name)                                                               \
  qor_core::GRef<GtkWidget> name##_build(GtkBackend&, qor::AnyRef props, qor_core::NodeId node); \
  void name##_update(GtkBackend&, GtkWidget* widget, qor::AnyRef update);                        \
  void name##_unmount(GtkBackend&, GtkWidget* widget);

QOR_CONTROL_RENDERER(combobox)
QOR_CONTROL_RENDERER(colorpicker)
QOR_CONTROL_RENDERER(searchfield)
QOR_CONTROL_RENDERER(stepper)
QOR_CONTROL_RENDERER(datepicker)
QOR_CONTROL_RENDERER(timepicker)
#undef QOR_CONTROL_RENDERER

qor_core::Size combobox_measure(GtkBackend&, GtkWidget* widget,
                                const qor_core::SizeProposal& proposal);
qor_core::Size colorpicker_measure(GtkBackend&, GtkWidget* widget,
                                   const qor_core::SizeProposal& proposal);
qor_core::Size searchfield_measure(GtkBackend&, GtkWidget* widget,
                                   const qor_core::SizeProposal& proposal);
qor_core::Size stepper_measure(GtkBackend&, GtkWidget* widget,
                               const qor_core::SizeProposal& proposal);
// Date and time pickers share one measure.
qor_core::Size datetime_measure(GtkBackend&, GtkWidget* widget,
                                const qor_core::SizeProposal& proposal);

}  // namespace qor_toolkit_gtk
