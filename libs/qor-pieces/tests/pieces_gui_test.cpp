// A padded, framed column with a Show, built through the GTK backend: the widgets land where the
// tree's layout puts them, and the Show's branch goes away with its widget.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "pieces_gui_support.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"

namespace pieces_gui_test {
namespace {

using qor_core::NodeId;
using qor_pieces::NodeModifier;

class GuiLabel : public qor_pieces::Decoratable<GuiLabel> {
 public:
  explicit GuiLabel(std::string text) : text_(std::move(text)) {}
  NodeId build(NodeId parent) && {
    return qor_core::add_native_node(parent, "qor.label", qor_core::LabelProps{std::move(text_)},
                                     {});
  }

 private:
  std::string text_;
};

class PiecesGui : public qor_pieces_test::GtkTreeTest {
 protected:
  PiecesGui() : GtkTreeTest({.size_window = true, .native_events = false}) {}

  // The widget's allocation in the window's content.
  graphene_rect_t bounds(GtkWidget* widget) {
    graphene_rect_t rect;
    if (!gtk_widget_compute_bounds(widget, content_, &rect))
      graphene_rect_init(&rect, -1, -1, -1, -1);
    return rect;
  }
};

TEST_F(PiecesGui, APaddedFramedColumnWithAShowPlacesItsWidgets) {
  auto shown = qor_reactive::Signal<bool>::create(true);
  NodeId first, second;
  const NodeId root = qor_core::with_tree([](qor_core::Tree& t) { return t.root(); });
  qor_pieces::vstack(
      4.0, qor_pieces::CrossAlignment::Start,
      GuiLabel("First").padding(10.0).push_inner(NodeModifier([&](NodeId n) { first = n; })),
      qor_pieces::Show::of([shown] { return shown.get(); },
                           [&second] {
                             return GuiLabel("Second")
                                 .push_inner(NodeModifier([&second](NodeId n) { second = n; }))
                                 .into_any();
                           }))
      .padding(8.0)
      .frame(qor_pieces::FrameSpec{300.0, 200.0})
      .build(root);
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* first_widget = widget_of(first);
  GtkWidget* second_widget = widget_of(second);
  ASSERT_NE(first_widget, nullptr);
  ASSERT_NE(second_widget, nullptr);
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return gtk_widget_get_width(first_widget) > 0 && gtk_widget_get_width(second_widget) > 0;
  }));

  const graphene_rect_t a = bounds(first_widget);
  const graphene_rect_t b = bounds(second_widget);
  const qor_core::Rect first_frame =
      *qor_core::with_tree([&](qor_core::Tree& tree) { return tree.frame(first); });
  // Frame at the origin, column padded by 8, label padded by 10.
  EXPECT_FLOAT_EQ(a.origin.x, 18);
  EXPECT_FLOAT_EQ(a.origin.y, 18);
  EXPECT_FLOAT_EQ(a.size.width, static_cast<float>(first_frame.width));
  EXPECT_FLOAT_EQ(a.size.height, static_cast<float>(first_frame.height));
  // The Show's branch follows the padded label after the column's spacing.
  EXPECT_FLOAT_EQ(b.origin.x, 8);
  EXPECT_FLOAT_EQ(b.origin.y, a.origin.y + a.size.height + 10 + 4);

  const auto held = qor_core::GRef<GtkWidget>::retain(second_widget);
  shown.set(false);
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return gtk_widget_get_parent(second_widget) == nullptr; }));
}

}  // namespace
}  // namespace pieces_gui_test
