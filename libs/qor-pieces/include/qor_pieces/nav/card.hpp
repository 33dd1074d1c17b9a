#pragma once
// A rounded, clipped card surface around a column of content with padding 14: the item rows of
// applications and the framework's settings groups sit on it. It fills the width it is offered.

#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {

class Card : public Decoratable<Card> {
 public:
  static constexpr double kCornerRadius = 10.0;
  static constexpr double kPadding = 14.0;
  static constexpr double kSpacing = 10.0;

  explicit Card(std::vector<qor_core::AnyPiece> content) : content_(std::move(content)) {}
  // The "qor.container" card node.
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  std::vector<qor_core::AnyPiece> content_;
};

}  // namespace qor_pieces
