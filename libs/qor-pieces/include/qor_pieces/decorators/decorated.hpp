#pragma once
// Decorated pieces. `Decorated<P>` holds a piece and three ordered lists of boxed one-shot
// functions: wraps (each encloses the piece in a further wrap piece), inner modifiers (run on the
// node the piece itself builds) and outer modifiers (run on the outermost node, the one handed
// back to the parent). Modifier methods only record; nothing reaches the tree before the build.
//
// Build order: the piece, the inner list and one holder of a `NodeSlot` move into a boxed
// `DecoratedCore`; every wrap is called on the current piece in the order added (so the first
// wrap added lies innermost); the result is built under the parent; when at least one wrap was
// added and the core was built, the decorated piece's node is linked to the outermost node, so
// events raised on it reach handlers on the wraps; then the outer modifiers run. The inner
// modifiers run as soon as the decorated piece's node exists, before the slot is filled.
//
// A piece type gains the modifier methods by deriving from `Decoratable<Self>`; each makes a
// `Decorated` of the piece. A `Decorated` is never made of another `Decorated`: its own methods
// append to its lists.

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor_core/element_ids.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decoration_fns.hpp"
#include "qor_pieces/decorators/event_modifiers.hpp"
#include "qor_pieces/decorators/layout_wraps.hpp"
#include "qor_pieces/decorators/node_slot.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"
#include "qor_pieces/decorators/row_binding.hpp"
#include "qor_pieces/decorators/wrap_values.hpp"

namespace qor_pieces {

template <class P>
class Decorated;

namespace detail {

template <class T>
inline constexpr bool kIsDecorated = false;
template <class P>
inline constexpr bool kIsDecorated<Decorated<P>> = true;

// Calls the wraps on `core`, builds the result under `parent`, links and runs `outer`.
qor_core::NodeId build_decorated(qor_core::AnyPiece core, std::vector<WrapFn> wraps,
                                 std::vector<NodeModifier> outer, NodeSlot slot,
                                 qor_core::NodeId parent);
// Runs `inner` on the decorated piece's node, then fills the slot.
void finish_core(qor_core::NodeId node, std::vector<NodeModifier> inner, NodeSlot slot);

}  // namespace detail

// Sets the element id on the node it is given (the declaration link is not passed on).
NodeModifier element_id_modifier(qor_core::ElementId id);

// The piece the wraps enclose: the decorated piece with its inner modifiers. Released unbuilt,
// it releases both uncalled and leaves the slot empty.
template <class P>
class DecoratedCore final : public qor_core::PieceBase {
 public:
  DecoratedCore(P piece, std::vector<NodeModifier> inner, NodeSlot slot)
      : piece_(std::move(piece)), inner_(std::move(inner)), slot_(std::move(slot)) {}

  qor_core::NodeId build(qor_core::NodeId parent) && override {
    const qor_core::NodeId node = qor_core::build_piece(std::move(piece_), parent);
    detail::finish_core(node, std::move(inner_), std::move(slot_));
    return node;
  }

 private:
  P piece_;
  std::vector<NodeModifier> inner_;
  NodeSlot slot_;
};

template <class P>
class Decorated {
  static_assert(!detail::kIsDecorated<P>, "a Decorated is never made of another Decorated");

 public:
  explicit Decorated(P piece) : piece_(std::move(piece)) {}
  Decorated(Decorated&&) noexcept = default;
  Decorated& operator=(Decorated&&) noexcept = default;

  Decorated push_wrap(WrapFn wrap) && {
    wraps_.push_back(std::move(wrap));
    return std::move(*this);
  }
  Decorated push_inner(NodeModifier modifier) && {
    inner_.push_back(std::move(modifier));
    return std::move(*this);
  }
  Decorated push_outer(NodeModifier modifier) && {
    outer_.push_back(std::move(modifier));
    return std::move(*this);
  }

  // Layout wraps.
  Decorated fill(bool width, bool height) && {
    return std::move(*this).push_wrap(fill_wrap(width, height));
  }
  Decorated frame(FrameSpec spec) && { return std::move(*this).push_wrap(frame_wrap(spec)); }
  Decorated padding(EdgeInsets insets) && {
    return std::move(*this).push_wrap(padding_wrap(insets));
  }
  Decorated padding(double all) && { return std::move(*this).padding(EdgeInsets::all(all)); }
  Decorated padding(Spacing step) && {
    return std::move(*this).padding(EdgeInsets::all(spacing_length(step)));
  }
  Decorated max_width(double width) && { return std::move(*this).push_wrap(max_width_wrap(width)); }
  Decorated min_width(double width) && { return std::move(*this).push_wrap(min_width_wrap(width)); }
  Decorated corner_radius(double radius) && {
    return std::move(*this).push_wrap(corner_radius_wrap(radius));
  }
  Decorated background(ColorSource color) && {
    return std::move(*this).push_wrap(background_wrap(std::move(color)));
  }
  Decorated opacity(OpacitySource opacity) && {
    return std::move(*this).push_wrap(opacity_wrap(std::move(opacity)));
  }
  template <qor_core::Piece O>
  Decorated overlay(O overlay, Alignment alignment) && {
    return std::move(*this).push_wrap(
        overlay_wrap(qor_core::box_piece(std::move(overlay)), alignment));
  }
  Decorated overlay(qor_core::AnyPiece overlay, Alignment alignment) && {
    return std::move(*this).push_wrap(overlay_wrap(std::move(overlay), alignment));
  }

  // The element id of the decorated piece's own node, never a wrap's.
  Decorated id(qor_core::ElementId id) && {
    return std::move(*this).push_inner(element_id_modifier(std::move(id)));
  }
  Decorated id(const qor_core::ElementIdDecl& decl) && {
    return std::move(*this).id(qor_core::ElementId{std::string(decl.id), &decl});
  }
  // The keyed id of `decl` and the key, following the key signal.
  Decorated keyed_id(const qor_core::ElementIdDecl& decl,
                     qor_reactive::Signal<std::string> key) && {
    return std::move(*this).push_inner(keyed_id_modifier(decl, key));
  }

  // Identity and event wraps.
  Decorated on_tap(TapHandler handler) && {
    return std::move(*this).push_wrap(tap_wrap(std::move(handler)));
  }
  Decorated on_tap_at(TapAtHandler handler) && {
    return std::move(*this).push_wrap(tap_at_wrap(std::move(handler)));
  }
  Decorated destructive(bool destructive) && {
    return std::move(*this).push_wrap(destructive_wrap(destructive));
  }
  Decorated dynamic_id(std::string id) && {
    return std::move(*this).push_wrap(dynamic_id_wrap(std::move(id)));
  }
  Decorated context_menu(MenuBuilder builder) && {
    return std::move(*this).push_wrap(context_menu_wrap(std::move(builder)));
  }
  Decorated accessibility(AccessibilitySpec spec) && {
    return std::move(*this).push_wrap(accessibility_wrap(std::move(spec)));
  }
  Decorated row_binding(RowBinding binding) && {
    return std::move(*this).push_wrap(row_binding_wrap(std::move(binding)));
  }

  // Page and toolbar wraps.
  Decorated page(PageOptions options) && {
    return std::move(*this).push_wrap(page_wrap(std::move(options)));
  }
  Decorated toolbar(ToolbarItem item) && {
    return std::move(*this).push_wrap(toolbar_wrap(std::move(item)));
  }

  // Builds the whole decorated piece under `parent` and answers the outermost node.
  qor_core::NodeId build(qor_core::NodeId parent) && {
    NodeSlot slot;
    qor_core::AnyPiece core =
        std::make_unique<DecoratedCore<P>>(std::move(piece_), std::move(inner_), slot);
    return detail::build_decorated(std::move(core), std::move(wraps_), std::move(outer_),
                                   std::move(slot), parent);
  }

  // The record boxed; building the box runs `build`.
  qor_core::AnyPiece into_any() && { return qor_core::box_piece(std::move(*this)); }

 private:
  P piece_;
  std::vector<WrapFn> wraps_;
  std::vector<NodeModifier> inner_;
  std::vector<NodeModifier> outer_;
};

// Decorates any piece, boxed pieces included (a decorated box builds inside the new decoration).
template <class P>
requires(!detail::kIsDecorated<P>) Decorated<P> decorate(P piece) {
  return Decorated<P>(std::move(piece));
}

// The modifier methods on a plain piece: each makes a `Decorated` of it first.
template <class Self>
class Decoratable {
 public:
  Decorated<Self> decorated() && { return Decorated<Self>(std::move(self())); }
  Decorated<Self> push_wrap(WrapFn wrap) && {
    return std::move(*this).decorated().push_wrap(std::move(wrap));
  }
  Decorated<Self> push_inner(NodeModifier modifier) && {
    return std::move(*this).decorated().push_inner(std::move(modifier));
  }
  Decorated<Self> push_outer(NodeModifier modifier) && {
    return std::move(*this).decorated().push_outer(std::move(modifier));
  }
  Decorated<Self> fill(bool width, bool height) && {
    return std::move(*this).decorated().fill(width, height);
  }
  Decorated<Self> frame(FrameSpec spec) && { return std::move(*this).decorated().frame(spec); }
  Decorated<Self> padding(EdgeInsets insets) && {
    return std::move(*this).decorated().padding(insets);
  }
  Decorated<Self> padding(double all) && { return std::move(*this).decorated().padding(all); }
  Decorated<Self> padding(Spacing step) && { return std::move(*this).decorated().padding(step); }
  Decorated<Self> max_width(double width) && {
    return std::move(*this).decorated().max_width(width);
  }
  Decorated<Self> min_width(double width) && {
    return std::move(*this).decorated().min_width(width);
  }
  Decorated<Self> corner_radius(double radius) && {
    return std::move(*this).decorated().corner_radius(radius);
  }
  Decorated<Self> background(ColorSource color) && {
    return std::move(*this).decorated().background(std::move(color));
  }
  Decorated<Self> opacity(OpacitySource opacity) && {
    return std::move(*this).decorated().opacity(std::move(opacity));
  }
  template <class O>
  Decorated<Self> overlay(O overlay, Alignment alignment) && {
    return std::move(*this).decorated().overlay(std::move(overlay), alignment);
  }
  Decorated<Self> id(qor_core::ElementId id) && {
    return std::move(*this).decorated().id(std::move(id));
  }
  Decorated<Self> id(const qor_core::ElementIdDecl& decl) && {
    return std::move(*this).decorated().id(decl);
  }
  Decorated<Self> keyed_id(const qor_core::ElementIdDecl& decl,
                           qor_reactive::Signal<std::string> key) && {
    return std::move(*this).decorated().keyed_id(decl, key);
  }
  Decorated<Self> on_tap(TapHandler handler) && {
    return std::move(*this).decorated().on_tap(std::move(handler));
  }
  Decorated<Self> on_tap_at(TapAtHandler handler) && {
    return std::move(*this).decorated().on_tap_at(std::move(handler));
  }
  Decorated<Self> destructive(bool destructive) && {
    return std::move(*this).decorated().destructive(destructive);
  }
  Decorated<Self> dynamic_id(std::string id) && {
    return std::move(*this).decorated().dynamic_id(std::move(id));
  }
  Decorated<Self> context_menu(MenuBuilder builder) && {
    return std::move(*this).decorated().context_menu(std::move(builder));
  }
  Decorated<Self> accessibility(AccessibilitySpec spec) && {
    return std::move(*this).decorated().accessibility(std::move(spec));
  }
  Decorated<Self> row_binding(RowBinding binding) && {
    return std::move(*this).decorated().row_binding(std::move(binding));
  }
  Decorated<Self> page(PageOptions options) && {
    return std::move(*this).decorated().page(std::move(options));
  }
  Decorated<Self> toolbar(ToolbarItem item) && {
    return std::move(*this).decorated().toolbar(std::move(item));
  }
  qor_core::AnyPiece into_any() && { return qor_core::box_piece(std::move(self())); }

 private:
  Self& self() { return static_cast<Self&>(*this); }
};

}  // namespace qor_pieces
