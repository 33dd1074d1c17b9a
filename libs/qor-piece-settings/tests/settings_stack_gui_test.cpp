// The settings inside the main window on real widgets: the stack opens a section by its route
// with the section's rows drawn natively, goes back to the root, and opens the About page from
// the root's About row.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qor/thread_slot.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings_test::settings_stack_gui_test {
namespace {

using qor_core::NodeId;
using qor_piece_settings::SettingsRouteKey;
namespace row_kind = qor_piece_settings::row_kind;

// Runs the settings stack inside a real GTK main window and walks through it by route. The fixture
// creates the window, gives a backend the settings renderers and installs a tree on the window's
// content; the test then builds the stack under the tree's root. Navigation passes through the
// preferences' route_request signal: the test writes it to open a section, and reads it to see
// that going back or tapping the About row changed it. Changes on screen need the main loop, so
// the helpers pump it until a condition holds.
class SettingsInTheMainWindow : public testing::Test {
 protected:
  void SetUp() override {
    home_.use_as_app_dirs();
    qor_core::set_toolkit_name("gtk");
    qor_localization::set_locale("en");
    app_ = qor_testing::registered_test_application("org.qor.SettingsStackTest");
    main_ = qor_toolkit_gtk::create_application_window(app_.get(), qor_core::AppDescription{},
                                                       false, qor_core::kWindowRootBits);
    // The backend finds a renderer by node kind, so the registry is filled from the piece's
    // registration functions before it is moved into the backend. Without them the settings' own
    // kinds would have nothing to draw them.
    qor_contract::RendererRegistry renderers;
    for (qor_contract::RegistrationFn entry : qor_piece_settings::renderer_registrations()) {
      const qor_contract::RendererRegistration registration = entry();
      renderers.emplace(registration.kind, registration);
    }
    auto backend = qor_toolkit_gtk::make_main_backend(std::move(renderers), main_.content);
    // The tree holds a reference of its own to the content widget, taken with retain, since main_
    // keeps using the same widget.
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef<GObject>::retain(G_OBJECT(main_.content)), 960, 640));
    qor_core::install_reactive_hooks();
    gtk_window_present(GTK_WINDOW(main_.window));
  }
  // The order matters: the owner is disposed while the tree is still installed, then the tree
  // goes, then the thread's state, and the windows last, after the tree that draws into them. The
  // owner is optional because SetUp does not make one, so a test may stop before it exists.
  void TearDown() override {
    if (owner_) qor_reactive::dispose_owner(*owner_);
    qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
    qor_testing::destroy_application_windows(app_.get());
  }

  std::optional<NodeId> find(std::string_view id) {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeElementIds(tree).find_by_element_id(id);
    });
  }
  // Returns the outcome of the pump, so an element that does not turn up gives false and the test
  // can go on to report it.
  bool appears(std::string_view id) {
    return qor_testing::pump_until([&] { return find(id).has_value(); });
  }
  bool goes(std::string_view id) {
    return qor_testing::pump_until([&] { return !find(id).has_value(); });
  }

  qor_testing::TempDir home_;
  qor_core::GRef<GtkApplication> app_;
  qor_toolkit_gtk::ApplicationWindow main_;
  std::optional<qor_reactive::OwnerKey> owner_;
};

// Walks one route after another on the same stack: root, the "general" section, back to the root,
// then About. Each step relies on the state the previous one left.
TEST_F(SettingsInTheMainWindow, OpensASectionGoesBackAndOpensAbout) {
  auto sound = qor_reactive::Signal<bool>::create(true);
  const qor_piece_settings::SharedPreferences prefs =
      qor_piece_settings::Preferences()
          .in_window_mode(qor_piece_settings::InWindowMode::MainWindow)
          .about(qor_piece_settings::AboutInfo{}.with_version("0.5.0").with_build("8"))
          .section(qor_piece_settings::SettingsSection("general",
                                                       qor_piece_settings::TextSource("General"))
                       .row(qor_piece_settings::SettingsRow(
                           row_kind::Toggle{sound}, qor_piece_settings::TextSource("Sound"))))
          .section(qor_piece_settings::SettingsSection("privacy",
                                                       qor_piece_settings::TextSource("Privacy"))
                       .row(qor_piece_settings::SettingsRow(
                           row_kind::Caption{}, qor_piece_settings::TextSource("None"))))
          .own_providers_only()
          .install();
  const NodeId root = qor_core::with_tree(
      [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).root(); });
  owner_ = qor_reactive::create_child_owner();
  qor_reactive::with_owner(*owner_, [&] {
    return qor_core::build_any(qor_piece_settings::settings_stack(prefs, false), root);
  });
  ASSERT_TRUE(appears("settings_root"));
  ASSERT_TRUE(find("prefs_group:general")) << "the root lists the sections";
  // The root may already have native rows, so the test remembers their number and later waits for
  // more, rather than for the first row to appear.
  const std::size_t rows_at_root = qor_piece_settings::detail::settings_gtk_state().rows.size();

  // The request is a path of section keys. One entry, "general", asks for that section directly
  // above the root, and an empty path means the root.
  prefs->route_request.set({std::string("general")});
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return qor_piece_settings::detail::settings_gtk_state().rows.size() > rows_at_root;
  })) << "the section's toggle row is drawn natively";
  {
    // The larger count does not say which row was added, so the titles of the drawn rows are
    // searched. The result is accumulated over the visits, because a later row must not reset a
    // match.
    bool sound_row = false;
    qor_piece_settings::detail::settings_gtk_state().rows.read([&](GtkWidget*, const auto& row) {
      sound_row = sound_row || std::string_view(adw_preferences_row_get_title(
                                   ADW_PREFERENCES_ROW(row.row.get()))) == "Sound";
    });
    EXPECT_TRUE(sound_row);
  }

  // The return value says that something took the back request. The route is then awaited
  // separately, as it need not be empty yet when the call returns.
  EXPECT_TRUE(qor_core::navigate_back());
  EXPECT_TRUE(qor_testing::pump_until([&] { return prefs->route_request.get_untracked().empty(); }))
      << "back pops the section";

  const std::optional<NodeId> about_row = find("settings_about");
  ASSERT_TRUE(about_row);
  // The tap is dispatched to the row's node, not clicked on its widget, so this checks the handler
  // and the navigation that follows.
  qor_core::dispatch_event(about_row->bits(), qor_core::TreeEvent::Tapped{});
  EXPECT_TRUE(appears("about_page"));
  // About has no section key, so its place in the path is an entry without a value. The path thus
  // has length one, which differs from the empty path of the root.
  EXPECT_EQ(prefs->route_request.get_untracked(), (std::vector<SettingsRouteKey>{std::nullopt}));
  EXPECT_TRUE(find("about_version"));
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_stack_gui_test
