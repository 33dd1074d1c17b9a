#pragma once

// What creation of the structural kinds records per widget: navigation pages (a cover is
// recorded by its placement, cover_placement.hpp). A per-thread record of its own, built only
// once a structural widget is made. Main thread.

#include <cstdint>
#include <memory>

#include "backend/backend_state.hpp"
#include "backend/widget_map.hpp"
#include "structure/page_container.hpp"

namespace qor_toolkit_gtk {

struct StructureState {
  WidgetMap<std::shared_ptr<NavPageRecord>> nav_pages{"qor-backend-nav-pages"};
};

// This thread's record, built on first use; panics as backend_state() does.
StructureState& structure_state();
// The record when it is live, else nullptr; never builds it.
StructureState* structure_state_if_live() noexcept;

}  // namespace qor_toolkit_gtk
