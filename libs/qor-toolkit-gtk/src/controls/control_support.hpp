#pragma once
// What the six control renderers share: the props check of build, the class-and-type check of
// update, and measuring a widget's natural size with a floor. Main thread.

#include <gtk/gtk.h>

#include <optional>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor/panic.hpp"
#include "qor_core/geometry.hpp"

namespace qor_toolkit_gtk {

// The props a build needs; another type is a programming error:
// "qor renderer: props are not <type_name>".
template <class Props>
const Props& control_props_or_panic(qor::AnyRef props, std::string_view type_name) {
  const Props* found = props.get_if<Props>();
  if (found == nullptr) qor::panic("qor renderer: props are not {}", type_name);
  return *found;
}

// The widget's natural width and height for no particular other size.
qor_core::Size natural_widget_size(GtkWidget* widget);

// Natural size with floors; the width is the proposal's when `use_proposal` and it has one.
qor_core::Size floored_control_size(GtkWidget* widget, const qor_core::SizeProposal& proposal,
                                    double min_width, double min_height, bool use_proposal);

}  // namespace qor_toolkit_gtk
