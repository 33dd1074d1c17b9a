// A markdown label with links, built through the GTK backend: activating a link on its GtkLabel
// reaches the route or the system's address opener.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "noting_route.hpp"
#include "pieces_gui_support.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"

namespace leaves_gui_test {
namespace {

using qor_core::NodeId;

using qor_pieces_test::NotingRoute;

// Registers a route for the length of each test that notes the names it is asked to open. The list
// is shared with the route, so the test reads what the route wrote.
class LeavesGui : public qor_pieces_test::GtkTreeTest {
 protected:
  void SetUp() override {
    GtkTreeTest::SetUp();
    route_ = qor_core::register_route(std::make_shared<NotingRoute>(routes_));
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp, so the route is gone before the base fixture takes its
    // own state down.
    qor_core::unregister_route(route_);
    GtkTreeTest::TearDown();
  }

  std::shared_ptr<std::vector<std::string>> routes_ = std::make_shared<std::vector<std::string>>();
  qor_core::RouteId route_ = 0;
};

TEST_F(LeavesGui, ActivatingALinkOfAMarkdownLabelOpensItsRouteOrAddress) {
  const NodeId label = qor_reactive::with_owner(owner_, [] {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    return qor_pieces::Label("See [items](#items) or [the site](https://example.org).")
        .markdown()
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* widget = widget_of(label);
  ASSERT_TRUE(GTK_IS_LABEL(widget));
  // The markup is gone from the shown text; the targets are left only in the links.
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget)), "See items or the site.");

  gboolean handled = FALSE;
  // Emitting the signal stands in for a click. The last argument receives the handler's answer,
  // and TRUE keeps GtkLabel from opening the link itself.
  g_signal_emit_by_name(widget, "activate-link", "#items", &handled);
  EXPECT_TRUE(handled) << "the backend tells the toolkit the link was taken";
  // The route is waited for by running the main loop, as it need not have been called by the time
  // the emission returns.
  ASSERT_TRUE(qor_testing::pump_until([&] { return !routes_->empty(); }));
  // The route gets the name without the leading "#".
  EXPECT_EQ(*routes_, (std::vector<std::string>{"items"}));

  // Switched on before the second link is activated, so that its address can be read back from
  // captured_urls().
  qor_core::set_conformance_capture(true);
  g_signal_emit_by_name(widget, "activate-link", "https://example.org", &handled);
  ASSERT_TRUE(qor_testing::pump_until([] { return !qor_core::captured_urls().empty(); }));
  EXPECT_EQ(qor_core::captured_urls(), (std::vector<std::string>{"https://example.org"}));
  qor_core::set_conformance_capture(false);
}

}  // namespace
}  // namespace leaves_gui_test
