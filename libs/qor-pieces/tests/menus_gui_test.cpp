// A context menu on a label, built through the GTK backend: a secondary-button press pops the
// native menu up, and activating its item runs the item's handler once.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace {

using qor_core::NodeId;

class MenusGui : public testing::Test {
 protected:
  void SetUp() override {
    window_ = gtk_window_new();
    GtkWidget* content = gtk_fixed_new();
    gtk_window_set_child(GTK_WINDOW(window_), content);
    auto backend = std::make_unique<qor_toolkit_gtk::GtkBackend>();
    backend->set_main_content(content);
    backend->set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
        [](std::uint64_t node, qor_core::TreeEvent event) {
          qor_core::on_native_event(node, std::move(event));
        }));
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef::retain(G_OBJECT(content)), 400, 300));
    qor_core::install_reactive_hooks();
    owner_ = qor_reactive::create_child_owner();
  }
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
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
  qor_reactive::OwnerKey owner_;
};

// Presses the widget's secondary-button gesture at a point, as a button-3 press does.
void press_secondary(GtkWidget* widget, double x, double y) {
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_GESTURE_CLICK(controller) &&
        gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(controller)) == GDK_BUTTON_SECONDARY) {
      g_signal_emit_by_name(controller, "pressed", 1, x, y);
    }
    g_object_unref(controller);
  }
  g_object_unref(controllers);
}

// The first action name in `model`, its sections and submenus included.
std::optional<std::string> first_action(GMenuModel* model) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* action = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action)) {
      std::string name(action);
      g_free(action);
      return name;
    }
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      GMenuModel* inner = g_menu_model_get_item_link(model, i, link);
      if (inner == nullptr) continue;
      std::optional<std::string> found = first_action(inner);
      g_object_unref(inner);
      if (found) return found;
    }
  }
  return std::nullopt;
}

// The action name of the shown menu's first item, from the popover under `widget`.
std::optional<std::string> first_item_action(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!GTK_IS_POPOVER_MENU(child)) continue;
    GMenuModel* model = gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(child));
    if (model != nullptr) return first_action(model);
  }
  return std::nullopt;
}

TEST_F(MenusGui, ASecondaryPressOnALabelShowsItsMenuAndTheItemRunsItsHandler) {
  auto runs = std::make_shared<int>(0);
  const NodeId label = qor_reactive::with_owner(owner_, [&] {
    const NodeId root = qor_core::with_tree([](qor_core::Tree& t) { return t.root(); });
    return qor_pieces::Label("Row")
        .context_menu(qor::share_fn<std::vector<qor_pieces::MenuEntry>(double, double)>(
            [runs](double, double) {
              std::vector<qor_pieces::MenuEntry> entries;
              entries.push_back(qor_pieces::MenuEntry::item(std::string("Open"))
                                    .action(qor::share_fn<void()>([runs] { ++*runs; })));
              return entries;
            }))
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* widget = widget_of(label);
  ASSERT_TRUE(GTK_IS_LABEL(widget));

  press_secondary(widget, 4, 4);
  const std::optional<std::string> action = first_item_action(widget);
  ASSERT_TRUE(action.has_value()) << "the press showed the native menu";
  EXPECT_TRUE(gtk_widget_activate_action(widget, action->c_str(), nullptr));
  ASSERT_TRUE(qor_testing::pump_until([&] { return *runs > 0; }));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(*runs, 1);
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_POPOVER(child)) gtk_popover_popdown(GTK_POPOVER(child));
  }
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
}

}  // namespace
