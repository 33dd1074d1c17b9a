// Installing the settings and opening them: the sections in order with the providers', where
// the settings live, the windows, menu entries and routes registered with the core, and opening
// by path.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_piece_settings/general_section.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "settings/preferences_window.hpp"
#include "settings_test_support.hpp"

namespace qor_piece_settings_test::preferences_install_test {
namespace {

using qor_piece_settings::AboutInfo;
using qor_piece_settings::InWindowMode;
using qor_piece_settings::Preferences;
using qor_piece_settings::SettingsProvider;
using qor_piece_settings::SettingsSection;
using qor_piece_settings::SharedPreferences;
using qor_piece_settings::TextSource;

// The id doubles as the title, and the order defaults to 0, the same as that of `kExtra`, which
// lets a test set up a tie.
SettingsSection section(std::string id, std::int32_t order = 0) {
  return SettingsSection(id, TextSource(id)).with_order(order);
}

std::vector<std::string> section_ids(const SharedPreferences& prefs) {
  std::vector<std::string> ids;
  for (const SettingsSection& s : prefs->sections) ids.push_back(s.id);
  return ids;
}

// The registry forgets nothing a test needs here: a key that resolves to an id means the window
// exists.
bool window_open(std::string_view key) { return qor_core::window_id_by_key(key).has_value(); }

// The About opener reached the about window, which has no display to open on here.
constexpr std::string_view kAboutWithoutDisplay =
    "qor-piece-settings: no display for the about window";

// Providers record what was called on them, in order.
std::vector<std::string>& provider_calls() {
  // Providers are plain function pointers and cannot capture anything, so their record has to be
  // shared state. It outlives each test, and a test that reads it must clear it first.
  static std::vector<std::string> calls;
  return calls;
}
bool yes() { return true; }
bool no() { return false; }
void note_install() { provider_calls().push_back("install"); }
SettingsSection build_extra() {
  provider_calls().push_back("build extra");
  return section("extra", 99);  // the provider's order replaces the section's
}
// Records its call so that its absence from the list proves the section of an unavailable provider
// is never built.
SettingsSection build_hidden() {
  provider_calls().push_back("build hidden");
  return section("hidden");
}
SettingsSection build_excluded() { return section("excluded"); }

// Shares `note_install` with `kUnavailable`, so a single "install" in the record means that only
// one of the two was installed.
constexpr SettingsProvider kExtra{"extra", &yes, &build_extra, &note_install, 0};
constexpr SettingsProvider kUnavailable{"hidden", &no, &build_hidden, &note_install, 0};
// At order -5 this section would come first of all if the exclusion failed. It has no install
// function, so a null one must be accepted.
constexpr SettingsProvider kExcluded{"excluded", &yes, &build_excluded, nullptr, -5};

using Install = SettingsTest;

// The two ways of opening differ on purpose: `open` without an install logs a warning, while a
// path that cannot be opened only returns false.
TEST_F(Install, OpeningBeforeAnInstallWarnsOnceAndOpeningAPathSaysNothing) {
  EXPECT_FALSE(Preferences::open());
  EXPECT_EQ(log->lines(),
            (std::vector<std::string>{"WARN  qor_piece_settings: qor-piece-settings: open() before "
                                      "Preferences::install()"}));
  log->clear();
  EXPECT_FALSE(qor_piece_settings::open_settings_path("general"));
  EXPECT_FALSE(qor_piece_settings::open_settings_path("about"));
  EXPECT_TRUE(log->lines().empty());
}

// A thread of its own, where nothing runs yet: what a program's main sees before qor_app::run.
TEST(InstallBeforeTheRun, PanicsNamingTheCallAndWhereItBelongs) {
  std::string text;
  // The panic is caught inside the thread because an exception leaving a thread's function ends
  // the process. The text is read only after `join`, so there is no race on it.
  std::thread([&] {
    try {
      // If this returned instead of panicking, `text` would stay empty and the comparison below
      // would fail.
      Preferences{}.install();
    } catch (const qor::Panic& panic) {
      text = panic.what();
    }
  }).join();
  EXPECT_EQ(text,
            "qor-piece-settings: Preferences::install() needs the running application: call it in "
            "the content function handed to qor_app::run, not before the run");
}

TEST_F(Install, SectionsAreSortedStablyWithTheProvidersAfterTheApplicationsOwn) {
  // Other tests in the same process may have left calls in the shared record.
  provider_calls().clear();
  qor_piece_settings::register_settings_provider(kUnavailable);
  // The orders are 5, -1, 5 and 0 for the application's sections and 0 for the provider's. Sorting
  // gives minus, zero, extra, five, five again: the tie at 0 puts the application's section first,
  // and the tie at 5 keeps the order of adding.
  const SharedPreferences prefs = Preferences()
                                      .section(section("five", 5))
                                      .section(section("minus", -1))
                                      .section(section("five again", 5))
                                      .section(section("zero"))
                                      .provider(kExtra)
                                      .provider(kExtra)
                                      .provider(kExcluded)
                                      .exclude_provider("excluded")
                                      .install();
  EXPECT_EQ(section_ids(prefs),
            (std::vector<std::string>{"minus", "zero", "extra", "five", "five again"}));
  // `build_extra` made its section with order 99; had that been kept, "extra" would have come
  // last.
  EXPECT_EQ(prefs->sections[2].order, 0) << "the provider's order";
  // The unavailable provider is asked but never built; the other one is built once.
  EXPECT_EQ(provider_calls(), (std::vector<std::string>{"install", "build extra"}));
}

TEST_F(Install, ProvidersOfEqualOrderFollowTheApplicationsSectionsAndOwnProvidersCanExcludeOthers) {
  qor_piece_settings::register_settings_provider(kExtra);
  // The provider's 0 sorts before 99. If the 99 that `build_extra` sets were used instead, the two
  // would tie and "app" would come first.
  const SharedPreferences all = Preferences().section(section("app", 99)).install();
  EXPECT_EQ(section_ids(all), (std::vector<std::string>{"extra", "app"}));
  // This install runs on the same thread with `kExtra` still registered, so only
  // `own_providers_only` can account for the empty list.
  const SharedPreferences own = Preferences().own_providers_only().install();
  EXPECT_TRUE(own->sections.empty()) << "the thread's registered provider is left out";
  EXPECT_EQ(qor_piece_settings::installed_preferences(), own) << "the later install is kept";
}

TEST_F(Install, WhereTheSettingsLive) {
  // In automatic mode the settings move into the main window as soon as either further windows or
  // the app menu is missing. An explicit mode overrides that both ways. A native window is used
  // only in the automatic case without an app menu; asking for an own window there gives neither
  // flag.
  const struct {
    const char* name;
    std::vector<Cap> missing;
    InWindowMode mode;
    bool in_window;
    bool native;
  } cases[] = {
      {"a desktop with windows and an app menu", {}, InWindowMode::Automatic, false, false},
      {"no further windows", {Cap::MultiWindow}, InWindowMode::Automatic, true, false},
      {"no app menu", {Cap::AppMenu}, InWindowMode::Automatic, true, true},
      {"a window asked for", {Cap::AppMenu}, InWindowMode::OwnWindow, false, false},
      {"the main window asked for", {}, InWindowMode::MainWindow, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both capabilities are restored for each case, because what an earlier case took away would
    // otherwise still be missing.
    supports({Cap::AppMenu, Cap::MultiWindow});
    for (Cap cap : c.missing) lacks({cap});
    const SharedPreferences prefs = Preferences().in_window_mode(c.mode).install();
    EXPECT_EQ(prefs->in_window, c.in_window);
    EXPECT_EQ(prefs->uses_native_window(), c.native);
  }
}

TEST_F(Install, AWindowOfTheirOwnIsTitledAndSizedForTheSettings) {
  const SharedPreferences prefs = Preferences().install();
  ASSERT_FALSE(prefs->in_window);
  EXPECT_EQ(prefs->title.read_untracked(), "Preferences");
  // The description holds the title as text read at this moment, while `prefs->title` is computed
  // again on each read.
  const qor_core::AppDescription window =
      qor_piece_settings::detail::preferences_window_description(*prefs, {560, 640});
  EXPECT_EQ(window.title, "Preferences");
  EXPECT_EQ(window.width, 560);
  EXPECT_EQ(window.height, 640);
  EXPECT_TRUE(window.size_to_content);
  // The computed title follows the language.
  qor_localization::set_locale("fr");
  EXPECT_EQ(prefs->title.read_untracked(), "Préférences");
  // An own title is kept.
  const SharedPreferences titled = Preferences().title(TextSource("Options")).install();
  EXPECT_EQ(titled->title.read_untracked(), "Options");
}

TEST_F(Install, TheSettingsWindowOpensFromTheMenuOnceAndAgainWithoutASecond) {
  Preferences().about(AboutInfo()).install();
  const qor_core::CommandId preferences = qor_core::preferences_command_id();
  const qor_core::CommandId about = qor_core::about_command_id();
  // The commands are activated by id below, so both must exist first; the preferences and about
  // entries come from the install above.
  ASSERT_NE(preferences, 0U);
  ASSERT_NE(about, 0U);
  qor_core::menu_activate(preferences);
  const std::optional<qor_core::NodeId> window = qor_core::window_id_by_key("qor.preferences");
  ASSERT_TRUE(window);
  // A second activation and a direct `open` both find the window already there. Comparing ids
  // shows that it was not closed and made anew.
  qor_core::menu_activate(preferences);
  EXPECT_TRUE(Preferences::open());
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), window) << "the same window";
  qor_core::menu_activate(about);
  EXPECT_TRUE(log->contains(kAboutWithoutDisplay));
  // Installing again replaces the registrations but keeps the menu's entries.
  Preferences().install();
  EXPECT_EQ(qor_core::preferences_command_id(), preferences);
  // The second install has no about information, and the about entry still keeps its id.
  EXPECT_EQ(qor_core::about_command_id(), about);
}

TEST_F(Install, TheRoutesOpenAboutTheSettingsAndVisibleSections) {
  const auto general = std::vector<qor_piece_settings::Language>{{"en", "English"}};
  const SharedPreferences prefs =
      Preferences()
          .about(AboutInfo())
          .section(qor_piece_settings::general_section(general))
          .section(section("hidden").with_visible(qor::share_fn<bool()>([] { return false; })))
          .install();
  // Refused routes come before any successful one, so the check that no window is open proves that
  // neither of them opened it. A hidden section is refused just like an unknown one.
  EXPECT_FALSE(qor_core::open_route("hidden"));
  EXPECT_FALSE(qor_core::open_route("elsewhere"));
  EXPECT_FALSE(window_open("qor.preferences"));

  // The route counts as opened once its opener has run, although no about window can appear here;
  // the log line shows that the opener was reached.
  EXPECT_TRUE(qor_core::open_route("about"));
  EXPECT_TRUE(log->contains(kAboutWithoutDisplay));
  EXPECT_TRUE(qor_core::open_route("general"));
  EXPECT_TRUE(window_open("qor.preferences"));
  // The section's route does two things: it opens the window and selects the section in it.
  EXPECT_EQ(prefs->selected_section.get_untracked(), "general");

  // A section id pushed after "settings" is taken by the second route.
  prefs->selected_section.set("");
  EXPECT_TRUE(qor_core::open_route("settings/general"));
  EXPECT_EQ(prefs->selected_section.get_untracked(), "general");
}

// Here the application shows the settings natively, so the core is given neither the route nor an
// opener, and `Preferences::open` has to create the window itself.
TEST_F(Install, WithoutAnAppMenuNoRouteIsRegisteredAndOpeningMakesTheWindowDirectly) {
  lacks({Cap::AppMenu});
  const SharedPreferences prefs = Preferences().section(section("general")).install();
  ASSERT_TRUE(prefs->uses_native_window());
  EXPECT_FALSE(qor_core::open_route("settings")) << "the application's own sidebar takes it";
  EXPECT_FALSE(qor_core::open_preferences());

  // Puts a leftover path in place before any window exists, to show that creating the window
  // clears it.
  prefs->route_request.set({qor_piece_settings::SettingsRoute::page_route("general").page});
  EXPECT_TRUE(Preferences::open());
  const std::optional<qor_core::NodeId> window = qor_core::window_id_by_key("qor.preferences");
  ASSERT_TRUE(window);
  EXPECT_TRUE(prefs->route_request.get_untracked().empty()) << "a new window starts at the root";
  // The same step with the window already open: the path must survive, because it may be where the
  // user is now.
  prefs->route_request.set({qor_piece_settings::SettingsRoute::about().page});
  EXPECT_TRUE(Preferences::open());
  EXPECT_EQ(qor_core::window_id_by_key("qor.preferences"), window);
  EXPECT_EQ(prefs->route_request.get_untracked().size(), 1U) << "an open window keeps its path";
}

// Only the part before the first slash decides, so "about/x" opens the about window and
// "general/x" the general section. Unlike the core's route, "settings" is no prefix here, and
// "settings/general" is refused.
TEST_F(Install, OpeningAPathLooksAtItsFirstSegment) {
  const SharedPreferences prefs =
      Preferences().about(AboutInfo()).section(section("general")).install();
  EXPECT_FALSE(qor_piece_settings::open_settings_path(""));
  EXPECT_FALSE(qor_piece_settings::open_settings_path("settings/general"));
  // Checked before the calls that succeed, so an open window could only come from a refused path.
  EXPECT_FALSE(window_open("qor.preferences"));
  EXPECT_TRUE(qor_piece_settings::open_settings_path("about/x"));
  EXPECT_TRUE(log->contains(kAboutWithoutDisplay));
  EXPECT_TRUE(qor_piece_settings::open_settings_path("general/x"));
  EXPECT_EQ(prefs->selected_section.get_untracked(), "general");
  EXPECT_TRUE(window_open("qor.preferences"));
}

// The same call drives different state by mode: in the main window it replaces the route path,
// while in a separate window it sets the selected section.
TEST_F(Install, InTheMainWindowAPathOpensTheSettingsWithThatSectionOnTop) {
  const SharedPreferences prefs =
      Preferences().in_window_mode(InWindowMode::MainWindow).section(section("general")).install();
  EXPECT_TRUE(qor_piece_settings::open_settings_path("general"));
  EXPECT_TRUE(window_open("qor.preferences"));
  EXPECT_EQ(prefs->route_request.get_untracked(),
            (std::vector<qor_piece_settings::SettingsRouteKey>{"general"}));
  EXPECT_EQ(prefs->selected_section.get_untracked(), "") << "the sidebar is not used";
}

// With no about information installed, nothing answers the route; the core itself logs this and
// returns false.
TEST_F(Install, WithoutAnAboutTheCoreSaysSo) {
  Preferences().install();
  EXPECT_FALSE(qor_core::open_route("about"));
  EXPECT_TRUE(log->contains("open_about without register_about — ignored"));
}

// Turns off the toolkit that the base fixture otherwise sets, since the default title depends on
// it: "Settings" here, "Preferences" in the tests above.
class WithoutToolkit : public SettingsTest {
 protected:
  bool sets_toolkit() const override { return false; }
};

TEST_F(WithoutToolkit, TheSettingsAreCalledSettings) {
  EXPECT_EQ(qor_piece_settings::settings_window_title(), "Settings");
  EXPECT_EQ(Preferences().install()->title.read_untracked(), "Settings");
}

}  // namespace
}  // namespace qor_piece_settings_test::preferences_install_test
