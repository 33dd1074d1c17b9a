#pragma once
// The identity and event modifiers: a keyed element id that follows a key signal (an inner node
// modifier), and the wraps that act on the node the enclosed piece builds: a tap handler, the
// destructive style, an element id set at run time, a context menu built on demand and an
// accessibility record. Each wrap builds the enclosed piece under the parent it is given and
// answers that piece's node; only the context menu makes a node of its own (which it does not
// answer). Handlers and effects belong to the reactive owner current during the build.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/accessibility.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decoration_fns.hpp"
#include "qor_pieces/menus/menu_entry.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

using TapHandler = qor::UniqueFunction<void()>;
// Given where the tap landed in the node's widget (x, y).
using TapAtHandler = qor::UniqueFunction<void(double, double)>;
// Given the pointer position, the entries of the menu to show there.
using MenuBuilder = qor::SharedFn<std::vector<MenuEntry>(double, double)>;

struct AccessibilitySpec {
  std::optional<Source<bool>> state;  // the selected state
  qor_core::AccessibilityInfo info;   // the static part, merged as it is
  TextSource label;
  TextSource description;
  TextSource value_text;
};

// The id `decl.id` + ":" + the key, percent-encoded, set on the node whenever the key changes
// (an unchanged id is not set again).
NodeModifier keyed_id_modifier(const qor_core::ElementIdDecl& decl,
                               qor_reactive::Signal<std::string> key);

// Calls the handler once per tap (a press released on the node) with the tap's position.
class TapWrap final : public qor_core::PieceBase {
 public:
  TapWrap(TapAtHandler handler, qor_core::AnyPiece enclosed)
      : handler_(std::move(handler)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  TapAtHandler handler_;
  qor_core::AnyPiece enclosed_;
};

// Adds "destructive-action" to the node's widget when set; marks the node tweaked either way.
class DestructiveWrap final : public qor_core::PieceBase {
 public:
  DestructiveWrap(bool destructive, qor_core::AnyPiece enclosed)
      : destructive_(destructive), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  bool destructive_;
  qor_core::AnyPiece enclosed_;
};

// An element id computed at run time; the node is marked tweaked.
class DynamicIdWrap final : public qor_core::PieceBase {
 public:
  DynamicIdWrap(std::string id, qor_core::AnyPiece enclosed)
      : id_(std::move(id)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  std::string id_;
  qor_core::AnyPiece enclosed_;
};

// A context menu built on demand. The native menu asks for it when the node has a native view;
// other nodes get the drawn popover on a context-menu request. Each opening disposes what the
// previous one made, so a shown menu's handlers stay registered until the next opening.
class ContextMenuWrap final : public qor_core::PieceBase {
 public:
  ContextMenuWrap(MenuBuilder builder, qor_core::AnyPiece enclosed)
      : builder_(std::move(builder)), enclosed_(std::move(enclosed)) {}
  // Answers the enclosed piece's node, not the wrap's own.
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  MenuBuilder builder_;
  qor_core::AnyPiece enclosed_;
};

class AccessibilityWrap final : public qor_core::PieceBase {
 public:
  AccessibilityWrap(AccessibilitySpec spec, qor_core::AnyPiece enclosed)
      : spec_(std::move(spec)), enclosed_(std::move(enclosed)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && override;

 private:
  AccessibilitySpec spec_;
  qor_core::AnyPiece enclosed_;
};

WrapFn tap_wrap(TapHandler handler);
WrapFn tap_at_wrap(TapAtHandler handler);
WrapFn destructive_wrap(bool destructive);
WrapFn dynamic_id_wrap(std::string id);
WrapFn context_menu_wrap(MenuBuilder builder);
WrapFn accessibility_wrap(AccessibilitySpec spec);

}  // namespace qor_pieces
