/*
 * Connects node events to what they trigger: opening links, running a button's action and copying
 * text. Each add function registers a handler for one event type and moves what it needs into that
 * handler, so the data lives as long as the handler does.
 */
#include "qor_pieces/leaves/node_handlers.hpp"

#include <utility>

#include "qor_core/routes.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_platform_linux/clipboard.hpp"

namespace qor_pieces {

using qor_core::NodeId;
using qor_core::TreeEvent;

void open_link_target(std::string_view target) {
  // A target such as "#settings" opens the route "settings" inside the app; others, the empty one
  // included, go out as a URI.
  if (!target.empty() && target.front() == '#') {
    qor_core::open_route(target.substr(1));
    return;
  }
  (void)qor_core::open_uri(target);
}

void add_label_link_handler(NodeId label, std::optional<LinkHandler> on_link) {
  add_node_handler_for<TreeEvent::LinkActivated>(
      label, [on_link = std::move(on_link)](const TreeEvent::LinkActivated& link) {
        // Either an absent or an empty handler falls through to the default opening.
        if (on_link && *on_link) {
          (**on_link)(link.target);
          return;
        }
        open_link_target(link.target);
      });
}

void add_tap_link_handler(NodeId node, std::string target) {
  add_node_handler_for<TreeEvent::Tapped>(
      node, [target = std::move(target)](const TreeEvent::Tapped&) { open_link_target(target); });
}

void add_press_handler(NodeId button, PressAction action, Source<bool> enabled) {
  add_node_handler_for<TreeEvent::Clicked>(
      button,
      [action = std::move(action), enabled = std::move(enabled)](const TreeEvent::Clicked&) {
        // Enabled is read at the click, so a button disabled after the build ignores it.
        if (enabled.read() && action) (*action)();
      });
}

void copy_row_text(const Source<std::string>& text) {
  (void)qor_platform_linux::copy_text_to_clipboard(text.read_untracked());
}

void add_copy_handler(NodeId node, Source<std::string> text) {
  add_node_handler_for<TreeEvent::Tapped>(
      node, [text = std::move(text)](const TreeEvent::Tapped&) { copy_row_text(text); });
}

}  // namespace qor_pieces
