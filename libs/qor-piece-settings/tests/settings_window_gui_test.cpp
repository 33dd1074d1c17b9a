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
#include "qor_core/posters.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_piece_settings_test {
namespace {

class SettingsWindow : public testing::Test {
 protected:
  void SetUp() override {
    home_.use_as_app_dirs();
    qor_core::set_toolkit_name("gtk");
    qor_localization::set_locale("en");
    app_ = qor_core::GRef<GtkApplication>::adopt(
        GTK_APPLICATION(g_object_new(ADW_TYPE_APPLICATION, "application-id", "org.qor.SettingsTest",
                                     "flags", G_APPLICATION_NON_UNIQUE, nullptr)));
    ASSERT_TRUE(g_application_register(G_APPLICATION(app_.get()), nullptr, nullptr));
    g_application_set_default(G_APPLICATION(app_.get()));
    main_ = qor_toolkit_gtk::create_application_window(app_.get(), qor_core::AppDescription{},
                                                       false, qor_core::kWindowRootBits);
    auto backend = std::make_unique<qor_toolkit_gtk::GtkBackend>();
    backend->set_main_content(main_.content);
    backend->set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
        [](std::uint64_t node, qor_core::TreeEvent event) {
          qor_core::on_native_event(node, std::move(event));
        }));
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_core::GRef<GObject>::retain(G_OBJECT(main_.content)), 960, 640));
    qor_core::install_reactive_hooks();
  }
  void TearDown() override {
    qor_core::install_tree(nullptr);
    qor::reset_thread_state_for_tests();
    g_application_set_default(nullptr);
    while (GList* windows = gtk_application_get_windows(app_.get())) {
      gtk_window_destroy(GTK_WINDOW(windows->data));
    }
  }

  std::size_t window_count() const {
    return g_list_length(gtk_application_get_windows(app_.get()));
  }
  // The application's window other than the main one.
  GtkWindow* settings_window() const {
    for (GList* it = gtk_application_get_windows(app_.get()); it != nullptr; it = it->next) {
      if (it->data != main_.window) return GTK_WINDOW(it->data);
    }
    return nullptr;
  }

  void settle() const {
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }

  qor_testing::TempDir home_;
  qor_core::GRef<GtkApplication> app_;
  qor_toolkit_gtk::ApplicationWindow main_;
};

TEST_F(SettingsWindow, OpensFromTheMenuAndTheRouteAsOneWindow) {
  const qor_piece_settings::SharedPreferences prefs = qor_piece_settings::Preferences().install();
  ASSERT_FALSE(prefs->in_window) << "GTK has further windows and an app menu";
  qor_core::install_menus({});
  GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app_.get()), "preferences");
  ASSERT_NE(action, nullptr) << "the menu got its Preferences entry";

  g_action_activate(action, nullptr);
  ASSERT_TRUE(qor_testing::pump_until([&] { return window_count() == 2; }));
  GtkWindow* window = settings_window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "Preferences");
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 560);
  const std::optional<qor_core::NodeId> node = qor_core::window_id_by_key("qor.preferences");
  ASSERT_TRUE(node);

  g_action_activate(action, nullptr);
  EXPECT_TRUE(qor_core::open_route("settings"));
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(window_count(), 2U) << "presented again, not opened twice";
  EXPECT_EQ(settings_window(), window);
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), node);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

TEST_F(SettingsWindow, TheRouteOpensItFirst) {
  qor_piece_settings::Preferences().install();
  EXPECT_TRUE(qor_core::open_route("settings"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return window_count() == 2; }));
  EXPECT_STREQ(gtk_window_get_title(settings_window()), "Preferences");
}

using qor_piece_settings::SettingsRow;
using qor_piece_settings::TextSource;
namespace row_kind = qor_piece_settings::row_kind;

TEST_F(SettingsWindow, OpeningAndClosingItAgainAndAgainLeavesNothingBehind) {
  auto on = qor_reactive::Signal<bool>::create(true);
  auto busy = qor_reactive::Signal<bool>::create(false);
  row_kind::Button button;
  button.action = qor::share_fn<void()>([] {});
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

  const auto cycle = [&] {
    ASSERT_TRUE(qor_core::open_preferences());
    ASSERT_TRUE(qor_testing::pump_until([&] { return window_count() == 2; }));
    const std::optional<qor_core::NodeId> window = qor_core::window_id_by_key("qor.preferences");
    ASSERT_TRUE(window);
    qor_core::close_window(*window);
    ASSERT_TRUE(qor_testing::pump_until([&] { return window_count() == 1; }));
    settle();
  };
  cycle();
  const qor_reactive::RuntimeInfo before = qor_reactive::runtime_info();
  for (int i = 0; i < 100; ++i) cycle();
  const qor_reactive::RuntimeInfo after = qor_reactive::runtime_info();
  EXPECT_EQ(after.live_nodes, before.live_nodes);
  EXPECT_EQ(after.live_owners, before.live_owners);
}

TEST_F(SettingsWindow, APageNoPreferencesWindowCanTakeOpensInAWindowOfItsOwn) {
  for (const auto mode : {qor_piece_settings::InWindowMode::OwnWindow,
                          qor_piece_settings::InWindowMode::MainWindow}) {
    qor_piece_settings::SettingsSection general("general", TextSource("General"));
    general =
        std::move(general).row(SettingsRow(row_kind::Caption{}, TextSource("Nothing to change")));
    const qor_piece_settings::SharedPreferences prefs = qor_piece_settings::Preferences()
                                                            .section(std::move(general))
                                                            .own_providers_only()
                                                            .in_window_mode(mode)
                                                            .install();
    const std::size_t windows = window_count();
    if (mode == qor_piece_settings::InWindowMode::OwnWindow) {
      // Its panel shows the pages in a view stack: no subpage can go there.
      ASSERT_TRUE(qor_core::open_preferences());
      ASSERT_TRUE(qor_testing::pump_until([&] { return window_count() == windows + 1; }));
    }
    const std::size_t before = window_count();
    auto page = qor::share_fn<qor_core::AnyPiece()>(
        [] { return qor_core::box_piece(qor_pieces::Label(std::string("Licence text"))); });
    qor_piece_settings::open_settings_page(prefs, "Licences", page);
    ASSERT_TRUE(qor_testing::pump_until([&] { return window_count() == before + 1; }));
    const std::optional<qor_core::NodeId> opened =
        qor_core::window_id_by_key("qor.settings-page:Licences");
    ASSERT_TRUE(opened);

    qor_piece_settings::open_settings_page(prefs, "Licences", page);
    settle();
    EXPECT_EQ(window_count(), before + 1) << "presented again, not opened twice";
    EXPECT_EQ(qor_core::window_id_by_key("qor.settings-page:Licences"), opened);
    qor_core::close_window(*opened);
    ASSERT_TRUE(qor_testing::pump_until([&] { return window_count() == before; }));
  }
}

}  // namespace
}  // namespace qor_piece_settings_test
