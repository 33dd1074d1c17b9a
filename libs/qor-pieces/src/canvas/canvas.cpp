/*
 * Builds a canvas node whose drawing is kept current by an effect. The effect's first closure runs
 * the draw function against the node's present size and answers the list of drawing operations;
 * its second hands that list to the tree. A resize reaches the effect through a trigger, and
 * reactive values the draw function reads rerun it as well.
 */
#include "qor_pieces/canvas/canvas.hpp"

#include <memory>
#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_pieces/equality.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/tracking.hpp"

namespace qor_pieces {
namespace {

// A drawing as the effect remembers it; equal item by item.
struct Drawing {
  std::vector<qor_core::CanvasItem> items;
  // The size test comes first, so lists of two and three items differ at once and the item
  // comparison gets lists of equal length only.
  friend bool operator==(const Drawing& a, const Drawing& b) {
    return a.items.size() == b.items.size() && canvas_items_eq(a.items, b.items);
  }
};

}  // namespace

void push_stroke(std::vector<qor_core::CanvasItem>& ops, qor_core::CanvasShape shape,
                 qor_core::Color color, double line_width) {
  qor_core::StrokeStyle style;
  style.line_width = line_width;
  ops.emplace_back(
      qor_core::canvas::Stroke{std::move(shape), std::move(style), qor_core::paint::Solid{color}});
}

qor_core::NodeId Canvas::build(qor_core::NodeId parent) && {
  const qor_core::NodeId node =
      qor_core::add_native_node(parent, "qor.canvas", qor_core::CanvasProps{}, {});
  const qor_reactive::Trigger redraw = qor_reactive::Trigger::create(loc_);

  qor_core::add_node_handler(node, [redraw](const qor_core::TreeEvent& event) {
    if (event.kind() == qor_core::EventKind::Resized) redraw.notify();
  });

  // Shared ownership lets the effect keep the draw function after this Canvas, consumed by the
  // build, is gone.
  auto draw = std::make_shared<DrawFn>(std::move(draw_));
  qor_reactive::Effect::sync(
      [redraw, node, draw] {
        // Without this read a resize would not rerun the effect, since the frame lookup below goes
        // to the tree.
        redraw.track();
        // The tree access ends before the draw function is called. Without a frame, the context
        // keeps its default width and height.
        const std::optional<qor_core::Rect> frame = qor_core::with_tree(
            [&](qor_core::Tree& tree) { return qor_core::TreeLayout(tree).frame(node); });
        DrawContext ctx;
        if (frame) {
          ctx.width = frame->width;
          ctx.height = frame->height;
        }
        (*draw)(ctx);
        return Drawing{std::move(ctx.ops)};
      },
      [node](const Drawing& drawing) {
        qor_core::with_tree([&](qor_core::Tree& tree) {
          qor_core::TreeNodeProps(tree).set_canvas_items(node, drawing.items);
        });
      },
      loc_);
  return node;
}

}  // namespace qor_pieces
