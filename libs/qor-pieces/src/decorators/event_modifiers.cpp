/*
 * Adds taps, styling, element ids, context menus and accessibility to a piece. The factories at
 * the end store their values in a WrapFn; calling it with a piece yields a wrap object, whose
 * build builds that piece and then acts on its node. The wraps answer the enclosed piece's own
 * node, even the context menu, which puts a layout node around it. Values that can change are
 * followed by effects created during the build.
 */
#include "qor_pieces/decorators/event_modifiers.hpp"

#include <memory>
#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/decorators/accessibility_patches.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/menus/menu_panel.hpp"
#include "qor_pieces/structure/binding_effects.hpp"
#include "qor_pieces/structure/floating_panel.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// False becomes an explicit NotSelected, which is different from the unset state of a default
// record.
qor_core::SelectedState selected_state(bool selected) {
  return selected ? qor_core::SelectedState::Selected : qor_core::SelectedState::NotSelected;
}

using qor_core::AnyPiece;
using qor_core::NodeId;

// The stored value is moved into the wrap object, so the resulting WrapFn can be used for one
// piece only.
template <class Wrap, class Value>
WrapFn make_wrap(Value value) {
  return WrapFn([value = std::move(value)](AnyPiece enclosed) mutable -> AnyPiece {
    return std::make_unique<Wrap>(std::move(value), std::move(enclosed));
  });
}

// The owner of the menu opened last; each opening and the build's owner disposing it end it.
struct OpenedMenu {
  std::optional<qor_reactive::OwnerKey> owner;
  void dispose() {
    // The field is emptied before the owner is disposed, so a nested or repeated call finds
    // nothing left to end.
    std::optional<qor_reactive::OwnerKey> previous = std::exchange(owner, std::nullopt);
    if (previous) qor_reactive::dispose_owner(*previous);
  }
};

}  // namespace

// Follows the key: the effect encodes the declaration with the current key and sets the new id
// when the text changes. The declaration is captured by reference and must outlive the effect,
// while the signal handle is captured by value.
NodeModifier keyed_id_modifier(const qor_core::ElementIdDecl& decl,
                               qor_reactive::Signal<std::string> key) {
  return NodeModifier([&decl, key](NodeId node) {
    qor_reactive::Effect::sync(
        [&decl, key] { return qor_core::encode_element_key(decl, key.get()).text; },
        [node](const std::string& id) {
          qor_core::with_tree([&](qor_core::Tree& tree) {
            qor_core::TreeElementIds(tree).set_element_id(node, id);
          });
        });
  });
}

NodeId TapWrap::build(NodeId parent) && {
  const NodeId node = qor_core::build_any(std::move(enclosed_), parent);
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeHandlers(tree).enable_gestures(node, qor_core::GestureKind::Tap);
  });
  add_node_handler_for<qor_core::TreeEvent::Tapped>(
      node, [handler = std::move(handler_)](const qor_core::TreeEvent::Tapped& tap) mutable {
        if (handler) handler(tap.x, tap.y);
      });
  return node;
}

NodeId DestructiveWrap::build(NodeId parent) && {
  const NodeId node = qor_core::build_any(std::move(enclosed_), parent);
  (void)qor_core::apply_destructive_style(node, destructive_);
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { qor_core::TreeNodeProps(tree).mark_tweaked(node); });
  return node;
}

NodeId DynamicIdWrap::build(NodeId parent) && {
  const NodeId node = qor_core::build_any(std::move(enclosed_), parent);
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeElementIds(tree).set_element_id(node, std::move(id_));
  });
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { qor_core::TreeNodeProps(tree).mark_tweaked(node); });
  return node;
}

// Puts the content in a layout node that also hosts the drawn popover, and gives both menu forms
// the same producer. They therefore share one record of the opened menu, and opening through
// either ends the menu opened before.
NodeId ContextMenuWrap::build(NodeId parent) && {
  const NodeId wrap =
      qor_core::add_layout_node(parent, std::make_shared<const FirstChildLayout>(), {}, 0);
  const NodeId content = qor_core::build_any(std::move(enclosed_), wrap);

  auto opened = std::make_shared<OpenedMenu>();
  qor_reactive::on_cleanup([opened] { opened->dispose(); });
  // Remembered now because the producer runs later, on a request for a menu, when another owner
  // may be current.
  const qor_reactive::OwnerKey build_owner = qor_reactive::current_owner();
  // Each opening first ends the previous menu, then converts the new one in an owner of its own,
  // so the handler ids of a shown menu stay registered until the next opening.
  MenuProducer menu = qor::share_fn<std::vector<qor_core::MenuItem>(double, double)>(
      [opened, build_owner, builder = std::move(builder_)](double x, double y) {
        opened->dispose();
        // A request that arrives after the build's owner is gone gets an empty menu, and the
        // builder is not called.
        if (!qor_reactive::owner_alive(build_owner)) return std::vector<qor_core::MenuItem>();
        const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(build_owner);
        // Recorded before the conversion runs, so the next opening or the cleanup can dispose
        // whatever the conversion registers under this owner.
        opened->owner = owner;
        return qor_reactive::with_owner(
            owner, [&] { return convert_menu_entries_scoped((*builder)(x, y)); });
      });
  // A node with a native view gets the native menu, which asks with the pointer position; the
  // drawn popover serves the others.
  qor_core::with_tree([&](qor_core::Tree& tree) {
    const std::optional<qor_core::GRef<GObject>> view =
        qor_core::TreeStructure(tree).native_handle(content);
    // Covers both a missing handle and a null one; such content keeps only the popover.
    if (!view || !*view) return;
    qor_core::TreeHandlers(tree).context_menu_fn(content, menu);
  });
  MenuPopover::build(content, wrap, menu);
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { qor_core::TreeLayout(tree).copy_layout_flag(wrap, content); });
  // The content's node is answered, not the layout node around it, so wraps and modifiers applied
  // later act on the content.
  return content;
}

// Works in two passes: the first reads all the present values and applies them as one record, the
// second creates effects for the reactive sources only. Fixed values thus cost no effect.
NodeId AccessibilityWrap::build(NodeId parent) && {
  const NodeId node = qor_core::build_any(std::move(enclosed_), parent);
  qor_core::AccessibilityInfo info = spec_.info;
  using Field = std::optional<std::string> qor_core::AccessibilityInfo::*;
  using Patch = qor_core::AccessibilityInfo (*)(std::string);
  // Ties a text source to the record field it fills and to the function that makes a patch of that
  // field alone, so both passes can loop over the three texts.
  struct Text {
    TextSource* source;
    Field field;
    Patch patch;
  };
  const Text texts[] = {
      {&spec_.label, &qor_core::AccessibilityInfo::label, accessibility_label_patch},
      {&spec_.description, &qor_core::AccessibilityInfo::description,
       accessibility_description_patch},
      {&spec_.value_text, &qor_core::AccessibilityInfo::value_text, accessibility_value_text_patch},
  };
  for (const auto& [source, field, patch] : texts) {
    // A text without a source leaves what the given record already holds in that field.
    if (*source) info.*field = (*source)->read_untracked();
  }
  std::optional<bool> state;
  if (spec_.state) {
    state = spec_.state->read_untracked();
    info.selected = selected_state(*state);
  }
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeAccessibility(tree).set_accessibility(node, info);
  });

  if (spec_.state && spec_.state->is_reactive()) {
    // The state just applied is passed as the starting value, so the watch begins from what the
    // node already shows.
    watch_property(*spec_.state, state, [node](bool selected) {
      qor_core::set_node_selected_state(node, selected_state(selected));
    });
  }
  for (const auto& [source, field, patch] : texts) {
    if (!*source || !(*source)->is_reactive()) continue;
    // Starts from the text applied above, so an unchanged first answer needs no second update.
    // Later changes send a patch with this one text, leaving the other texts out of it.
    qor_reactive::Effect::sync_from(
        info.*field,
        [producer = *(*source)->producer()] { return std::optional<std::string>((*producer)()); },
        [node, patch = patch](const std::optional<std::string>& text) {
          qor_core::with_tree([&](qor_core::Tree& tree) {
            qor_core::TreeAccessibility(tree).set_accessibility(
                node, patch(text.value_or(std::string())));
          });
        });
  }
  return node;
}

// Adapts a handler without coordinates to the positional form. The null test is needed here
// because TapWrap's own test sees this closure, which is never empty.
WrapFn tap_wrap(TapHandler handler) {
  return tap_at_wrap([handler = std::move(handler)](double, double) mutable {
    if (handler) handler();
  });
}
WrapFn tap_at_wrap(TapAtHandler handler) { return make_wrap<TapWrap>(std::move(handler)); }
WrapFn destructive_wrap(bool destructive) { return make_wrap<DestructiveWrap>(destructive); }
WrapFn dynamic_id_wrap(std::string id) { return make_wrap<DynamicIdWrap>(std::move(id)); }
WrapFn context_menu_wrap(MenuBuilder builder) {
  return make_wrap<ContextMenuWrap>(std::move(builder));
}
WrapFn accessibility_wrap(AccessibilitySpec spec) {
  return make_wrap<AccessibilityWrap>(std::move(spec));
}

}  // namespace qor_pieces
