#pragma once
// The whole element tree: the tree itself and every subject of its host operations. A caller
// that uses one subject includes that subject's header alone.

#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_menus.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_platform.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_core/tree_windows.hpp"
