// The About information in the toolkit's about window: its name, version, links and credits, the
// window it is presented over, and one new window per opening.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/bundle.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "settings_gtk/about_text.hpp"

namespace qor_piece_settings_test::about_window_gui_test {
namespace {

using qor_piece_settings::AboutInfo;
using qor_piece_settings::TextSource;

// Opens the toolkit's About window from sample information and reads back its name, version,
// website, row titles and parent window; two tests call the text helpers directly. The fixture's
// present wraps the information with prefs_with, opens the dialog and finds the new window among
// GTK's toplevels. Those toplevels, the locale and the registered application description outlive
// a single call, so windows are destroyed and thread state is reset between tests.
qor_piece_settings::SharedPreferences prefs_with(std::optional<AboutInfo> about) {
  return std::make_shared<qor_piece_settings::InstalledPreferences>(
      qor_piece_settings::InstalledPreferences{.about = std::move(about), .title = TextSource("")});
}

// The titles of the rows under `top`, mnemonic underscores left out.
void collect_row_titles(GtkWidget* top, std::vector<std::string>& out) {
  if (ADW_IS_PREFERENCES_ROW(top)) {
    std::string title;
    // "_Website" is collected as "Website". Every underscore goes, a doubled one included, so an
    // expected title must not contain any.
    for (const char* c = adw_preferences_row_get_title(ADW_PREFERENCES_ROW(top)); *c != '\0'; ++c) {
      if (*c != '_') title.push_back(*c);
    }
    out.push_back(std::move(title));
  }
  // Descends into rows as well, so a row nested inside another is still found, after its ancestor.
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    collect_row_titles(child, out);
  }
}

// Fixes the locale to English for each test. Windows a test opens itself go into windows_; About
// windows need no list, as they are found through GTK.
class AboutWindow : public testing::Test {
 protected:
  void SetUp() override { qor_localization::set_locale("en"); }
  void TearDown() override {
    // About windows go first, while the windows they were opened over still exist. The loop runs
    // over a copied list because destroying a window changes GTK's own.
    for (GtkWindow* window : about_windows()) gtk_window_destroy(window);
    for (GtkWidget* window : windows_) gtk_window_destroy(GTK_WINDOW(window));
    qor::reset_thread_state_for_tests();
  }

  static std::vector<GtkWindow*> about_windows() {
    std::vector<GtkWindow*> out;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      // The model returns a reference the caller owns, so it is adopted and released each round.
      // The collected pointers own nothing and hold only until the window is destroyed.
      auto item = qor_core::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      if (ADW_IS_ABOUT_WINDOW(item.get())) out.push_back(GTK_WINDOW(item.get()));
    }
    return out;
  }
  // Presents the About information and answers the new window.
  static AdwAboutWindow* present(AboutInfo about) {
    const qor_piece_settings::SharedPreferences prefs = prefs_with(std::move(about));
    // Each caller has destroyed any earlier About window, so this is 0 and the new window is the
    // only candidate below.
    const std::size_t before = about_windows().size();
    qor_piece_settings::present_about_dialog(prefs);
    const std::vector<GtkWindow*> after = about_windows();
    EXPECT_EQ(after.size(), before + 1);
    for (GtkWindow* window : after) {
      if (gtk_widget_get_visible(GTK_WIDGET(window)) && before == 0) {
        return ADW_ABOUT_WINDOW(window);
      }
    }
    // Null when nothing opened, so a caller can assert on it before reading from the window.
    return after.empty() ? nullptr : ADW_ABOUT_WINDOW(after.front());
  }
  GtkWidget* visible_window() {
    windows_.push_back(gtk_window_new());
    gtk_window_present(GTK_WINDOW(windows_.back()));
    return windows_.back();
  }

  std::vector<GtkWidget*> windows_;
};

// The registered "Notes" stays in place for both halves, so the second half shows that a name
// given in the information wins over it.
TEST_F(AboutWindow, TheNameFallsBackToTheApplications) {
  qor_core::AppDescription described;
  described.name = "Notes";
  qor_core::register_main_description(std::move(described));
  AdwAboutWindow* unnamed = present(AboutInfo{});
  ASSERT_NE(unnamed, nullptr);
  EXPECT_STREQ(adw_about_window_get_application_name(unnamed), "Notes");
  EXPECT_STREQ(adw_about_window_get_version(unnamed), "") << "no version anywhere: none";
  // Destroyed here because present expects to start without an About window.
  gtk_window_destroy(GTK_WINDOW(unnamed));

  AdwAboutWindow* named = present(AboutInfo{}.with_name(TextSource("Sample")));
  EXPECT_STREQ(adw_about_window_get_application_name(named), "Sample");
}

TEST(AboutText, TheVersionCarriesANonEmptyBuild) {
  // A build is shown only next to a version. In the third case the information's own 0.5.0 wins
  // over the registered 9.9; in the fourth, build 8 has no version to join, so nothing is shown;
  // in the fifth it joins the registered one as "0.4.0 (8)".
  const struct {
    std::optional<std::string> version;
    std::optional<std::string> build;
    std::optional<std::string> main_version;
    std::optional<std::string> shown;
  } cases[] = {
      {"0.5.0", "8", std::nullopt, "0.5.0 (8)"}, {"0.5.0", "", std::nullopt, "0.5.0"},
      {"0.5.0", std::nullopt, "9.9", "0.5.0"},   {std::nullopt, "8", std::nullopt, std::nullopt},
      {std::nullopt, "8", "0.4.0", "0.4.0 (8)"},
  };
  for (const auto& c : cases) {
    if (c.main_version) {
      qor_core::AppDescription main;
      main.version = *c.main_version;
      qor_core::register_main_description(main);
    }
    AboutInfo about;
    about.version = c.version;
    about.build = c.build;
    EXPECT_EQ(qor_piece_settings::detail::about_version_text(about), c.shown)
        << c.version.value_or("-") << " " << c.build.value_or("-");
    // Drops the registered description, or the 9.9 of the third case would give the fourth a
    // version.
    qor::reset_thread_state_for_tests();
  }
}

TEST(AboutText, AcknowledgementsAreTheNonEmptyTrimmedLines) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(qor_piece_settings::detail::acknowledgement_names("Ann\n\n  Bob  "),
            (Names{"Ann", "Bob"}));
  // Lines of blanks or a tab are empty once trimmed, so the list is empty and not a list of empty
  // names.
  EXPECT_EQ(qor_piece_settings::detail::acknowledgement_names(" \n\t\n"), Names{});
  EXPECT_EQ(qor_piece_settings::detail::acknowledgement_names(""), Names{});
}

// A link becomes the website when its label reads like the translated one. "Source" does not; the
// second link matches through the catalog and the third because the locale is English, so
// b.example ends up in place of a.example.
TEST_F(AboutWindow, TheTranslatedWebsiteLabelMakesTheWebsite) {
  AdwAboutWindow* window =
      present(AboutInfo{}
                  .link(TextSource("Source"), "https://example.org/source")
                  .link(TextSource(qor_localization::tr("qor_about_website")), "https://a.example")
                  .link(TextSource("Website"), "https://b.example")
                  .with_version("0.5.0")
                  .with_build("8"));
  EXPECT_STREQ(adw_about_window_get_website(window), "https://b.example")
      << "a later website replaces an earlier one";
  EXPECT_STREQ(adw_about_window_get_version(window), "0.5.0 (8)");
}

// The window's title and its website row, which the toolkit names from its own catalog in the
// process's language, read in the framework's language, whichever it ships.
TEST_F(AboutWindow, ItsOwnTextsAreInTheFrameworksLanguage) {
  // The expected texts come from the same catalogs, so a newly listed language is tested without a
  // change here.
  for (const qor_localization::CatalogPair& pair : qor_localization::core_catalog_pairs()) {
    SCOPED_TRACE(pair.tag);
    // Has to be set before the texts are read and the window is built, as both depend on it.
    qor_localization::set_locale(pair.tag);
    const std::string title = qor_localization::tr("qor_about");
    const std::string website = qor_localization::tr("qor_about_website");
    AdwAboutWindow* window = present(AboutInfo{}.website("https://a.example"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(window)), title);
    std::vector<std::string> row_titles;
    collect_row_titles(GTK_WIDGET(window), row_titles);
    EXPECT_NE(std::find(row_titles.begin(), row_titles.end(), website), row_titles.end())
        << testing::PrintToString(row_titles);
    // Leaves no About window behind for the next language's call to present.
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

TEST_F(AboutWindow, ItOpensOverTheActiveOrFirstVisibleWindowEachTimeAnew) {
  AdwAboutWindow* alone = present(AboutInfo{});
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(alone)), nullptr) << "no visible window";
  gtk_window_destroy(GTK_WINDOW(alone));

  // Never presented, so it is a toplevel that must not be chosen as the parent.
  GtkWidget* hidden = gtk_window_new();
  windows_.push_back(hidden);
  GtkWidget* shown = visible_window();
  AdwAboutWindow* first = present(AboutInfo{});
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(first)), GTK_WINDOW(shown))
      << "the hidden window is passed over";
  // Called directly, because the first window is still open and present counts on there being
  // none. The count of 2 covers About windows only, not the hidden and the shown one.
  qor_piece_settings::present_about_dialog(prefs_with(AboutInfo{}));
  EXPECT_EQ(about_windows().size(), 2u) << "a second opening makes a second window";

  const std::size_t count = about_windows().size();
  qor_piece_settings::present_about_dialog(prefs_with(std::nullopt));
  EXPECT_EQ(about_windows().size(), count) << "without About information nothing opens";
}

}  // namespace
}  // namespace qor_piece_settings_test::about_window_gui_test
