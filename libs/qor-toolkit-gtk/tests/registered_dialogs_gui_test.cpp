// Registered dialogs on real widgets: the frame built with the first child, the first
// presentation at idle, the size from the content, closing before and after presentation, the
// preferences window the settings panel fills, and dialogs opened through the tree.

#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "backend/dialog_presentation.hpp"
#include "backend/dialog_records.hpp"
#include "capture_fixture.hpp"
#include "compat/qor_dialog.hpp"
#include "delivered_events.hpp"
#include "dialog_test_support.hpp"
#include "images/image_records.hpp"
#include "input/window_signals.hpp"
#include "qor/expected.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/tree_windows.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/dialogs.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk::registered_dialogs_gui_test {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

// Drives dialogs through a GtkBackend over a real application window and checks the outcome on the
// dialog's record, its widgets and the captured events. A test registers a content widget,
// attaches a child so that the frame is built, and runs the main loop until the record says it is
// presented. Closing or unmounting then drops the record, while the test's own shared pointer
// still shows the final state. Records, image slots and the default application live outside the
// fixture, so each test has to leave them as it found them.
constexpr std::uint64_t kParentNode = 5;
constexpr std::uint64_t kDialogNode = 9;

// Node 5 is the parent window and node 9 the dialog in every fixture test, so an event's target
// tells which of the two it was delivered to.
class RegisteredDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = qor_testing::registered_test_application("org.qor.DialogTest");
    g_application_set_default(G_APPLICATION(app_.get()));
    parent_ = create_application_window(app_.get(), qor_core::AppDescription{}, true, kParentNode);
    gtk_window_present(GTK_WINDOW(parent_.window));
    // Capture starts after the parent is presented, but presenting a dialog later adds events too;
    // tests that compare the whole list clear it first.
    events_ = capture_delivered_events();
  }
  void TearDown() override {
    // The contents are unmounted while the application and parent window still exist, because
    // their records are kept outside the fixture and would otherwise reach the next test.
    for (const GRef<GtkWidget>& content : contents_)
      backend_.unmount_node(GRef<GObject>::retain(G_OBJECT(content.get())));
    g_application_set_default(nullptr);
    qor_testing::destroy_application_windows(app_.get());
    // The condition never holds, so the loop runs for the full 20 ms and work queued by the
    // destruction gets its turn before the next test.
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // Creates the record only; no frame exists until a child is attached or the preferences window
  // is configured. The pointer returned is borrowed, with the reference kept in `contents_`.
  GtkWidget* registered(double width = 300, double height = 200, const char* title = "Tidy") {
    GtkWidget* content = register_dialog(kDialogNode, title, parent_.window, width, height);
    contents_.push_back(GRef<GtkWidget>::retain(content));  // as the tree holds it
    return content;
  }
  // Attaches a child, which builds the frame, and waits for the first presentation.
  SharedDialogRecord presented(GtkWidget* content) {
    attach_child(content);
    // Holding the shared record lets a test look at the dialog after closing, when a lookup by
    // content finds nothing. It may be null, so the wait tests it first and callers assert it.
    const SharedDialogRecord record = dialog_record_of(content);
    EXPECT_TRUE(qor_testing::pump_until([&] { return record && record->presented; }));
    return record;
  }
  void attach_child(GtkWidget* content) {
    GtkWidget* child = gtk_label_new("inside");
    backend_.attach_child(G_OBJECT(content), G_OBJECT(child), 0);
  }
  void settle() {
    // Waits the whole 50 ms on purpose: a check that something did not happen means little until
    // idle work has had time to run.
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }
  std::size_t count_of(std::uint64_t node, qor_core::EventKind kind) const {
    std::size_t count = 0;
    // Each comparison adds 0 or 1. With ActiveChanged for 9, ActiveChanged for 5 and
    // CloseRequested for 9 in the list, asking for node 9 and CloseRequested gives 1.
    for (const auto& [target, event] : *events_) count += target == node && event.kind() == kind;
    return count;
  }

  // Members are destroyed in reverse order, so the contents and the backend let go of their
  // references before the application does.
  GRef<GtkApplication> app_;
  ApplicationWindow parent_;
  GtkBackend backend_;
  std::shared_ptr<Delivered> events_;
  // Whatever is still listed here is unmounted in TearDown; a test that unmounts a content itself
  // must empty the list first.
  std::vector<GRef<GtkWidget>> contents_;
};

TEST_F(RegisteredDialogs, TheFrameComesWithTheFirstChildAndShowsAtIdle) {
  GtkWidget* content = registered();
  const SharedDialogRecord record = dialog_record_of(content);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->dialog) << "no frame before a child";
  attach_child(content);
  ASSERT_TRUE(record->dialog);
  GtkWidget* dialog = record->dialog.get();
  EXPECT_TRUE(is_qor_dialog(dialog));
  // Holds only because the main loop has not run since the child was attached; pumping before this
  // line would let the idle presentation happen.
  EXPECT_FALSE(gtk_widget_get_visible(dialog)) << "the first presentation waits for idle";
  attach_child(content);
  EXPECT_EQ(record->dialog.get(), dialog) << "a second child keeps the frame";
  ASSERT_TRUE(qor_testing::pump_until([&] { return record->presented; }));
  EXPECT_TRUE(gtk_widget_get_visible(dialog));
  EXPECT_TRUE(record->presented_at.has_value());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Tidy");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(parent_.window));
  EXPECT_TRUE(gtk_widget_is_ancestor(content, qor_dialog_get_sheet(dialog)));
  EXPECT_EQ(topmost_presented_dialog(), kDialogNode) << "Escape over the main window goes to it";
}

// The registered height counts the content alone, so the dialog's height is the header bar's plus
// the content's, while the width has a lower limit.
TEST_F(RegisteredDialogs, ItsSizeFollowsTheContentUnderTheHeaderBar) {
  GtkWidget* content = registered(300, 200);
  const SharedDialogRecord record = presented(content);
  ASSERT_TRUE(record);
  GtkWidget* dialog = record->dialog.get();
  GtkWidget* header = nullptr;
  // Climbs from the content's grandparent and, at each ancestor, looks one level inside every
  // child, since the header bar sits within a wrapper beside the content's branch. Both loops stop
  // at the first one found.
  for (GtkWidget* w = gtk_widget_get_parent(gtk_widget_get_parent(content));
       w != nullptr && !header; w = gtk_widget_get_parent(w)) {
    for (GtkWidget* c = gtk_widget_get_first_child(w); c != nullptr && !header;
         c = gtk_widget_get_next_sibling(c)) {
      if (GtkWidget* bar = gtk_widget_get_first_child(c); bar && ADW_IS_HEADER_BAR(bar))
        header = bar;
    }
  }
  ASSERT_NE(header, nullptr);
  int natural = 0;
  // A width of -1 asks for the height without a width constraint; only the natural height is
  // wanted, so the minimum and baselines are passed as null.
  gtk_widget_measure(header, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
  const int bar = dialog_header_height(natural);
  EXPECT_EQ(qor_dialog_get_content_width(dialog), 640) << "never narrower than 640";
  // With a bar 46 high this is 246, although the width asked for, 300, was raised to 640.
  EXPECT_EQ(qor_dialog_get_content_height(dialog), bar + 200);
  // 800.4 becomes 800, above the lower limit and so used as it is. 100.5 must become 101; rounding
  // half to even would give 100, so the value tells the two apart.
  backend_.set_content_size(G_OBJECT(content), 800.4, 100.5);
  EXPECT_EQ(qor_dialog_get_content_width(dialog), 800);
  EXPECT_EQ(qor_dialog_get_content_height(dialog), bar + 101) << "rounded half away from zero";
}

// A positive measure is taken as it is, zero or a negative one becomes 47, and no measure at all
// counts as no header, 0.
TEST(DialogHeaderHeight, MeasuredHeightsAndTheirFallbacks) {
  const std::pair<std::optional<int>, int> cases[] = {
      {46, 46}, {0, 47}, {-5, 47}, {std::nullopt, 0}};
  for (const auto& [measured, expected] : cases) {
    // The -999 only labels the case without a measure in a failure message; it is never passed to
    // the function.
    EXPECT_EQ(dialog_header_height(measured), expected) << measured.value_or(-999);
  }
}

TEST_F(RegisteredDialogs, ClosingBeforeThePresentationReportsOnceAndShowsNothing) {
  GtkWidget* content = registered();
  attach_child(content);
  const SharedDialogRecord record = dialog_record_of(content);
  ASSERT_TRUE(record && record->dialog);
  // The frame stays valid after the close because `record` still holds it, which allows the
  // visibility check further down.
  GtkWidget* dialog = record->dialog.get();
  backend_.close_dialog(G_OBJECT(content));
  EXPECT_FALSE(dialog_record_of(content)) << "dropped at once";
  EXPECT_EQ(count_of(kDialogNode, qor_core::EventKind::CloseRequested), 0u) << "reported at idle";
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return count_of(kDialogNode, qor_core::EventKind::CloseRequested) == 1u; }));
  // The first report has arrived by now; waiting on would reveal a second one, or the idle
  // presentation still going ahead after the close.
  settle();
  EXPECT_FALSE(record->presented);
  EXPECT_FALSE(gtk_widget_get_visible(dialog));
  EXPECT_EQ(count_of(kDialogNode, qor_core::EventKind::CloseRequested), 1u);
  // The record is already gone, so closing again must neither fail nor report.
  backend_.close_dialog(G_OBJECT(content));
  settle();
  EXPECT_EQ(count_of(kDialogNode, qor_core::EventKind::CloseRequested), 1u);
}

TEST_F(RegisteredDialogs, ClosedTellsTheDialogThenItsParentThenAsksToClose) {
  GtkWidget* content = registered();
  const SharedDialogRecord record = presented(content);
  ASSERT_TRUE(record);
  // Drops what the presentation delivered, so that the comparison below covers the closing alone.
  events_->clear();
  ASSERT_TRUE(press_bound_key(record->dialog.get(), GDK_KEY_Escape)) << "Escape closes it";
  // Compares the whole list, so order matters and extras fail. The loop is not run in between:
  // closing a presented dialog reports at once, unlike closing one that was never shown.
  EXPECT_EQ(*events_, (Delivered{{kDialogNode, TreeEvent::ActiveChanged{false}},
                                 {kParentNode, TreeEvent::ActiveChanged{true}},
                                 {kDialogNode, TreeEvent::CloseRequested{}}}));
  EXPECT_FALSE(dialog_record_of(content));
  EXPECT_EQ(topmost_presented_dialog(), std::nullopt);
  // The tree's own close afterwards finds nothing left to do.
  backend_.close_dialog(G_OBJECT(content));
  settle();
  // Still the three events from Escape: the later close added nothing, even at idle.
  EXPECT_EQ(events_->size(), 3u);
}

TEST_F(RegisteredDialogs, TheTreeClosesAPresentedDialogThroughItsClosedSignal) {
  GtkWidget* content = registered();
  const SharedDialogRecord record = presented(content);
  ASSERT_TRUE(record);
  events_->clear();
  backend_.present_dialog(G_OBJECT(content));  // again: still one dialog
  backend_.close_dialog(G_OBJECT(content));
  EXPECT_TRUE(qor_dialog_is_closed(record->dialog.get()));
  // One report although the dialog was presented twice, and it is there without running the loop.
  EXPECT_EQ(count_of(kDialogNode, qor_core::EventKind::CloseRequested), 1u);
  backend_.present_dialog(G_OBJECT(content));
  EXPECT_FALSE(gtk_widget_get_visible(record->dialog.get())) << "a closed dialog stays closed";
}

TEST_F(RegisteredDialogs, ThePreferencesWindowIsMadeOnceForItsNode) {
  // The window belongs to a registered node, so asking before registration answers null instead of
  // creating one.
  EXPECT_EQ(configure_preferences_dialog(kDialogNode), nullptr) << "nothing registered";
  GtkWidget* content = registered(560, 640, "Preferences");
  // Makes the frame before any child is attached; the child attached later must find this window
  // and keep it.
  AdwPreferencesWindow* window = configure_preferences_dialog(kDialogNode);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(configure_preferences_dialog(kDialogNode), window);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(window)), "Preferences");
  const SharedDialogRecord record = dialog_record_of(content);
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->preferences);
  attach_child(content);
  EXPECT_EQ(record->dialog.get(), GTK_WIDGET(window)) << "a child does not build a second frame";
  ASSERT_TRUE(qor_testing::pump_until([&] { return record->presented; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
  // At the registered size, not libadwaita's 640 by 576.
  int default_width = 0;
  int default_height = 0;
  // The default size is what was asked for and can be read at once; the allocated size is checked
  // separately below, after the window has been laid out.
  gtk_window_get_default_size(GTK_WINDOW(window), &default_width, &default_height);
  EXPECT_EQ(default_width, 560);
  EXPECT_EQ(default_height, 640);
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return gtk_widget_get_width(GTK_WIDGET(window)) > 0; }));
  // The allocation may differ a little from the size asked for, hence the tolerance of 10 pixels.
  EXPECT_NEAR(gtk_widget_get_width(GTK_WIDGET(window)), 560, 10);
  EXPECT_NEAR(gtk_widget_get_height(GTK_WIDGET(window)), 640, 10);
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(window)));
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(window)), GTK_WINDOW(parent_.window));
  events_->clear();
  backend_.close_dialog(G_OBJECT(content));
  // The preferences window is another kind of widget than the plain frame, yet it must report the
  // same three events in the same order.
  EXPECT_EQ(*events_, (Delivered{{kDialogNode, TreeEvent::ActiveChanged{false}},
                                 {kParentNode, TreeEvent::ActiveChanged{true}},
                                 {kDialogNode, TreeEvent::CloseRequested{}}}));
  EXPECT_EQ(configure_preferences_dialog(kDialogNode), nullptr) << "closed";
}

TEST_F(RegisteredDialogs, APlainFrameIsNoPreferencesWindow) {
  GtkWidget* content = registered();
  attach_child(content);
  // The child has already built a plain frame for this node, and that frame is neither replaced
  // nor handed out as a preferences window.
  EXPECT_EQ(configure_preferences_dialog(kDialogNode), nullptr);
}

TEST_F(RegisteredDialogs, UnmountingTheContentTakesTheDialogWithoutReports) {
  GtkWidget* content = registered();
  const SharedDialogRecord record = presented(content);
  ASSERT_TRUE(record);
  events_->clear();
  // Gives up the fixture's reference so that TearDown does not unmount the same content a second
  // time.
  contents_.clear();
  backend_.unmount_node(GRef<GObject>::retain(G_OBJECT(content)));
  EXPECT_FALSE(dialog_record_of(content));
  EXPECT_FALSE(gtk_widget_get_visible(record->dialog.get()));
  // Reports can come at idle, so the list counts as empty only after the loop has run.
  settle();
  EXPECT_TRUE(events_->empty());
}

TEST_F(RegisteredDialogs, ADialogIsCapturedByItsSheetOnceItHasAFrame) {
  GtkWidget* content = registered();
  EXPECT_EQ(backend_.capture_dialog(G_OBJECT(content)).error(), "dialog not presented");
  // Two levels of absence: no value means the widget is no dialog's content, while a value without
  // `presented_at` means a registered dialog that has not been shown yet.
  ASSERT_TRUE(dialog_presentation_of(content).has_value());
  EXPECT_FALSE(dialog_presentation_of(content)->presented_at) << "a capture waits for it";
  const SharedDialogRecord record = presented(content);
  ASSERT_TRUE(record);
  ASSERT_TRUE(dialog_presentation_of(content)->presented_at);
  GtkWidget* sheet = find_sheet_widget(record->dialog.get());
  ASSERT_EQ(sheet, qor_dialog_get_sheet(record->dialog.get()));
  // Being presented does not mean having a size; the sheet needs an allocation before its picture
  // can be compared with it.
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_width(sheet) > 0; }));
  const qor::Expected<qor_core::Bytes> png = backend_.capture_dialog(G_OBJECT(content));
  ASSERT_TRUE(png.ok()) << png.error();
  const capture_testing::DecodedPng decoded(png.value());
  ASSERT_TRUE(decoded.ok());
  // The whole dialog at its real size, not only the part drawn on (its header bar).
  GtkWidget* dialog = record->dialog.get();
  EXPECT_EQ(decoded.width(), gtk_widget_get_width(dialog));
  EXPECT_EQ(decoded.height(), gtk_widget_get_height(dialog));
  EXPECT_EQ(decoded.height(), gtk_widget_get_height(sheet));
  EXPECT_GE(decoded.height(), 200) << "the content's height is in the picture";
  EXPECT_FALSE(dialog_presentation_of(parent_.content).has_value()) << "no dialog's content";
}

// A capture of a just-presented dialog waits for it to settle, then for its own window to be
// mapped and painted once; an unmapped dialog waits again. Nothing is armed while it waits.
TEST_F(RegisteredDialogs, ACaptureWaitsUntilTheDialogIsMappedAndHasPainted) {
  using qor_core::CaptureCompleted;
  using qor_core::CapturePending;
  using qor_core::CaptureValue;
  GtkWidget* content = registered();
  // The slots are shared by the whole process, so the test compares with the count at the start
  // instead of expecting zero.
  const std::size_t slots_before = image_records().capture_slots.size();
  const auto capture = [&](std::uint32_t request) {
    return backend_.request_capture(G_OBJECT(content), request).value();
  };
  EXPECT_EQ(capture(1), CaptureValue{CapturePending{}}) << "not presented";
  const SharedDialogRecord record = presented(content);
  ASSERT_TRUE(record);
  GtkWidget* dialog = record->dialog.get();
  EXPECT_EQ(capture(1), CaptureValue{CapturePending{}}) << "still coming in";
  EXPECT_EQ(image_records().capture_slots.size(), slots_before) << "nothing armed while it settles";

  // Runs past the settling time with 50 ms to spare, so that only mapping and painting can still
  // hold the capture back.
  qor_testing::pump_until([] { return false; }, kDialogSettleTime + std::chrono::milliseconds(50));
  ASSERT_TRUE(gtk_widget_get_mapped(dialog));
  // Asks with the same request number each time: repeating a request is how its progress is read,
  // pending until the window has painted and completed after that.
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return capture(1) == CaptureValue{CaptureCompleted{}}; }));
  EXPECT_TRUE(image_records().capture_slots.lookup(dialog).has_value())
      << "armed on the dialog's own window";
  EXPECT_FALSE(image_records().capture_slots.lookup(content).has_value());

  // Hiding unmaps the window. Request 2 must then stay pending, and the slot must go on holding
  // the result of request 1 instead of waiting for a paint that cannot come.
  gtk_widget_set_visible(dialog, FALSE);
  EXPECT_EQ(capture(2), CaptureValue{CapturePending{}}) << "an unmapped dialog paints nothing";
  EXPECT_EQ(image_records().capture_slots.lookup(dialog)->slot->read(),
            CaptureValue{CaptureCompleted{}})
      << "the hidden dialog's slot was not armed for the new request";
}

// Through the tree: a transient window over the main window is a registered dialog.
TEST_F(RegisteredDialogs, TheTreeOpensADialogOverItsParentAsARegisteredDialog) {
  auto backend = std::make_unique<GtkBackend>();
  // The main content is set first because the next statement moves the backend into the tree,
  // after which this pointer is empty.
  backend->set_main_content(parent_.content);
  qor_core::Tree tree(std::move(backend), GRef<GObject>::retain(G_OBJECT(parent_.content)), 960,
                      640);
  qor_core::AppDescription description;
  description.title = "Dialog";
  description.width = 300;
  description.height = 200;
  // Counted before opening, so that the check below shows the dialog did not become one more
  // application window.
  const std::size_t windows = g_list_length(gtk_application_get_windows(app_.get()));
  const qor_core::WindowOpening opened =
      qor_core::TreeWindows(tree).open_window(description, true, {300, 200});
  ASSERT_EQ(opened.form, qor_core::WindowOpenForm::Opened);
  // The handle keeps a reference to the content, so it can still be looked up after the tree has
  // discarded the node.
  const std::optional<GRef<GObject>> content =
      qor_core::TreeStructure(tree).native_handle(opened.root);
  ASSERT_TRUE(content);
  const SharedDialogRecord record = dialog_record_of(GTK_WIDGET(content->get()));
  ASSERT_TRUE(record);
  EXPECT_EQ(record->node, opened.root.bits());
  EXPECT_EQ(record->title, "Dialog");
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_.get())), windows)
      << "no application window is opened for it";
  qor_core::TreeWindows(tree).discard_window(opened.root);
  // The record is checked only after a layout has been requested and committed following the
  // discard.
  qor_core::TreeLayout layout(tree);
  layout.request_layout();
  layout.commit_layout();
  EXPECT_FALSE(dialog_record_of(GTK_WIDGET(content->get())));
}

}  // namespace
}  // namespace qor_toolkit_gtk::registered_dialogs_gui_test
