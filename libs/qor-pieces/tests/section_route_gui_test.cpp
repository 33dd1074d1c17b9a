// A section's route on the GTK backend: the section's own page is pushed into the real navigation
// view while the section's gate reads true and leaves it when the gate closes or the user goes
// back; while the gate stays closed only the content list is there.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <string>

#include "pieces_gui_support.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/gated_section_pages.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"

namespace section_route_gui_test {
namespace {

using qor_core::NodeId;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;
using GuiLabel = qor_pieces_test::TextLabel;
using qor_pieces_test::shows_label;

class SectionRouteGui : public qor_pieces_test::GtkTreeTest {
 protected:
  SectionRouteGui() : GtkTreeTest({.width = 600, .height = 400, .size_window = true}) {}

  NodeId build_stack() {
    gate = qor_reactive::with_owner(owner_, [] { return qor_reactive::Signal<bool>::create(false); });
    qor_pieces::SectionPageSpec spec(
        NavSection(SectionValue("notes"), "Notes").page_builder([] {
          return GuiLabel("the note").into_any();
        }),
        qor_reactive::with_owner(owner_,
                                 [&] { return qor_reactive::Binding<bool>::from_signal(gate); }),
        qor::share_fn<qor_core::AnyPiece()>([] { return GuiLabel("the notes list").into_any(); }));
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    const NodeId node = qor_reactive::with_owner(
        owner_, [&] { return qor_pieces::SectionStack(std::move(spec)).build(root); });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(window_));
    return node;
  }
  void set_gate(bool open) {
    qor_reactive::with_owner(owner_, [&] { gate.set(open); });
    qor_core::flush_tree_work();
  }

  qor_reactive::Signal<bool> gate;
};

TEST_F(SectionRouteGui, TheSectionsPageWaitsOnTheGateAndComesAndGoesWithIt) {
  build_stack();
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "the notes list"); }));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_FALSE(shows_label(content_, "the note")) << "a closed gate keeps the page away";

  set_gate(true);
  EXPECT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "the note"); }))
      << "an open gate lets the page through";

  set_gate(false);
  EXPECT_TRUE(qor_testing::pump_until([&] { return !shows_label(content_, "the note"); }));

  // Going back by the route closes the gate and takes the page away again.
  set_gate(true);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_label(content_, "the note"); }));
  EXPECT_TRUE(qor_core::open_route(""));
  qor_core::flush_tree_work();
  EXPECT_FALSE(gate.get_untracked());
  EXPECT_TRUE(qor_testing::pump_until([&] { return !shows_label(content_, "the note"); }));
}

}  // namespace
}  // namespace section_route_gui_test
