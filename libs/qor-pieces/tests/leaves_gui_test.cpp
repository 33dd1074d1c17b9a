// A markdown label with links, built through the GTK backend: activating a link on its GtkLabel
// reaches the route or the system's address opener.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace {

using qor_core::NodeId;

class NotingRoute final : public qor_core::Route {
 public:
  explicit NotingRoute(std::shared_ptr<std::vector<std::string>> opened)
      : opened_(std::move(opened)) {}
  bool open(std::string_view name) override {
    opened_->emplace_back(name);
    return true;
  }
  bool back() override { return false; }
  std::string current() override { return {}; }
  bool push(std::string_view) override { return false; }
  std::vector<std::string> path() override { return {}; }
  std::uint64_t depth() override { return 0; }
  bool active() override { return true; }
  std::uint64_t level() const override { return 0; }

 private:
  std::shared_ptr<std::vector<std::string>> opened_;
};

class LeavesGui : public testing::Test {
 protected:
  void SetUp() override {
    window_ = gtk_window_new();
    GtkWidget* content = gtk_fixed_new();
    gtk_window_set_child(GTK_WINDOW(window_), content);
    auto backend = std::make_unique<qor_toolkit_gtk::GtkBackend>();
    backend->set_main_content(content);
    // Native events take the application's road into the tree.
    backend->set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
        [](std::uint64_t node, qor_core::TreeEvent event) {
          qor_core::on_native_event(node, std::move(event));
        }));
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef::retain(G_OBJECT(content)), 400, 300));
    qor_core::install_reactive_hooks();
    route_ = qor_core::register_route(std::make_shared<NotingRoute>(routes_));
    owner_ = qor_reactive::create_child_owner();
  }
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
    qor_core::unregister_route(route_);
    qor_core::install_tree(nullptr);
    gtk_window_destroy(GTK_WINDOW(window_));
    qor::reset_thread_state_for_tests();
  }

  GtkWidget* widget_of(NodeId node) {
    std::optional<qor_core::GRef> handle =
        qor_core::with_tree([&](qor_core::Tree& t) { return t.native_handle(node); });
    return handle ? GTK_WIDGET(handle->get()) : nullptr;
  }

  GtkWidget* window_ = nullptr;
  std::shared_ptr<std::vector<std::string>> routes_ = std::make_shared<std::vector<std::string>>();
  qor_core::RouteId route_ = 0;
  qor_reactive::OwnerKey owner_;
};

TEST_F(LeavesGui, ActivatingALinkOfAMarkdownLabelOpensItsRouteOrAddress) {
  const NodeId label = qor_reactive::with_owner(owner_, [] {
    const NodeId root = qor_core::with_tree([](qor_core::Tree& t) { return t.root(); });
    return qor_pieces::Label("See [items](#items) or [the site](https://example.org).")
        .markdown()
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* widget = widget_of(label);
  ASSERT_TRUE(GTK_IS_LABEL(widget));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget)), "See items or the site.");

  gboolean handled = FALSE;
  g_signal_emit_by_name(widget, "activate-link", "#items", &handled);
  EXPECT_TRUE(handled) << "the backend tells the toolkit the link was taken";
  ASSERT_TRUE(qor_testing::pump_until([&] { return !routes_->empty(); }));
  EXPECT_EQ(*routes_, (std::vector<std::string>{"items"}));

  qor_core::set_conformance_capture(true);
  g_signal_emit_by_name(widget, "activate-link", "https://example.org", &handled);
  ASSERT_TRUE(qor_testing::pump_until([] { return !qor_core::captured_urls().empty(); }));
  EXPECT_EQ(qor_core::captured_urls(), (std::vector<std::string>{"https://example.org"}));
  qor_core::set_conformance_capture(false);
}

}  // namespace
