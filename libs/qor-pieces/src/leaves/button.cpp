/*
 * Builds a native button from its sources and binds each of them to the node. The build reads the
 * sources untracked for the first props, then attaches followers that send one kind of update
 * each. With an icon, label and icon share one effect; without one, the label is bound alone.
 * Sources are moved out as their last user takes them, so the order of the calls in the build
 * matters.
 */
#include "qor_pieces/leaves/button.hpp"

#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/sources/bindings.hpp"
#include "qor_pieces/structure/binding_effects.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces {
namespace {

using qor_core::ButtonUpdate;
using qor_core::NodeId;

// Sends `make(value)` for each value of a reactive source that differs from the last one sent;
// the first run sends the value the source has right after the build.
template <class T, class Make>
void follow(const Source<T>& source, NodeId button, bool relayout, Make make) {
  bind_node_value(
      source, button,
      [make = std::move(make)](const T& value) { return ButtonUpdate{make(value)}; }, relayout);
}

// Compared as a whole, so a change of either part counts as new content.
struct Content {
  std::string label;
  ToolbarIcon icon;
  friend bool operator==(const Content&, const Content&) = default;
};

// The label and the icon followed together, from what the build showed.
void bind_label_and_icon(Source<std::string> label, Source<ToolbarIcon> icon, NodeId button,
                         bool icon_only, Content shown) {
  if (!label.is_reactive() && !icon.is_reactive()) return;
  qor_reactive::Effect::sync_from(
      std::move(shown),
      [label = std::move(label), icon = std::move(icon)] {
        // Both sources are read in one run, so a change of either sends the pair and the two
        // cannot be overwritten by separate updates.
        return Content{label.read(), icon.read()};
      },
      [button, icon_only](const Content& content) {
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).update_props(
              button, ButtonUpdate{ButtonUpdate::Content{content.label, content.icon, icon_only}},
              true);
        });
      });
}

}  // namespace

NodeId Button::build(NodeId parent) && {
  qor_core::ButtonProps props;
  props.title = label_.read_untracked();
  // A tint takes precedence over the plain style.
  props.style = tint_ ? tinted_style(tint_->read_untracked()) : style_;
  if (icon_) props.icon = icon_->read_untracked();
  props.enabled = enabled_.read_untracked();
  props.active = active_.read_untracked();
  props.icon_only = icon_only_;
  const NodeId node = qor_core::add_native_node(parent, "qor.button", props, {});

  follow(active_, node, false, [](bool on) { return ButtonUpdate::On{on}; });
  if (tint_) {
    follow(*tint_, node, false,
           [](const qor_core::Color& color) { return ButtonUpdate::Style{tinted_style(color)}; });
  }
  follow(enabled_, node, false, [](bool enabled) { return ButtonUpdate::Enabled{enabled}; });
  // Moves the enabled source away, so it has to come after the call that follows it.
  if (on_press_) add_press_handler(node, std::move(*on_press_), std::move(enabled_));
  if (icon_) {
    // The title and icon the node was created with become the baseline of the effect; they can be
    // moved because the props are not used again.
    bind_label_and_icon(std::move(label_), std::move(*icon_), node, icon_only_,
                        Content{std::move(props.title), std::move(props.icon)});
  } else {
    bind_button_label(std::move(label_), node);
  }
  return node;
}

}  // namespace qor_pieces
