#pragma once
// The drag source and drop target records (qor_core/drag_and_drop.hpp) under the toolkit's names.

#include "qor_core/drag_and_drop.hpp"
#include "qor_toolkit_gtk/transfer_payload.hpp"

namespace qor_toolkit_gtk {

using qor_core::DragPayloadProvider;
using qor_core::DropAction;
using qor_core::DropEvent;
using qor_core::DropOffer;
using qor_core::DropTargetSpec;

}  // namespace qor_toolkit_gtk
