#pragma once
// Window-level layouts: the centred sheet of a modal layer and the pages of a navigation split
// view.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>

#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/wrap_layouts.hpp"

namespace qor_core {

// Measures as the proposal; the first child (the scrim) covers the node, the second (the sheet)
// is centred with a margin, within minimum and maximum sizes.
class SheetLayout final : public Layout {
 public:
  explicit SheetLayout(bool large) noexcept : large(large) {}
  QOR_LAYOUT_OPERATIONS;
  const bool large;
};

// Where the sheet of a modal layer goes inside a layer of `layer` size.
Rect sheet_frame(Size layer, bool large) noexcept;

// Creates a modal layer as the last child of `parent`: a layer node laid out by a SheetLayout
// (`large` as given), holding a dimming scrim and the sheet; calls `content` with the sheet's
// node, then releases it. Answers the layer's node.
NodeId build_modal_layer(NodeId parent, bool large, qor::UniqueFunction<void(NodeId)> content);

template <class T>
using SharedCell = std::shared_ptr<qor::BorrowCell<T>>;

using ExplicitSizes = std::unordered_map<NodeId, Size, NodeIdHash>;

// The state a navigation split layout shares with the navigation piece that owns it.
struct NavLayoutState {
  SharedCell<ExplicitSizes> explicit_sizes;  // pages whose size is set from outside
  SharedCell<NavPresentation> mode;
  SharedCell<std::optional<NodeId>> sidebar;
  SharedCell<std::optional<NodeId>> inspector;
  SharedCell<bool> inspector_shown;
  double inspector_width = 300.0;
};

// Stacked, no sidebar, no inspector, inspector shown, 300 wide, around `explicit_sizes`.
NavLayoutState new_nav_layout_state(SharedCell<ExplicitSizes> explicit_sizes);

// Sizes the pages of a navigation split view, never mirrored: the native navigation container
// positions them. It measures as the proposal, 480 by 640 where none is proposed.
class NavSplitLayout : public Layout {
 public:
  static constexpr double kSidebarWidth = 240.0;
  static constexpr Size kUnproposedSize{480.0, 640.0};
  explicit NavSplitLayout(NavLayoutState state) noexcept : state(std::move(state)) {}
  QOR_LAYOUT_OPERATIONS;
  const NavLayoutState state;
};

}  // namespace qor_core
