// Escape in the main window over a dialog opened through the window registry, on real widgets:
// the key reaches the topmost presented dialog, which closes as its own close would close it, and
// its window record goes; with no dialog left, Escape is passed on.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "backend/dialog_records.hpp"
#include "compat/qor_dialog.hpp"
#include "input/window_signals.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/props.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk::dialog_escape_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NodeId;

// Each test gets a real registered application with one main window and an installed tree, so
// dialogs go through the registry instead of being built by hand. A test calls open_dialog for a
// window's root id, passes that id to presented to wait until the dialog is up, then sends the key
// with press_escape and pumps the main loop until the registry shows the result.
class DialogEscape : public testing::Test {
 protected:
  void SetUp() override {
    app_ = qor_testing::registered_test_application("org.qor.EscapeTest");
    g_application_set_default(G_APPLICATION(app_.get()));
    main_ = create_application_window(app_.get(), qor_core::AppDescription{}, false,
                                      qor_core::kWindowRootBits);
    gtk_window_present(GTK_WINDOW(main_.window));
    // The backend and the tree both take the main window's content widget, so the window has to be
    // created before either.
    auto backend = qor_toolkit_gtk::make_main_backend({}, main_.content);
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), GRef<GObject>::retain(G_OBJECT(main_.content)), 960, 640));
    qor_core::install_reactive_hooks();
    // The root id comes from the installed tree, so this must follow install_tree; the registry
    // then knows the main window by that id.
    main_root_ = qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
    qor_core::register_main_window(main_root_,
                                   qor_reactive::create_owner_under(qor_reactive::root_owner()));
    connect_main_window_keys(GTK_WINDOW(main_.window));
  }
  void TearDown() override {
    // The tree goes while the application and its windows still exist; the windows are destroyed
    // last, through app_, which the fixture holds until after this method.
    qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
    g_application_set_default(nullptr);
    qor_testing::destroy_application_windows(app_.get());
  }

  // A dialog over the main window, through the registry, holding one label.
  NodeId open_dialog() {
    qor_core::AppDescription description;
    description.title = "Tidy";
    description.width = 300;
    description.height = 200;
    description.auxiliary = true;
    return qor_core::open_window(description, qor::share_fn<void(NodeId)>([](NodeId parent) {
                                   qor_core::LabelProps props;
                                   props.text = "inside";
                                   qor_core::add_native_node(parent, "qor.label",
                                                             qor::AnyRef(props), {});
                                 }));
  }
  SharedDialogRecord presented(NodeId root) {
    // The tree holds the content widget.
    GtkWidget* content = qor_core::with_tree([&](qor_core::Tree& tree) -> GtkWidget* {
      const std::optional<GRef<GObject>> handle = qor_core::TreeStructure(tree).native_handle(root);
      return handle ? GTK_WIDGET(handle->get()) : nullptr;
    });
    // The record is fetched once and then polled while the main loop runs. With no record the wait
    // can't succeed: the expectation fails and the empty record goes back to the caller, which has
    // to check it.
    const SharedDialogRecord record = dialog_record_of(content);
    EXPECT_TRUE(qor_testing::pump_until([&] { return record && record->presented; }));
    return record;
  }
  // Escape as the main window's key controller sees it; true when it took the key.
  bool press_escape() {
    for (const auto& controller : qor_testing::widget_controllers(main_.window)) {
      if (!GTK_IS_EVENT_CONTROLLER_KEY(controller.get())) continue;
      gboolean handled = FALSE;
      // Emitting the signal directly needs no keyboard focus or real key event. The loop stops at
      // the first controller that handles the key, so false means that no key controller took it.
      g_signal_emit_by_name(controller.get(), "key-pressed", GDK_KEY_Escape, 0u, GdkModifierType(0),
                            &handled);
      if (handled != FALSE) return true;
    }
    return false;
  }

  GRef<GtkApplication> app_;
  ApplicationWindow main_;
  NodeId main_root_;
};

TEST_F(DialogEscape, EscapeClosesTheTopmostDialogThenTheOneBelow) {
  const NodeId first = open_dialog();
  const SharedDialogRecord lower = presented(first);
  const NodeId second = open_dialog();
  const SharedDialogRecord upper = presented(second);
  ASSERT_TRUE(lower && upper);
  ASSERT_EQ(qor_core::window_ids(), (std::vector<NodeId>{main_root_, first, second}));
  // These references keep both dialog widgets alive past their closing, so that they can still be
  // asked whether they are closed.
  const GRef<GtkWidget> upper_dialog = upper->dialog;
  const GRef<GtkWidget> lower_dialog = lower->dialog;

  EXPECT_TRUE(press_escape());
  // The registry is polled because the close may need turns of the main loop: three ids become
  // two, and the lower dialog must still be open.
  ASSERT_TRUE(qor_testing::pump_until([&] { return qor_core::window_ids().size() == 2; }));
  EXPECT_EQ(qor_core::window_ids(), (std::vector<NodeId>{main_root_, first}));
  EXPECT_TRUE(qor_dialog_is_closed(upper_dialog.get()));
  EXPECT_FALSE(qor_dialog_is_closed(lower_dialog.get()));
  EXPECT_FALSE(qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(second); }));

  EXPECT_TRUE(press_escape());
  ASSERT_TRUE(qor_testing::pump_until([&] { return qor_core::window_ids().size() == 1; }));
  EXPECT_TRUE(qor_dialog_is_closed(lower_dialog.get()));

  EXPECT_FALSE(press_escape()) << "no dialog: the key goes on to GTK";
  // The predicate is never true, so this pumps for the full 50 ms and gives a wrongly started
  // close time to show before the checks.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(qor_core::window_ids(), std::vector<NodeId>{main_root_});
  EXPECT_TRUE(gtk_widget_get_visible(main_.window)) << "the main window stays";
  // The count must reach zero even though lower and upper still hold their records here.
  EXPECT_EQ(dialog_record_count(), 0u);
}

}  // namespace
}  // namespace qor_toolkit_gtk::dialog_escape_gui_test
