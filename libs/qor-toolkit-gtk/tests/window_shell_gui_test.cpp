// The window shell on real widgets: chrome by title-bar style, minimum sizes, transparency, the
// main window's single assembly, window controls and the toolbar view.

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compat/toolbar_view.hpp"
#include "delivered_events.hpp"
#include "qor/borrow_cell.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/finalize_watch.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "shell/drag_region.hpp"
#include "shell/shell_records.hpp"
#include "shell/window_controls.hpp"

namespace qor_toolkit_gtk::window_shell_gui_test {
namespace {

// These tests call the shell's functions directly, without a tree. SetUp provides a registered
// application and TearDown destroys the windows that belong to it; a window made with plain
// gtk_window_new() is not among them, so a test that makes one destroys it itself.
class WindowShell : public testing::Test {
 protected:
  void SetUp() override { app_ = qor_testing::registered_test_application("org.qor.ShellTest"); }
  void TearDown() override { qor_testing::destroy_application_windows(app_.get()); }

  // The 7 is the node number the window reports its events under; the toplevel state test at the
  // end expects exactly that number as the event's target.
  GtkWindow* open(const qor_core::AppDescription& description) {
    return GTK_WINDOW(create_application_window(app_.get(), description, true, 7).window);
  }

  qor_core::GRef<GtkApplication> app_;
};

// A header bar whose natural height is the given number of pixels.
GtkWidget* header_of_height(int height) {
  GtkWidget* bar = adw_header_bar_new();
  // GTK takes a size request as a lower bound, so the bar may come out taller under the theme.
  // Tests therefore measure the result with natural_height() instead of counting on the number
  // they passed.
  gtk_widget_set_size_request(bar, -1, height);
  gtk_widget_add_css_class(bar, "flat");
  return bar;
}

TEST_F(WindowShell, StandardStyleAddsTheHeaderHeightToTheMinimumSize) {
  qor_core::AppDescription description;
  description.min_size = std::pair{320.0, 400.0};
  GtkWidget* window = adw_application_window_new(app_.get());
  GtkWidget* header = header_of_height(46);
  // Measured before the bar is put into the window, as the expected minimum is built from it: a
  // natural height of 46 turns a minimum of 400 into 446. The minimum width of 320 stays as
  // described.
  const int natural = natural_height(header);
  ASSERT_GE(natural, 46);
  EXPECT_TRUE(assemble_window_content(GTK_WINDOW(window), toolbar_view_new(), header, description));
  int width = 0;
  int height = 0;
  gtk_widget_get_size_request(window, &width, &height);
  EXPECT_EQ(width, 320);
  EXPECT_EQ(height, 400 + natural);
  const auto record = tracked_window(GTK_WINDOW(window));
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->has_top_bar);
  EXPECT_FALSE(record->title_bar_inset);
}

TEST_F(WindowShell, OverlayStyleWithAFlatHeaderUsesFortySevenPixelBoxes) {
  qor_core::AppDescription description;
  description.title_bar = qor_core::TitleBarStyle::Overlay;
  description.min_size = std::pair{320.0, 400.0};
  GtkWidget* window = adw_application_window_new(app_.get());
  GtkWidget* header = adw_header_bar_new();
  gtk_widget_set_visible(header, FALSE);  // a hidden widget measures 0
  ASSERT_EQ(natural_height(header), 0);
  // The result is false here and true for the standard style, where the header bar becomes a top
  // bar.
  EXPECT_FALSE(
      assemble_window_content(GTK_WINDOW(window), toolbar_view_new(), header, description));
  const auto record = tracked_window(GTK_WINDOW(window));
  ASSERT_TRUE(record);
  // The header measures 0, so there is no height to take the inset from and 47 is used in its
  // place. The boxes that hold the window controls get the same height, which keeps them in line
  // with the inset.
  EXPECT_EQ(record->title_bar_inset, 47.0);
  ASSERT_EQ(record->window_controls.size(), 2u);
  GtkWidget* box = gtk_widget_get_parent(record->window_controls[0].get());
  int box_height = 0;
  gtk_widget_get_size_request(box, nullptr, &box_height);
  EXPECT_EQ(box_height, 47);
  EXPECT_TRUE(GTK_IS_OVERLAY(adw_application_window_get_content(ADW_APPLICATION_WINDOW(window))));
  // No standard header bar: sizes are not enlarged.
  EXPECT_EQ(title_bar_height(GTK_WINDOW(window)), 0.0);
  int height = 0;
  gtk_widget_get_size_request(window, nullptr, &height);
  EXPECT_EQ(height, 400);
}

TEST_F(WindowShell, OtherStylesHaveNoTopBar) {
  qor_core::AppDescription description;
  description.title_bar = qor_core::TitleBarStyle::None;
  description.decorated = false;
  description.resizable = false;
  GtkWindow* window = open(description);
  EXPECT_EQ(title_bar_height(window), 0.0);
  EXPECT_FALSE(gtk_window_get_decorated(window));
  EXPECT_FALSE(gtk_window_get_resizable(window));
  // The toolbar view is the window's content directly; the overlay style, by contrast, has a
  // GtkOverlay there.
  EXPECT_TRUE(is_toolbar_view(adw_application_window_get_content(ADW_APPLICATION_WINDOW(window))));
}

TEST_F(WindowShell, SizesAreClampedToThirtyTwoBits) {
  EXPECT_EQ(clamp_to_int32(1e12), 2147483647);
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int, so
  // the literal with a minus sign in front would have a wider type.
  EXPECT_EQ(clamp_to_int32(-1e12), -2147483647 - 1);
  EXPECT_EQ(clamp_to_int32(std::nan("")), 0);
  // The fraction is cut off, not rounded: 959.9 gives 959. Values beyond the range stop at its
  // nearest end, and a value that is not a number gives 0.
  EXPECT_EQ(clamp_to_int32(959.9), 959);
  qor_core::AppDescription description;
  description.width = 1e12;
  int width = 0;
  int height = 0;
  // The same clamp has to be applied on the way to GTK: a described width of 1e12 arrives as the
  // largest int instead of an overflowed conversion.
  gtk_window_get_default_size(open(description), &width, &height);
  EXPECT_EQ(width, 2147483647);
}

TEST_F(WindowShell, TransparentStyleInstallsItsStyleSheetOnce) {
  EXPECT_EQ(kTransparentWindowCss.size(), 90u);
  qor_core::AppDescription description;
  description.window_style = qor_core::WindowStyle::Transparent;
  GtkWindow* first = open(description);
  // The flag is kept in the shell's shared state and not with a window, so it still stands when
  // the second window opens. The style class is set window by window, which is why a standard
  // window opened later must not have it.
  EXPECT_TRUE(shell_state().transparent_css_installed);
  GtkWindow* second = open(description);
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(first), "qor-transparent"));
  EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(second), "qor-transparent"));
  description.window_style = qor_core::WindowStyle::Standard;
  EXPECT_FALSE(gtk_widget_has_css_class(GTK_WIDGET(open(description)), "qor-transparent"));
}

TEST_F(WindowShell, TrackingDropsWindowsThatAreGone) {
  qor_core::AppDescription description;
  GtkWindow* gone = open(description);
  gtk_window_destroy(gone);
  open(description);
  // Two windows were opened and one destroyed, so a count of 1 means that the destroyed window's
  // entry is gone and the later one's is there.
  EXPECT_EQ(shell_state().windows.borrow()->size(), 1u);
}

TEST_F(WindowShell, ASecondActivationBuildsNoSecondMainWindow) {
  qor::BorrowCell<Activation> activation;
  int built = 0;
  // The guard from borrow_mut() is a temporary that ends with its statement, so nothing is
  // borrowed any more when assemble_shell_window() gets the cell.
  activation.borrow_mut()->description = qor_core::AppDescription{};
  activation.borrow_mut()->build = [&built](std::unique_ptr<qor_core::Backend>,
                                            qor_core::GRef<GObject>, double, double) { ++built; };
  // A null backend is enough, because the build function above ignores its arguments and just
  // counts its calls.
  activation.borrow_mut()->make_backend = [](GtkWidget*) {
    return std::unique_ptr<qor_core::Backend>();
  };
  assemble_shell_window(activation, app_.get());
  // The same cell is passed a second time, as on a second activation. Neither the build count nor
  // the application's window list may grow.
  assemble_shell_window(activation, app_.get());
  EXPECT_EQ(built, 1);
  EXPECT_EQ(g_list_length(gtk_application_get_windows(app_.get())), 1u);
}

TEST_F(WindowShell, TheMainOverlayWindowReportsItsInset) {
  qor_testing::CaptureLog log;
  qor::BorrowCell<Activation> activation;
  qor_core::AppDescription description;
  description.title_bar = qor_core::TitleBarStyle::Overlay;
  activation.borrow_mut()->description = description;
  activation.borrow_mut()->build = [](std::unique_ptr<qor_core::Backend>, qor_core::GRef<GObject>,
                                      double, double) {};
  activation.borrow_mut()->make_backend = [](GtkWidget*) {
    return std::unique_ptr<qor_core::Backend>();
  };
  assemble_shell_window(activation, app_.get());
  // The application has no other window, so the head of its list is the one just assembled. The
  // condition keeps an empty list, which is a null pointer, from being dereferenced.
  const auto record = tracked_window(gtk_application_get_windows(app_.get())
                                         ? GTK_WINDOW(gtk_application_get_windows(app_.get())->data)
                                         : nullptr);
  ASSERT_TRUE(record && record->title_bar_inset);
  EXPECT_TRUE(log.contains("DEBUG qor_toolkit_gtk::shell: gtk: overlay title bar inset " +
                           std::to_string(static_cast<int>(*record->title_bar_inset))))
      << testing::PrintToString(log.lines());
}

// An application icon that cannot be installed leaves the window without one and says so where
// a user reading the log sees it.
TEST_F(WindowShell, AnApplicationIconThatCannotBeInstalledIsAWarning) {
  qor_testing::CaptureLog log;
  GtkWidget* window = gtk_window_new();
  qor_core::AppDescription description;
  description.icon = "no_such_image";
  apply_application_icon(GTK_WINDOW(window), description, "dev.qor.ShellTest");
  EXPECT_EQ(gtk_window_get_icon_name(GTK_WINDOW(window)), nullptr);
  // The level is padded to five letters in the log, hence the two spaces after WARN where DEBUG
  // has one.
  EXPECT_TRUE(log.contains(
      R"(WARN  qor_toolkit_gtk::shell: gtk: no application icon from image "no_such_image")"))
      << testing::PrintToString(log.lines());
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(WindowShell, OpenRequestsAreLoggedAndActivateTheApplication) {
  qor_testing::CaptureLog log;
  int activations = 0;
  // The unary plus turns the lambda, which captures nothing, into a plain function pointer that
  // G_CALLBACK can cast. The counter travels as the signal's user data.
  g_signal_connect(app_.get(), "activate",
                   G_CALLBACK(+[](GApplication*, gpointer count) { ++*static_cast<int*>(count); }),
                   &activations);
  const auto file = qor_core::GRef<GFile>::adopt(g_file_new_for_uri("file:///tmp/a%20b.txt"));
  const auto web = qor_core::GRef<GFile>::adopt(g_file_new_for_uri("https://example.org/x"));
  GFile* files[] = {file.get(), web.get()};
  on_open_request(files, G_APPLICATION(app_.get()));
  // The addresses are logged in their encoded form: the "%20" must not appear as a space. Both
  // files make one log line and, as checked below, one activation.
  EXPECT_TRUE(log.contains(
      R"(DEBUG qor_toolkit_gtk: gtk: open request ["file:///tmp/a%20b.txt", "https://example.org/x"])"))
      << testing::PrintToString(log.lines());
  EXPECT_EQ(activations, 1);
}

TEST_F(WindowShell, HoldingTwiceIsOneHold) {
  EXPECT_FALSE(application_held());
  // Without an application there is nothing to hold, so the request must leave the state as it
  // was.
  set_application_hold(true, nullptr);
  EXPECT_FALSE(application_held());
  set_application_hold(true, G_APPLICATION(app_.get()));
  set_application_hold(true, G_APPLICATION(app_.get()));
  EXPECT_TRUE(application_held());
  // One release ends the hold although it was asked for twice. GApplication counts its holds, so
  // passing both on would leave one behind. The release names no application and must still work.
  set_application_hold(false, nullptr);
  EXPECT_FALSE(application_held());
}

// A window's records leave with it, so a later window at the same address starts afresh, and
// the shell's record lets go of the header bar and window controls at once, even when no other
// window opens after it.
TEST_F(WindowShell, AClosedWindowLeavesNoRecords) {
  using qor_core::TitleBarStyle;
  for (const TitleBarStyle title_bar : {TitleBarStyle::HeaderBar, TitleBarStyle::Overlay}) {
    SCOPED_TRACE(static_cast<int>(title_bar));
    qor_core::AppDescription description;
    description.title_bar = title_bar;
    GtkWindow* window = open(description);
    // After the window is destroyed this pointer serves as a lookup key and is not dereferenced.
    auto* widget = GTK_WIDGET(window);
    // A reference, not a copy: the checks after the destruction have to see the registries as they
    // are then.
    const ShellRecords& registries = shell_records();
    EXPECT_TRUE(registries.windows.contains(widget));
    EXPECT_EQ(registries.header_bars.contains(widget), title_bar == TitleBarStyle::HeaderBar);
    std::vector<std::unique_ptr<qor_testing::FinalizeWatch>> held;
    {
      // The record holds references to the header bar and the controls. It lives in a block of its
      // own so that they are released before the window is destroyed; otherwise the test itself
      // would keep the widgets alive and the finalize checks below would fail.
      const std::optional<ShellWindow> record = tracked_window(window);
      ASSERT_TRUE(record.has_value());
      held.push_back(std::make_unique<qor_testing::FinalizeWatch>(record->header_bar.get()));
      for (const auto& controls : record->window_controls) {
        held.push_back(std::make_unique<qor_testing::FinalizeWatch>(controls.get()));
      }
    }
    // One watch for the header bar, plus one for each of the two window controls that the overlay
    // style adds.
    EXPECT_EQ(held.size(), title_bar == TitleBarStyle::HeaderBar ? 1u : 3u);
    // Destroying a window does not have to free it at once, as other references may remain. The
    // weak reference shows when it is really gone, and the registries are checked after that.
    qor_core::GWeak<GObject> alive(G_OBJECT(window));
    gtk_window_destroy(window);
    ASSERT_TRUE(qor_testing::pump_until([&] { return !alive.lock(); }));
    EXPECT_FALSE(registries.windows.contains(widget));
    EXPECT_FALSE(registries.header_bars.contains(widget));
    for (const auto& watch : held) EXPECT_TRUE(watch->finalized());
  }
}

// The backend holds the process's application for the tray.
TEST_F(WindowShell, TheBackendHoldsTheApplication) {
  // The backend is given no application and holds the process's default one. If that were another
  // application, the checks below would say nothing about app_.
  ASSERT_EQ(g_application_get_default(), G_APPLICATION(app_.get()));
  GtkBackend backend;
  EXPECT_TRUE(backend.hold_application(true).ok());
  EXPECT_TRUE(application_held());
  EXPECT_TRUE(backend.hold_application(false).ok());
  EXPECT_FALSE(application_held());
}

TEST(WindowControls, LayoutsLoseTheButtonsAWindowDoesNotAllow) {
  struct Case {
    const char* layout;
    AllowedButtons allowed;
    const char* filtered;
  };
  // The three flags stand for close, minimize and maximize, in that order. In the first case only
  // maximize is allowed, so minimize and close go while "menu", which is no such button, stays. In
  // the fourth, dropping "close" from "icon,,close" leaves "icon,", as the empty entry is kept.
  // Names are compared without trimming, so " close" with its space survives although close is not
  // allowed. The last shows that unknown names and a second colon pass through unchanged.
  const Case cases[] = {
      {"menu:minimize,maximize,close", {false, false, true}, "menu:maximize"},
      {"menu:minimize,maximize,close", {true, true, true}, "menu:minimize,maximize,close"},
      {"close,minimize:", {true, false, true}, "close:"},
      {"icon,,close:minimize", {false, true, false}, "icon,:minimize"},
      {" close:maximize ", {false, true, true}, " close:maximize "},
      {"a:b:c", {false, false, false}, "a:b:c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_decoration_layout(c.layout, c.allowed), c.filtered) << c.layout;
  }
}

TEST_F(WindowShell, WindowChangesRefreshHeaderAndControls) {
  qor_core::AppDescription description;
  description.title_bar = qor_core::TitleBarStyle::Overlay;
  GtkWindow* overlay = open(description);
  setup_window(overlay, {10, std::nullopt, false});
  // The checks come after this second call, so they see what the later change left behind.
  // Minimizing is no longer allowed, and both the window controls and the header bar must have
  // been given the reduced layout.
  setup_window(overlay, {8, std::nullopt, false});
  const auto record = tracked_window(overlay);
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->minimizable);
  for (const auto& controls : record->window_controls) {
    EXPECT_STREQ(gtk_window_controls_get_decoration_layout(GTK_WINDOW_CONTROLS(controls.get())),
                 "menu:maximize");
  }
  EXPECT_STREQ(adw_header_bar_get_decoration_layout(ADW_HEADER_BAR(record->header_bar.get())),
               "menu:maximize");
  GtkWindow* untracked = GTK_WINDOW(gtk_window_new());
  // This window was not made by the shell and has no record, so there is no layout to give for it.
  EXPECT_FALSE(window_controls_layout(untracked, "menu:close"));
  gtk_window_destroy(untracked);
}

TEST(ToolbarView, BarsStackAboveTheContent) {
  auto held = qor_core::GRef<GtkWidget>::retain(toolbar_view_new());
  GtkWidget* view = held.get();
  // Watches the view from the start, so that the last check can tell whether anything besides this
  // test's own reference, such as a bar or the content, kept it alive.
  const qor_testing::FinalizeWatch watch(view);
  GtkWidget* first = gtk_label_new("first");
  GtkWidget* second = gtk_label_new("second");
  GtkWidget* content = gtk_label_new("content");
  toolbar_view_add_top_bar(view, first);
  toolbar_view_add_top_bar(view, second);
  toolbar_view_set_content(view, content);
  EXPECT_EQ(toolbar_view_get_content(view), content);
  GtkWidget* bars = toolbar_view_top_bars(view);
  // The order in which bars are added is their order from top to bottom: the first one added stays
  // the first child.
  EXPECT_EQ(gtk_widget_get_first_child(bars), first);
  EXPECT_EQ(gtk_widget_get_next_sibling(first), second);
  // The same call removes a top bar and, further down, the content; it has to find out for itself
  // which of the two the widget is.
  toolbar_view_remove(view, first);
  EXPECT_EQ(gtk_widget_get_first_child(bars), second);
  GtkWidget* replacement = gtk_label_new("replacement");
  // Setting new content replaces the old. The old label's pointer is not used after this, since
  // the view may have held its last reference.
  toolbar_view_set_content(view, replacement);
  EXPECT_EQ(toolbar_view_get_content(view), replacement);
  toolbar_view_remove(view, replacement);
  EXPECT_EQ(toolbar_view_get_content(view), nullptr);
  EXPECT_STREQ(G_OBJECT_TYPE_NAME(view), "QorToolbarView");
  // The view was not put into a window, so the test's reference is the last one and the view must
  // be finalized within this call.
  held.reset();
  EXPECT_TRUE(watch.finalized()) << "the last reference went";
}

TEST(GtkApplicationRun, ArgumentListAndApplicationId) {
  EXPECT_EQ(gtk_argument_list({}), (std::vector<std::string>{"qor"}));
  const std::vector<std::string> docs{"/tmp/a.txt", "b.txt"};
  // The "--" ends the options, so a document whose name starts with a dash is not read as one.
  // With no documents the list is just the program name, without the separator.
  EXPECT_EQ(gtk_argument_list(docs),
            (std::vector<std::string>{"qor", "--", "/tmp/a.txt", "b.txt"}));
  EXPECT_EQ(application_id_from(std::nullopt), qor::kFrameworkAppId);
  EXPECT_EQ(application_id_from("org.example.App"), "org.example.App");
  // The capture starts after the calls with no id and with a valid one, so the two warnings
  // counted at the end come from the calls below.
  qor_testing::CaptureLog log;
  EXPECT_EQ(application_id_from("no dots here"), qor::kFrameworkAppId);
  qor::set_built_in_app_id("org.example.Notes");
  EXPECT_EQ(application_id_from(""), "org.example.Notes") << "the application's own id";
  // The built-in id belongs to the whole process. It is put back so that tests run after this one
  // fall back to the framework's id again.
  qor::set_built_in_app_id(qor::kFrameworkAppId);
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_toolkit_gtk"), 2u);
}

TEST_F(WindowShell, ControlQActivatesTheQuitAction) {
  const qor_core::GRef<GSimpleAction> quit = add_quit_action(app_.get());
  // GTK returns a newly allocated, null-terminated array that the caller has to free, which the
  // owning wrapper does. The null in second place shows that the action has exactly one
  // accelerator.
  const qor_core::GOwned<gchar*> accels(
      gtk_application_get_accels_for_action(app_.get(), "app.quit"));
  ASSERT_NE(accels, nullptr);
  EXPECT_STREQ(accels.get()[0], "<Control>q");  // how GTK names "<Primary>q" on this platform
  EXPECT_EQ(accels.get()[1], nullptr);
  // The application's windows reach the action the accelerator names.
  GtkWindow* window = open(qor_core::AppDescription{});
  EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(window), "app.quit", nullptr));
  g_action_map_remove_action(G_ACTION_MAP(app_.get()), "quit");
}

TEST_F(WindowShell, MaximizingReportsNowAndTheSettledStateASecondLater) {
  qor_testing::CaptureLog log;
  GtkWindow* window = open(qor_core::AppDescription{});
  // Asked before the window maps, so that a display without a window manager applies it.
  request_window_state(window, 2);
  gtk_window_present(window);
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return log.contains("DEBUG qor_toolkit_gtk: gtk: window state now 2"); }));
  // This has to stay directly behind the wait above. The settled state is logged after a delay,
  // and running the main loop any longer here could let that line arrive and fail the check.
  EXPECT_FALSE(log.contains("gtk: window state settled at 2"));
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return log.contains("DEBUG qor_toolkit_gtk: gtk: window state settled at 2"); }));
}

TEST_F(WindowShell, TitlesReachTheWindowOfAContentContainer) {
  const ApplicationWindow built =
      create_application_window(app_.get(), qor_core::AppDescription{}, true, 7);
  GtkBackend backend;
  // The backend is handed the content container, not the window, and has to find the window from
  // it.
  backend.set_window_title(G_OBJECT(built.content), "Renamed");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(built.window)), "Renamed");
  // A widget that is no window's content changes nothing.
  const auto stray = qor_core::GRef<GtkWidget>::retain(gtk_label_new("x"));
  backend.set_window_title(G_OBJECT(stray.get()), "Other");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(built.window)), "Renamed");
}

TEST(BackendAppearance, ColourSchemeAndAnimations) {
  GtkBackend backend;
  backend.set_color_scheme(qor_core::Theme::Dark);
  EXPECT_EQ(adw_style_manager_get_color_scheme(adw_style_manager_get_default()),
            ADW_COLOR_SCHEME_FORCE_DARK);
  // The dark scheme is forced, so this holds whatever the desktop prefers. Going back to the
  // system theme below hands the choice to the desktop again, so darkness is not checked there.
  EXPECT_TRUE(backend.is_dark());
  backend.set_color_scheme(qor_core::Theme::System);
  EXPECT_EQ(adw_style_manager_get_color_scheme(adw_style_manager_get_default()),
            ADW_COLOR_SCHEME_DEFAULT);
  GtkSettings* settings = gtk_settings_get_default();
  // The setting is read before it is changed so that the original value can be put back at the
  // end. The settings object is shared by everything on the display, not owned by this test.
  gboolean animations = TRUE;
  g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
  g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
  EXPECT_TRUE(backend.prefers_reduced_motion());
  // The cases that run after this one in the same process animate.
  g_object_set(settings, "gtk-enable-animations", animations, nullptr);
}

TEST(DragRegions, OneRecordPerWidgetAndNoneOnceDisabled) {
  const auto held = qor_core::GRef<GtkWidget>::retain(gtk_label_new("title"));
  GtkWidget* widget = held.get();
  auto controllers = [widget] { return qor_testing::widget_controllers(widget).size(); };
  // Counted first because a label can have controllers of its own; the checks below compare with
  // this number and not with zero.
  const guint before = controllers();
  install_title_drag_gestures(widget, true);
  // The second installation must find the first one's record and add nothing: the count is the
  // starting number plus 2, not plus 4. Disabling then has to bring it back to where it began.
  install_title_drag_gestures(widget, true);
  EXPECT_EQ(drag_region_controller_count(widget), 2u);
  EXPECT_EQ(controllers(), before + 2);
  install_title_drag_gestures(widget, false);
  EXPECT_EQ(drag_region_controller_count(widget), 0u);
  EXPECT_EQ(controllers(), before);
}

TEST_F(WindowShell, TitleBarDoubleClickTogglesMaximize) {
  GtkWindow* window = open(qor_core::AppDescription{});
  // Before the window maps, so that a display without a window manager applies it.
  run_titlebar_action(window, "toggle-maximize", nullptr);
  // Had one of these two calls toggled as well, it would have undone the maximize asked for above,
  // and the wait at the end would fail.
  run_titlebar_action(window, "lower", nullptr);  // unknown: nothing
  run_titlebar_action(window, "menu", nullptr);   // no gesture: nothing
  gtk_window_present(window);
  EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_window_is_maximized(window) != FALSE; }));
}

// The click gesture of a drag region: a primary double press toggles maximization, a single one
// does nothing; a secondary press is taken for the window menu; other buttons are left alone.
TEST_F(WindowShell, TitleBarPressesByButtonAndCount) {
  GtkWindow* window = open(qor_core::AppDescription{});
  struct Case {
    guint button;
    int presses;
    bool taken;
    bool maximized;
  };
  // The cases share one window and run in order, so the last column is the state left after that
  // press and not the effect of the press alone. The window starts out unmaximized, the second
  // case maximizes it, the next three leave it so, and the final double press restores it.
  const Case cases[] = {
      {GDK_BUTTON_PRIMARY, 1, false, false}, {GDK_BUTTON_PRIMARY, 2, true, true},
      {GDK_BUTTON_PRIMARY, 3, false, true},  {GDK_BUTTON_MIDDLE, 2, false, true},
      {GDK_BUTTON_SECONDARY, 1, true, true}, {GDK_BUTTON_PRIMARY, 2, true, false},
  };
  for (const Case& c : cases) {
    // There is no gesture to open a menu from, yet the secondary press still has to count as
    // taken.
    EXPECT_EQ(title_bar_press(window, nullptr, c.button, c.presses), c.taken)
        << c.button << " x" << c.presses;
    // Read at once, without running the main loop: the window was not presented, so the change
    // does not wait for a window manager's answer.
    EXPECT_EQ(gtk_window_is_maximized(window) != FALSE, c.maximized)
        << c.button << " x" << c.presses;
  }
}

// A window made by create_application_window watches its toplevel surface: a state the desktop
// changes (here a minimize before the window maps) is reported to the window's node.
TEST_F(WindowShell, TheToplevelStateWatchReportsAMinimize) {
  const std::shared_ptr<Delivered> events = capture_delivered_events();
  GtkWindow* window = open(qor_core::AppDescription{});
  // Realizing creates the surface that the watch needs, without mapping the window. The check that
  // follows makes sure that neither step reported a state, so the first event can come only from
  // the minimize.
  gtk_widget_realize(GTK_WIDGET(window));
  ASSERT_TRUE(events->empty());
  gtk_window_minimize(window);
  EXPECT_TRUE(qor_testing::pump_until([&] { return !events->empty(); }));
  // The wait above does not end the test when it runs out, so this assertion keeps front() from
  // being called on an empty list.
  ASSERT_FALSE(events->empty());
  // The 7 is the node number that open() gave the window, and the 1 is the state number reported
  // for a minimized window.
  EXPECT_EQ(events->front(), (std::pair<std::uint64_t, qor_core::TreeEvent>{
                                 7, qor_core::TreeEvent::WindowStateChanged{1}}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::window_shell_gui_test
