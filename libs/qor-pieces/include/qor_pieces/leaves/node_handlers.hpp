#pragma once
// The node event handlers of the leaf pieces. Every one is registered with `add_node_handler`:
// it is bound to the reactive owner current at registration, runs inside that owner on its own
// copy of the event and does nothing once that owner is disposed (a recycled row, a swapped
// branch). Each handler acts on its own event kind and ignores every other.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

// Registers a handler on `node`; the registration flushes the tree work it queued.
using qor_core::add_node_handler;

// Registers `handler` for the events of one payload type `P` (kind 12 is `TreeEvent::Tapped`,
// 21 `TreeEvent::Resized`, ...); events of every other kind are ignored.
template <class P, class F>
requires std::is_invocable_v<F&, const P&>
void add_node_handler_for(qor_core::NodeId node, F handler) {
  add_node_handler(node, [handler = std::move(handler)](const qor_core::TreeEvent& event) mutable {
    if (const P* payload = std::get_if<P>(&event.payload)) handler(*payload);
  });
}

// An application's handler of an activated link: it gets the link's target text.
using LinkHandler = qor::SharedFn<void(const std::string&)>;
// A button's action.
using PressAction = qor::SharedFn<void()>;

// Opens a link target: "#" and a route name goes to `open_route` with the name ("#" alone opens
// the empty route); every other text, the empty one included, is opened whole by the system
// through the tree (or recorded while the conformance capture is on). Neither answer is looked
// at: both report their own failures.
void open_link_target(std::string_view target);

// Kind 13 (a link in the label activated): `on_link` with the target when given, else the target
// is opened.
void add_label_link_handler(qor_core::NodeId label, std::optional<LinkHandler> on_link);
// Kind 12 (a tap): opens `target`.
void add_tap_link_handler(qor_core::NodeId node, std::string target);
// Kind 0 (pressed): reads `enabled` now (a closure is called) and calls `action` when true.
void add_press_handler(qor_core::NodeId button, PressAction action, Source<bool> enabled);

// The text of `text` (a fixed text, or the text its closure returns now, read untracked) handed
// to the system clipboard; whether a clipboard tool took it is not checked.
void copy_row_text(const Source<std::string>& text);
// Kind 12 (a tap): copies the text as `copy_row_text` does.
void add_copy_handler(qor_core::NodeId node, Source<std::string> text);

}  // namespace qor_pieces
