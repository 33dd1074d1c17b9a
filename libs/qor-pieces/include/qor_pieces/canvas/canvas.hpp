#pragma once
// The drawing leaf: one "qor.canvas" node whose drawing is a list of canvas items made by a
// draw function.
//
// The build creates the node with an empty list, a redraw trigger, a size handler on the node
// (a size report, event kind 21, notifies the trigger while the build's owner lives) and the draw
// effect. Each run of the effect reads the trigger, reads the node's frame, calls the draw
// function on a context of the frame's size (0 by 0 before the first layout) with tracking, so
// every signal the function reads is a dependency, and hands the list to the tree only when it
// differs from the list sent last. It runs once right after the build with nothing sent, so a
// canvas that draws nothing still sends one empty list, and nothing more after that.

#include <vector>

#include "qor/function.hpp"
#include "qor/source_location.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/color.hpp"
#include "qor_core/node_id.hpp"
#include "qor_pieces/decorators/decorated.hpp"

namespace qor_pieces {

// What a draw function gets on each run: the size to draw in and the list it appends to.
struct DrawContext {
  double width = 0.0;
  double height = 0.0;
  std::vector<qor_core::CanvasItem> ops;
};

// Appends a stroke of `shape` in `color`: `line_width`, no dashes, dash offset 0, miter limit
// 10, the default cap and join.
void push_stroke(std::vector<qor_core::CanvasItem>& ops, qor_core::CanvasShape shape,
                 qor_core::Color color, double line_width);

using DrawFn = qor::UniqueFunction<void(DrawContext&)>;

class Canvas : public Decoratable<Canvas> {
 public:
  // `loc` is where the canvas's redraw trigger is said to be created.
  explicit Canvas(DrawFn draw, qor::SourceLocation loc = qor::SourceLocation::current())
      : draw_(std::move(draw)), loc_(loc) {}

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  DrawFn draw_;
  qor::SourceLocation loc_;
};

}  // namespace qor_pieces
