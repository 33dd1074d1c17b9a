#pragma once
// Pieces: move-only builder records that create element-tree nodes when built. Building consumes
// the piece and answers its outermost node. A boxed piece (`AnyPiece`) carries the build behind
// a virtual call, so pieces of any type can sit in one list or travel through closures.

#include <concepts>
#include <memory>
#include <type_traits>
#include <utility>

#include "qor_core/node_id.hpp"

namespace qor_core {

// The interface of a boxed piece. Its destructor only frees memory.
class PieceBase {
 public:
  virtual ~PieceBase() = default;
  // Builds the piece under `parent` and answers its outermost node. Called at most once.
  virtual NodeId build(NodeId parent) && = 0;
};

using AnyPiece = std::unique_ptr<PieceBase>;

// A type is a piece when an rvalue of it builds under a parent into a node.
template <class P>
concept Piece = std::is_object_v<P> && requires(P&& piece, NodeId parent) {
  { std::move(piece).build(parent) } -> std::same_as<NodeId>;
};

// The box that carries a typed piece.
template <class P>
class PieceBox final : public PieceBase {
 public:
  explicit PieceBox(P piece) : piece_(std::move(piece)) {}
  NodeId build(NodeId parent) && override { return std::move(piece_).build(parent); }

 private:
  P piece_;
};

// Boxes `piece`; a piece that is already boxed is handed back as it is.
template <class P>
AnyPiece box_piece(P piece) {
  if constexpr (std::is_same_v<P, AnyPiece>) {
    return piece;
  } else {
    return std::make_unique<PieceBox<P>>(std::move(piece));
  }
}

// Builds the boxed piece under `parent`, then releases the box. A null box builds nothing and
// answers `parent`'s null key.
inline NodeId build_any(AnyPiece piece, NodeId parent) {
  if (!piece) return NodeId{};
  const NodeId node = std::move(*piece).build(parent);
  piece.reset();
  return node;
}

// Builds a typed or boxed piece under `parent`.
template <class P>
NodeId build_piece(P piece, NodeId parent) {
  if constexpr (std::is_same_v<P, AnyPiece>) {
    return build_any(std::move(piece), parent);
  } else {
    return std::move(piece).build(parent);
  }
}

}  // namespace qor_core
