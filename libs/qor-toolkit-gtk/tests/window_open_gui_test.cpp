// Further windows on real widgets: the tree's open-window operation through the GTK backend, the
// window's state, size, presenting and closing asked through the tree, dialogs over a parent, the
// menu's actions in new windows, and the main window's size correction under a capture scale.

#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/dialog_records.hpp"
#include "delivered_events.hpp"
#include "menus/menu_model.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_core/window_records.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk::window_open_gui_test {
namespace {

using qor_core::AppDescription;
using qor_core::NodeId;
using qor_core::Tree;
using qor_core::WindowCommand;
namespace window_command = qor_core::window_command;

// Each test starts with a registered application that has one window already, and a tree whose
// root content is that window's content. Further windows are opened, changed and closed through
// the tree, and the results are then read from GTK. The main window is counted too, so
// window_count() is 1 before a test opens anything and 2 after one further window.
class WindowOpen : public testing::Test {
 protected:
  void SetUp() override {
    app_ = qor_testing::registered_test_application("org.qor.OpenTest");
    // Opening goes by the process's default application, not by one handed to the tree: once a
    // test clears the default, open_window fails. It has to be set before the first window is
    // opened.
    g_application_set_default(G_APPLICATION(app_.get()));
    main_ =
        create_application_window(app_.get(), AppDescription{}, false, qor_core::kWindowRootBits);
    auto backend = std::make_unique<GtkBackend>();
    // The main content is given to the backend while the fixture still owns it; the tree's
    // constructor below takes the backend over and leaves this pointer empty.
    backend->set_main_content(main_.content);
    tree_ = std::make_unique<Tree>(
        std::move(backend), qor_core::GRef<GObject>::retain(G_OBJECT(main_.content)), 960, 640);
  }
  void TearDown() override {
    // The tree goes first, and with it the backend it owns, while the application and its windows
    // still exist. The windows are destroyed last, through app_, whose own reference lasts until
    // the fixture object is gone.
    tree_.reset();
    g_application_set_default(nullptr);
    qor_testing::destroy_application_windows(app_.get());
  }

  // The size goes in twice, inside the description and as the size argument, and both come from
  // the same fields. The check on the form does not stop the test, so callers that need a window
  // assert on window_of() before they use it.
  NodeId open(AppDescription description, bool transient = false) {
    const qor_core::WindowOpening opened = qor_core::TreeWindows(*tree_).open_window(
        description, transient, {description.width, description.height});
    EXPECT_EQ(opened.form, qor_core::WindowOpenForm::Opened);
    return opened.root;
  }

  // Goes from the node to its native content widget and from there to the window opened for that
  // content. Null means either that the node has no native widget or that its content has no
  // window of its own, as with a dialog.
  GtkWindow* window_of(NodeId node) {
    const std::optional<qor_core::GRef<GObject>> content =
        qor_core::TreeStructure(*tree_).native_handle(node);
    return content ? opened_window_of(GTK_WIDGET(content->get())) : nullptr;
  }

  void command(NodeId node, const WindowCommand& request) {
    qor_core::TreeWindows(*tree_).set_window_state(node, request);
  }

  // The list belongs to GTK and is not freed here. A dialog opened over a parent does not add to
  // the count.
  std::size_t window_count() const {
    return g_list_length(gtk_application_get_windows(app_.get()));
  }

  qor_core::GRef<GtkApplication> app_;
  ApplicationWindow main_;
  std::unique_ptr<Tree> tree_;
};

AppDescription described(std::string title, double width, double height) {
  AppDescription description;
  description.title = std::move(title);
  description.width = width;
  description.height = height;
  return description;
}

TEST_F(WindowOpen, TheTreesWindowRootGetsAWindowOfItsOwn) {
  const NodeId node = open(described("Second", 400, 300));
  GtkWindow* window = window_of(node);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window_count(), 2u);
  EXPECT_STREQ(gtk_window_get_title(window), "Second");
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_EQ(gtk_window_get_transient_for(window), nullptr);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  EXPECT_TRUE(tracked_window(window).has_value());
  // The tree lays the root out at the described size.
  qor_core::TreeLayout layout(*tree_);
  layout.request_layout();
  layout.commit_layout();
  // The frame is read after request_layout() and commit_layout(), since it is the committed layout
  // that holds the new root's size.
  const std::optional<qor_core::Rect> frame = qor_core::TreeLayout(*tree_).frame(node);
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->width, 400);
  EXPECT_EQ(frame->height, 300);
}

TEST_F(WindowOpen, AnOverlayTitleBarGivesTheWindowItsTopInset) {
  // The capture has to be in place before the window opens, because the inset is logged during the
  // opening.
  qor_testing::CaptureLog log;
  AppDescription description = described("Overlay", 400, 300);
  description.title_bar = qor_core::TitleBarStyle::Overlay;
  const NodeId node = open(description);
  GtkWindow* window = window_of(node);
  ASSERT_NE(window, nullptr);
  const auto record = tracked_window(window);
  // Two things can be absent here, the window's record and the inset within it. The assertion
  // covers both, because the next line dereferences them.
  ASSERT_TRUE(record && record->title_bar_inset);
  const double inset = *record->title_bar_inset;
  // The log has the inset as a whole number, so the cast is needed: an inset of 47.0 must read
  // "47", while std::to_string on the double would give "47.000000".
  EXPECT_TRUE(log.contains("DEBUG qor_toolkit_gtk::shell: gtk: overlay title bar inset " +
                           std::to_string(static_cast<int>(inset))))
      << testing::PrintToString(log.lines());
  EXPECT_EQ(qor_core::ambient_for_window(node).safe_area.get_untracked(),
            (qor_core::SafeAreaInsets{inset, 0, 0, 0}));
}

TEST_F(WindowOpen, WithoutAnApplicationNothingOpensAndTheRootIsGone) {
  // SetUp made the application the default, so it is taken away again here. The failed opening
  // must return an empty node id and leave the count at 1, the main window alone.
  g_application_set_default(nullptr);
  const qor_core::WindowOpening opened =
      qor_core::TreeWindows(*tree_).open_window(described("None", 400, 300), false, {400, 300});
  EXPECT_EQ(opened.form, qor_core::WindowOpenForm::Failed);
  EXPECT_EQ(opened.root, NodeId());
  EXPECT_EQ(window_count(), 1u);
}

TEST_F(WindowOpen, AStartHiddenWindowWaitsForItsPresentation) {
  qor_testing::CaptureLog log;
  AppDescription description = described("Hidden", 400, 300);
  description.start_hidden = true;
  const NodeId node = open(description);
  GtkWindow* window = window_of(node);
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  // A state set through the tree reaches the window (before it maps, so that a display without
  // a window manager applies it), and presenting through the tree shows it.
  command(node, window_command::SetState{qor_core::WindowState::Maximized});
  qor_core::TreeWindows(*tree_).present_window(node);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  // The 2 in both log lines is the number of the maximized state asked for above. The change is
  // logged first and the settled state later, so each line is waited for on its own.
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return log.contains("DEBUG qor_toolkit_gtk: gtk: window state now 2"); }));
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return log.contains("DEBUG qor_toolkit_gtk: gtk: window state settled at 2"); }));
}

TEST_F(WindowOpen, AFrameSetsTheContentSizeBelowTheHeaderBar) {
  const NodeId node = open(described("Framed", 400, 300));
  GtkWindow* window = window_of(node);
  ASSERT_NE(window, nullptr);
  // A missing height becomes -1, so the assertion below fails for a window without a record as
  // well as for one whose header bar has no height.
  const int header = static_cast<int>(title_bar_height(window).value_or(-1));
  ASSERT_GT(header, 0);
  window_command::SetFrame frame;
  frame.origin = std::pair{10.0, 20.0};  // GTK cannot place a window: ignored
  frame.size = std::pair{500.0, 350.0};
  command(node, frame);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 500);
  // The frame's size is that of the content, while GTK's default size takes in the header bar.
  // With a header bar of 46, for instance, a content height of 350 makes a default height of 396;
  // the width is passed on unchanged.
  EXPECT_EQ(height, 350 + header);
  // Once laid out, the content has the size asked for, whatever else the window draws around it
  // (a window without a compositor has a border of its own).
  GtkWidget* cell =
      gtk_widget_get_parent(GTK_WIDGET(qor_core::TreeStructure(*tree_).native_handle(node)->get()));
  // The allocation is read from the parent of the root's native widget. It is waited for because
  // the default size is set at once, but the allocation follows only when GTK lays the window out.
  EXPECT_TRUE(qor_testing::pump_until([&] {
    return gtk_widget_get_allocated_width(cell) == 500 &&
           gtk_widget_get_allocated_height(cell) == 350;
  })) << gtk_widget_get_allocated_width(cell)
      << "x" << gtk_widget_get_allocated_height(cell);
  // Asked again while shown, the size comes out right at once.
  frame.size = std::pair{520.0, 360.0};
  command(node, frame);
  EXPECT_TRUE(qor_testing::pump_until([&] {
    return gtk_widget_get_allocated_width(cell) == 520 &&
           gtk_widget_get_allocated_height(cell) == 360;
  })) << gtk_widget_get_allocated_width(cell)
      << "x" << gtk_widget_get_allocated_height(cell);
  // The main window answers through its content as well.
  command(qor_core::TreeStructure(*tree_).root(), frame);
  gtk_window_get_default_size(GTK_WINDOW(main_.window), &width, &height);
  // Only the width is compared: the height would include the main window's own header bar, which
  // was not measured here.
  EXPECT_EQ(width, 520);
  // A frame without a size and a state request with a foreign record change nothing.
  int before_width = 0;
  int before_height = 0;
  gtk_window_get_default_size(window, &before_width, &before_height);
  command(node, window_command::SetFrame{});
  command(node, window_command::Unused{});
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(std::pair(width, height), std::pair(before_width, before_height));
}

TEST_F(WindowOpen, ADialogIsRegisteredOverItsParentWithoutAWindowOfItsOwn) {
  // Counted before the dialog opens, so the check below holds however many windows there were and
  // shows that the dialog added none.
  const std::size_t windows = window_count();
  const NodeId node = open(described("Dialog", 300, 200), true);
  EXPECT_EQ(window_of(node), nullptr);
  EXPECT_EQ(window_count(), windows);
  const std::optional<qor_core::GRef<GObject>> content =
      qor_core::TreeStructure(*tree_).native_handle(node);
  ASSERT_TRUE(content);
  // The record is found from the content widget, since there is no window to look it up by. It
  // refers to its parent weakly, so the parent has to be locked before it is compared.
  const SharedDialogRecord record = dialog_record_of(GTK_WIDGET(content->get()));
  ASSERT_TRUE(record);
  // Nothing is active on the test display: the main window, in any state, is the parent.
  EXPECT_EQ(record->parent.lock().get(), main_.window);
  EXPECT_EQ(std::pair(record->width, record->height), std::pair(300.0, 200.0));
}

TEST_F(WindowOpen, ClosingAsksTheWindowWhichReportsAndGoesWithItsRoot) {
  auto events = capture_delivered_events();
  const NodeId node = open(described("Closing", 400, 300));
  GtkWindow* window = window_of(node);
  ASSERT_NE(window, nullptr);
  qor_core::TreeWindows(*tree_).close_window(node);
  bool asked = false;
  // Opening the window may deliver events too, so the whole list is searched for a close request
  // aimed at this node instead of relying on a position in it.
  for (const auto& [target, event] : *events) {
    asked |= target == node.bits() && event.get_if<qor_core::TreeEvent::CloseRequested>();
  }
  EXPECT_TRUE(asked);
  // The close request keeps the window until the tree drops the root.
  EXPECT_EQ(window_count(), 2u);
  // Discarding the root takes effect on the window with the layout commit that follows. The window
  // is then hidden at once, but its leaving the application's list is waited for; the pointer is
  // not used after that wait, as the window may be gone.
  qor_core::TreeWindows(*tree_).discard_window(node);
  qor_core::TreeLayout layout(*tree_);
  layout.request_layout();
  layout.commit_layout();
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window)));
  EXPECT_TRUE(qor_testing::pump_until([&] { return window_count() == 1u; }));
}

TEST_F(WindowOpen, NewWindowsGetTheMenusActions) {
  auto events = capture_delivered_events();
  qor_core::menu::Action action;
  action.label = "Tidy";
  action.command = 77;
  // The menu is installed through the main window's content before the second window exists, so
  // that window has to pick the actions up as it is created.
  install_menu_bar_in(main_.content, nullptr, {qor_core::MenuItem{action}});
  ASSERT_NE(installed_menu_actions(), nullptr);
  GtkWindow* window = window_of(open(described("Menus", 400, 300)));
  ASSERT_NE(window, nullptr);
  // The action's name carries the command number: command 77 is reached as "a77" in the "qormenu"
  // group. Activating it on the new window must deliver an event with the same number.
  EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window), "qormenu.a77", nullptr));
  bool activated = false;
  for (const auto& [target, event] : *events) {
    if (const auto* menu = event.get_if<qor_core::TreeEvent::MenuActivated>()) {
      activated |= menu->command == 77;
    }
  }
  EXPECT_TRUE(activated);
}

TEST_F(WindowOpen, ACaptureScaleSizesTheMainWindowByItsLaidOutHeaderBar) {
  AppDescription description = described("Captured", 600, 400);
  GtkWidget* header = main_.header_bar;
  gtk_widget_set_size_request(header, -1, 46);
  correct_captured_size(GTK_WINDOW(main_.window), header, description);
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(GTK_WINDOW(main_.window), &width, &height);
  EXPECT_EQ(width, 600);
  // Taking the content's 400 off the default height leaves what was added for the header bar. It
  // is compared with "at least 46" because a size request is a lower bound and the theme may make
  // the bar taller.
  const int measured = height - 400;
  EXPECT_GE(measured, 46);
  // The bar lays out taller than it measured: the idle correction follows it.
  gtk_widget_set_size_request(header, -1, measured + 14);
  gtk_window_present(GTK_WINDOW(main_.window));
  // With a measured height of 46, for instance, the bar now asks for 60 and the default height has
  // to go from 446 to 460. The window must be presented first, as the correction follows the bar's
  // laid-out height.
  EXPECT_TRUE(qor_testing::pump_until([&] {
    gtk_window_get_default_size(GTK_WINDOW(main_.window), &width, &height);
    return height == 400 + measured + 14;
  })) << height;
}

}  // namespace
}  // namespace qor_toolkit_gtk::window_open_gui_test
