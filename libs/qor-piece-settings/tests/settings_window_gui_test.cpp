// The settings window on real widgets: installed on GTK the settings get a window of their own,
// "qor.preferences", which the application menu's Preferences action and the route "settings"
// open, a second time presenting the same window. Opening it again and again leaves nothing
// behind; a page that no preferences window can take opens in a window of its own.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "qor/thread_slot.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menus.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "settings_renderers.hpp"

namespace qor_piece_settings_test::settings_window_gui_test {
namespace {

// A section with nothing in it: enough for a page.
qor_piece_settings::SettingsSection general_section() {
  return qor_piece_settings::SettingsSection("general", qor_piece_settings::TextSource("General"));
}

// Sets up an application with a main window and a tree, but opens no settings: each test installs
// its own preferences and chooses how to open them. Whether they show is read from GTK's list of
// toplevel windows, and whether the program knows them from the window registry. The tests compare
// the two views.
class SettingsWindow : public testing::Test {
 protected:
  void SetUp() override {
    home_.use_as_app_dirs();
    qor_core::set_toolkit_name("gtk");
    qor_localization::set_locale("en");
    app_ = qor_testing::registered_test_application("org.qor.SettingsTest");
    // Makes this application the one GLib hands out as the process default. The setting is global,
    // so TearDown clears it before the next test registers its own application.
    g_application_set_default(G_APPLICATION(app_.get()));
    main_ = qor_toolkit_gtk::create_application_window(app_.get(), qor_core::AppDescription{},
                                                       false, qor_core::kWindowRootBits);
    // The renderers are fixed when the backend is made, so the settings' kinds must be in the
    // registry that is passed here.
    auto backend = qor_toolkit_gtk::make_main_backend(qor_piece_settings_test::settings_renderers(),
                                                      main_.content);
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef<GObject>::retain(G_OBJECT(main_.content)), 960, 640));
    qor_core::install_reactive_hooks();
  }
  // The tree and thread state go before the windows. The closing loop destroys preferences windows
  // that are still visible; it ends because a destroyed window leaves the toplevel list, so the
  // next search finds another one or none.
  void TearDown() override {
    qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
    g_application_set_default(nullptr);
    qor_testing::destroy_application_windows(app_.get());
    while (GtkWindow* window = settings_window()) gtk_window_destroy(window);
  }

  // The preferences window the settings are shown in, once it shows.
  static GtkWindow* settings_window() {
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      // The list model returns a new reference for each item, so it is adopted and released at the
      // end of the pass. The pointer returned below is therefore borrowed and holds while GTK
      // keeps the window.
      auto item = qor_core::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      // Hidden windows are skipped, so a window that has been created but not yet presented does
      // not count as showing.
      if (ADW_IS_PREFERENCES_WINDOW(item.get()) && gtk_widget_get_visible(GTK_WIDGET(item.get()))) {
        return GTK_WINDOW(item.get());
      }
    }
    return nullptr;
  }
  static bool shows_settings() { return settings_window() != nullptr; }
  // Counts hidden preferences windows too, unlike settings_window(). A duplicate that was created
  // but not shown would still be noticed.
  static std::size_t preferences_windows() {
    std::size_t count = 0;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      auto item = qor_core::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      count += ADW_IS_PREFERENCES_WINDOW(item.get()) ? 1 : 0;
    }
    return count;
  }

  // The condition is never true, so the loop is pumped for the whole 50 ms. This suits cases where
  // work has to run out and there is no single event to wait for.
  void settle() const {
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  qor_testing::TempDir home_;
  qor_core::GRef<GtkApplication> app_;
  qor_toolkit_gtk::ApplicationWindow main_;
};

// Opens the window through the menu action first, then asks for it twice more, once by the action
// and once by the route. Both requests must lead to the window that is already there.
TEST_F(SettingsWindow, OpensFromTheMenuAndTheRouteAsOneWindow) {
  const qor_piece_settings::SharedPreferences prefs =
      qor_piece_settings::Preferences().section(general_section()).install();
  // No mode was set, so install() chose one. The main window is not used when the toolkit can open
  // another.
  ASSERT_FALSE(prefs->in_window) << "GTK has further windows and an app menu";
  // The menus are installed after the preferences, and an empty menu description is enough: the
  // Preferences action is added because settings exist.
  qor_core::install_menus({});
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app_.get()), "preferences");
  ASSERT_NE(action, nullptr) << "the menu got its Preferences entry";

  g_action_activate(action, nullptr);
  ASSERT_TRUE(qor_testing::pump_until(&shows_settings));
  GtkWindow* window = settings_window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "Preferences");
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 560) << "the settings window opens at its registered size";
  EXPECT_EQ(height, 640);
  // Kept along with the GtkWindow pointer, so the later checks cover both the registry's node and
  // the real window.
  const std::optional<qor_core::NodeId> node = qor_core::window_id_by_key("qor.preferences");
  ASSERT_TRUE(node);

  g_action_activate(action, nullptr);
  EXPECT_TRUE(qor_core::open_route("settings"));
  // Nothing is expected to change, so there is no condition to wait for. The fixed 200 ms give a
  // wrongly opened second window time to appear before the count.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(preferences_windows(), 1U) << "presented again, not opened twice";
  EXPECT_EQ(settings_window(), window);
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), node);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

// Neither menus nor an earlier opening come before the route here, so it must be able to create
// the window by itself.
TEST_F(SettingsWindow, TheRouteOpensItFirst) {
  qor_piece_settings::Preferences().section(general_section()).install();
  EXPECT_TRUE(qor_core::open_route("settings"));
  ASSERT_TRUE(qor_testing::pump_until(&shows_settings));
  EXPECT_STREQ(gtk_window_get_title(settings_window()), "Preferences");
}

TEST_F(SettingsWindow, ItsTitleFollowsALanguageSwitchWhileOpen) {
  qor_piece_settings::Preferences().section(general_section()).install();
  ASSERT_TRUE(qor_core::open_preferences());
  ASSERT_TRUE(qor_testing::pump_until(&shows_settings));
  ASSERT_STREQ(gtk_window_get_title(settings_window()), "Preferences");
  // The window stays open during the switch. Its title must follow the locale without being
  // reopened, and the loop is pumped because the change may arrive after the call returns.
  qor_localization::set_locale("fr");
  EXPECT_TRUE(qor_testing::pump_until([] {
    return g_strcmp0(gtk_window_get_title(settings_window()), "Préférences") == 0;
  })) << gtk_window_get_title(settings_window());
  qor_localization::set_locale("en");
  EXPECT_TRUE(qor_testing::pump_until([] {
    return g_strcmp0(gtk_window_get_title(settings_window()), "Preferences") == 0;
  })) << gtk_window_get_title(settings_window());
}

using qor_piece_settings::SettingsRow;
using qor_piece_settings::TextSource;
namespace row_kind = qor_piece_settings::row_kind;

// Looks for leaks by comparing the reactive runtime's counts of nodes and owners around 100
// openings. The rows use reactive sources as well as plain signals, since the bindings made for
// them must end with the window.
TEST_F(SettingsWindow, OpeningAndClosingItAgainAndAgainLeavesNothingBehind) {
  auto on = qor_reactive::Signal<bool>::create(true);
  auto busy = qor_reactive::Signal<bool>::create(false);
  row_kind::Button button;
  button.action = qor::share_fn<void()>([] {});
  // The busy state and the enabled state below come from different signals that outlive the
  // window. A binding that was not released would stay attached to them after closing.
  button.busy = qor_piece_settings::BoolSource::reactive([busy] { return busy.get(); });
  qor_piece_settings::SettingsSection general("general", TextSource("General"));
  general = std::move(general)
                .row(SettingsRow(row_kind::Toggle{on}, TextSource("Switch")))
                .row(SettingsRow(std::move(button), TextSource("Busy"))
                         .with_enabled(
                             qor_piece_settings::BoolSource::reactive([on] { return on.get(); })));
  qor_piece_settings::SettingsSection other("other", TextSource("Other"));
  other = std::move(other).row(SettingsRow(row_kind::Toggle{on}, TextSource("Again")));
  qor_piece_settings::Preferences()
      .section(std::move(general))
      .section(std::move(other))
      .own_providers_only()
      .in_window_mode(qor_piece_settings::InWindowMode::OwnWindow)
      .install();

  // A failed ASSERT inside the lambda returns from the lambda alone, so it ends that cycle and not
  // the whole test.
  const auto cycle = [&] {
    ASSERT_TRUE(qor_core::open_preferences());
    ASSERT_TRUE(qor_testing::pump_until(&shows_settings));
    const std::optional<qor_core::NodeId> window = qor_core::window_id_by_key("qor.preferences");
    ASSERT_TRUE(window);
    qor_core::close_window(*window);
    // Waits for both sides: the widget must no longer show and the registry must have dropped the
    // key. Otherwise the next cycle could find the old window and present it instead of building a
    // new one.
    ASSERT_TRUE(qor_testing::pump_until(
        [] { return !shows_settings() && !qor_core::window_id_by_key("qor.preferences"); }));
    settle();
  };
  // One cycle runs before the first measurement, so that whatever is set up once and kept on first
  // opening is not taken for a leak.
  cycle();
  const qor_reactive::RuntimeInfo before = qor_reactive::runtime_info();
  for (int i = 0; i < 100; ++i) cycle();
  const qor_reactive::RuntimeInfo after = qor_reactive::runtime_info();
  // The counts must match exactly. One node left behind by each closing would already make a
  // difference of 100.
  EXPECT_EQ(after.live_nodes, before.live_nodes);
  EXPECT_EQ(after.live_owners, before.live_owners);
}

// Any label showing `text` under `widget`.
GtkWidget* find_label(GtkWidget* widget, std::string_view text) {
  // Searches depth first and stops at the first exact match, testing the widget itself before its
  // children. The result is borrowed from the widget tree.
  if (GTK_IS_LABEL(widget) && gtk_label_get_text(GTK_LABEL(widget)) == text) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = find_label(child, text)) return found;
  }
  return nullptr;
}

// The caption "Nothing here" doubles as a marker: finding that label in a window proves that the
// section's page was built there.
qor_piece_settings::SharedPreferences install_one_section(qor_piece_settings::InWindowMode mode) {
  qor_piece_settings::SettingsSection general("general", TextSource("General"));
  general = std::move(general).row(SettingsRow(row_kind::Caption{}, TextSource("Nothing here")));
  return qor_piece_settings::Preferences()
      .section(std::move(general))
      .own_providers_only()
      .in_window_mode(mode)
      .install();
}

// Returns a factory, not a page, so each call builds a new label. The callers pass it on and leave
// it to the settings to decide when and where the page is built.
qor::SharedFn<qor_core::AnyPiece()> licence_page() {
  return qor::share_fn<qor_core::AnyPiece()>(
      [] { return qor_core::box_piece(qor_pieces::Label(std::string("Licence text"))); });
}

// With the preferences window open, a page has a place to go. Its label must turn up under that
// same window, and no window may be registered under the page's key.
TEST_F(SettingsWindow, APageGoesOntoThePreferencesWindowAsASubpage) {
  const qor_piece_settings::SharedPreferences prefs =
      install_one_section(qor_piece_settings::InWindowMode::OwnWindow);
  ASSERT_TRUE(qor_core::open_preferences());
  ASSERT_TRUE(qor_testing::pump_until(&shows_settings));
  GtkWidget* window = GTK_WIDGET(settings_window());
  EXPECT_NE(find_label(window, "Nothing here"), nullptr) << "the section's page is in it";

  qor_piece_settings::open_settings_page(prefs, "Licences", licence_page());
  EXPECT_TRUE(qor_testing::pump_until([&] { return find_label(window, "Licence text"); }))
      << "the page's content moved into the subpage";
  EXPECT_FALSE(qor_core::window_id_by_key("qor.settings-page:Licences")) << "no window of its own";
}

// Covers two ways of having no preferences window: with OwnWindow the panel is built into the main
// window instead, and with MainWindow no panel is built at all. In both the page must get its own
// window.
TEST_F(SettingsWindow, APageNoPreferencesWindowCanTakeOpensInAWindowOfItsOwn) {
  for (const auto mode : {qor_piece_settings::InWindowMode::OwnWindow,
                          qor_piece_settings::InWindowMode::MainWindow}) {
    const qor_piece_settings::SharedPreferences prefs = install_one_section(mode);
    if (mode == qor_piece_settings::InWindowMode::OwnWindow) {
      // A panel in the main window shows its pages in a view stack: no subpage can go there.
      const qor_core::NodeId root = qor_core::with_tree(
          [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
      // Builds the panel's content directly under the main window's root, without
      // open_preferences(), so a panel exists but no preferences window does.
      qor_core::build_any(*qor_piece_settings::preferences_panel_content(prefs), root);
      qor_core::relayout();
    }
    qor_piece_settings::open_settings_page(prefs, "Licences", licence_page());
    settle();
    const std::optional<qor_core::NodeId> opened =
        qor_core::window_id_by_key("qor.settings-page:Licences");
    ASSERT_TRUE(opened);
    // The ids of all registered windows are compared as a whole, so a second window is noticed
    // even if it was registered under another key.
    const std::vector<qor_core::NodeId> windows = qor_core::window_ids();

    qor_piece_settings::open_settings_page(prefs, "Licences", licence_page());
    settle();
    EXPECT_EQ(qor_core::window_ids(), windows) << "presented again, not opened twice";
    EXPECT_EQ(qor_core::window_id_by_key("qor.settings-page:Licences"), opened);
    // Closing must finish before the next pass, which uses the same title and so the same key. A
    // leftover window would be found there and hide a failure to open a new one.
    qor_core::close_window(*opened);
    ASSERT_TRUE(qor_testing::pump_until(
        [] { return !qor_core::window_id_by_key("qor.settings-page:Licences"); }));
  }
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_window_gui_test
