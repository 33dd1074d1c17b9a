#pragma once
// The only ways pieces create element-tree nodes, and the per-thread registry of named piece
// operations that automation invokes on a node. Main thread only.
//
// Each creation makes one node under the current reactive owner, lets the tree work queued
// meanwhile run, then appends the node as the parent's last child and returns it; creation and
// appending are two separate tree uses. Each panics like with_tree when the tree is in use on
// this thread or none is installed.

#include <cstdint>
#include <string>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

// The props of a layout node: no text, value or widget.
struct NoProps {
  friend bool operator==(const NoProps&, const NoProps&) = default;
};

// A "qor.layout" node with the caller's layout and no widget.
NodeId add_layout_node(NodeId parent, SharedLayout layout, const LayoutHints& hints,
                       std::uint8_t boundary);
// A native leaf of `kind` (a static text), measured by its own widget.
NodeId add_native_node(NodeId parent, std::string_view kind, qor::AnyRef props,
                       const LayoutHints& hints);
// A native node of `kind` (a static text) with the caller's layout.
NodeId add_container_node(NodeId parent, std::string_view kind, qor::AnyRef props,
                          SharedLayout layout, const LayoutHints& hints, std::uint8_t boundary);

// A named operation of one node kind. It answers, now or later, by calling the reply once.
using PieceReply = qor::UniqueFunction<void(qor::Expected<std::string>)>;
using PieceOp = qor::SharedFn<void(NodeId, std::string_view payload, PieceReply reply)>;

// Registers `op` for (kind, name), replacing an earlier entry; both are static texts.
void register_piece_op(std::string_view kind, std::string_view name, PieceOp op);
PieceOp lookup_piece_op(std::string_view kind, std::string_view name);
// Calls the operation registered for the node's kind and answers true. A stale node or an
// unregistered operation answers false and drops `reply` uncalled.
bool invoke_piece_op(NodeId node, std::string_view name, std::string_view payload,
                     PieceReply reply);

}  // namespace qor_core
