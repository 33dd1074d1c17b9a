// The settings pages and the About page as pieces, built headless: which page a route gives, the
// section rows of the root page, titles, and what the About page shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/app_description.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/props.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "settings_test_support.hpp"

namespace qor_piece_settings_test::settings_pages_test {
namespace {

using qor_core::NodeId;
using qor_piece_settings::AboutInfo;
using qor_piece_settings::Preferences;
using qor_piece_settings::SettingsRoute;
using qor_piece_settings::SettingsRow;
using qor_piece_settings::SettingsSection;
using qor_piece_settings::SharedPreferences;
using qor_piece_settings::TextSource;
namespace row_kind = qor_piece_settings::row_kind;

// Builds pieces from installed preferences into a headless tree and compares the element ids, node
// kinds, label texts and route requests that result. A test describes its Preferences, installs
// them, passes the shared result to a page function and hands the piece to build(), which mounts
// it and lists the ids. Neither the tree nor the recorded labels are emptied between builds in one
// test, so several checks compare with what an earlier build left, and labels_ is cleared where a
// later build must be judged alone. Taps go to a node found by its id.
SettingsSection section(std::string id, std::string title, std::string row_title) {
  return SettingsSection(std::move(id), TextSource(std::move(title)))
      .row(SettingsRow(row_kind::Caption{}, TextSource(std::move(row_title))));
}

// The answer is captured by value, so the predicate stays usable after this call returns and gives
// the same result however often visibility is asked.
qor_piece_settings::Predicate always(bool answer) {
  return qor::share_fn<bool()>([answer] { return answer; });
}

class SettingsPages : public SettingsTest {
 protected:
  // The base set-up runs first because the script and the tree used here come from it. The
  // callback captures a copy of the labels_ pointer and not the fixture, so it records into the
  // same vector that shown() reads.
  void SetUp() override {
    SettingsTest::SetUp();
    owner_ = qor_reactive::create_child_owner();
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [labels = labels_](std::string_view, qor::AnyRef props) {
          // get_if gives null for props of another type, so props that are not a label's pass by
          // without a record.
          if (const auto* label = props.get_if<qor_core::LabelProps>()) {
            labels->push_back(label->text);
          }
        });
  }
  // The owner is disposed while the base fixture still stands, so whatever the built pieces
  // registered under it ends before the tree goes. Clearing the callback then releases its share
  // of the label vector.
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
    script().on_props = nullptr;
    SettingsTest::TearDown();
  }

  // Builds the piece under the root and answers the element ids of the whole tree.
  std::vector<std::string> build(qor_core::AnyPiece piece) {
    // Building under owner_ ties the piece's reactive parts to it, so the single dispose in
    // TearDown covers the builds of the whole test.
    built_ = qor_reactive::with_owner(
        owner_, [&] { return qor_core::build_any(std::move(piece), root()); });
    // The ids are collected from the tree and not from the new piece. After two builds in one test
    // the answer holds the ids of both, in tree order.
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeElementIds(tree).element_ids(); });
  }
  // Reads the node of the latest build; a node without a kind gives the empty string, which then
  // fails the comparison with a readable message.
  std::string built_kind() {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return std::string(qor_core::TreeStructure(tree).kind(built_).value_or(""));
    });
  }
  std::size_t built_children() {
    return qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).child_count(built_); });
  }
  // Looks for an exact, whole label text among those sent since the last clear. It reads a log, so
  // a text also counts as shown if its node has left the tree since.
  bool shown(std::string_view text) const {
    return std::find(labels_->begin(), labels_->end(), text) != labels_->end();
  }
  static bool has(const std::vector<std::string>& ids, std::string_view id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  }
  std::optional<NodeId> find(std::string_view id) {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeElementIds(tree).find_by_element_id(id);
    });
  }

  std::shared_ptr<std::vector<std::string>> labels_ = std::make_shared<std::vector<std::string>>();
  qor_reactive::OwnerKey owner_;
  // Replaced by each build(); built_kind() and built_children() look at this node, so they must be
  // called before the next build.
  NodeId built_;
};

TEST_F(SettingsPages, ARouteGivesTheAboutPageANamedPageOrAVisibleSection) {
  // The ids are chosen to collide: two sections share "dup" with the hidden one first, "pag" is
  // the beginning of the "page:" prefix, and "page:x" is a section id that reads like the route of
  // a named page.
  const SharedPreferences prefs =
      Preferences()
          .about(AboutInfo{}.with_version("1.0"))
          .section(section("dup", "Hidden", "hidden row").with_visible(always(false)))
          .section(section("dup", "Shown", "shown row"))
          .section(section("pag", "Short", "short row"))
          .section(section("page:x", "Named", "never"))
          .own_providers_only()
          .install();
  const std::vector<std::string> about =
      build(qor_piece_settings::settings_page_for_route(prefs, std::nullopt));
  EXPECT_TRUE(has(about, "about_page"));

  // An empty page name, a name with no page behind it and an id no section has all end in the same
  // empty container. "page:x" shows that the prefix wins: the section with exactly that id is not
  // opened.
  for (const char* route : {"page:", "page:x", "missing"}) {
    // The About page from the first build is still in the tree, so equality with its ids means
    // that the new piece added none.
    EXPECT_EQ(build(qor_piece_settings::settings_page_for_route(prefs, std::string(route))), about)
        << route << ": no new id";
    EXPECT_EQ(built_kind(), "qor.container") << route;
    EXPECT_EQ(built_children(), 0u) << route;
  }

  labels_->clear();
  EXPECT_TRUE(has(build(qor_piece_settings::settings_page_for_route(prefs, std::string("pag"))),
                  "prefs_group:pag"))
      << "a route shorter than the prefix is a section id";
  // Without this the labels of the "pag" build would still be in the log, and the two checks below
  // would not speak of the "dup" build alone.
  labels_->clear();
  build(qor_piece_settings::settings_page_for_route(prefs, std::string("dup")));
  EXPECT_TRUE(shown("shown row"));
  EXPECT_FALSE(shown("hidden row")) << "the hidden section with the same id is passed over";
}

TEST_F(SettingsPages, TitlesOfRoutes) {
  // This has to come before install(): the title function takes no preferences and reads the
  // installed ones, so the uninstalled case can be seen here and not later.
  EXPECT_EQ(qor_piece_settings::settings_title_for_route(std::string("general")), "general")
      << "nothing installed: the route itself";
  Preferences()
      .section(section("a", "Alpha", "row"))
      .section(section("b", "Beta", "row").with_visible(always(false)))
      .own_providers_only()
      .install();
  EXPECT_EQ(qor_piece_settings::settings_title_for_route(std::nullopt), "About");
  EXPECT_EQ(qor_piece_settings::settings_title_for_route(std::string("a")), "Alpha");
  // A hidden section does not lend its title: the route "b" falls back to its own text instead of
  // giving "Beta".
  EXPECT_EQ(qor_piece_settings::settings_title_for_route(std::string("b")), "b");
}

TEST_F(SettingsPages, SectionRowsAreKeyedByTheirIdAndOpenTheirSection) {
  // The space in "a b" shows where the id is encoded: element ids carry "a%20b", while the route
  // request keeps the plain id. Section "c" is hidden and has the subtitle that a row must show.
  const SharedPreferences prefs = Preferences()
                                      .section(section("a b", "Spaced", "row").icon("folder"))
                                      .section(section("c", "Plain", "row")
                                                   .with_subtitle(TextSource("below"))
                                                   .with_visible(always(false)))
                                      .own_providers_only()
                                      .install();
  const std::vector<SettingsSection> visible = qor_piece_settings::visible_sections(prefs);
  ASSERT_EQ(visible.size(), 1u);
  EXPECT_EQ(visible[0].id, "a b");

  // Unlike visible_sections(), this function does not filter. It is given both sections, so the
  // hidden "c" gets a row too, and leaving hidden ones out is up to the caller.
  std::vector<qor_core::AnyPiece> rows =
      qor_piece_settings::section_nav_rows(prefs, prefs->sections);
  ASSERT_EQ(rows.size(), 2u) << "one row for each section given";
  std::vector<std::string> ids;
  // Each turn overwrites ids, yet nothing is lost, because build() lists the whole tree and the
  // last answer covers both rows.
  for (qor_core::AnyPiece& row : rows) ids = build(std::move(row));
  EXPECT_TRUE(has(ids, "prefs_group:a%20b"));
  EXPECT_TRUE(shown("below"));
  EXPECT_TRUE(shown("›"));

  const std::optional<NodeId> spaced = find("prefs_group:a%20b");
  ASSERT_TRUE(spaced);
  // The tap travels by node bits, the way a backend reports it, so the row's own handler is what
  // fills route_request.
  qor_core::dispatch_event(spaced->bits(), qor_core::TreeEvent::Tapped{});
  EXPECT_EQ(prefs->route_request.get_untracked(),
            (std::vector<qor_piece_settings::SettingsRouteKey>{"a b"}));

  EXPECT_TRUE(has(build(qor_piece_settings::section_content(prefs, prefs->sections[0])),
                  "prefs_group:a%20b"));
}

TEST_F(SettingsPages, AboutLinksAreKeyedByPosition) {
  std::vector<qor_piece_settings::AboutLink> links = {{TextSource("Site"), "https://a"},
                                                      {TextSource("Code"), "https://b"}};
  std::vector<std::string> ids;
  // The ids number the links from zero in the order given, so the two links become about_link:0
  // and about_link:1 whatever their titles or addresses are. The last build lists both.
  for (qor_core::AnyPiece& row : qor_piece_settings::about_link_rows(links)) {
    ids = build(std::move(row));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"about_link:0", "about_link:1"}));
}

// The line as it reads: the version sits between the formatter's invisible isolation marks.
std::optional<std::string> version_line(const AboutInfo& about) {
  std::optional<std::string> line = qor_piece_settings::about_version_row(about);
  if (line) line = qor_localization::strip_isolation_marks(*line);
  return line;
}

TEST_F(SettingsPages, TheVersionLine) {
  AboutInfo about = AboutInfo{}.with_version("0.5.0").with_build("8");
  EXPECT_EQ(version_line(about), "Version 0.5.0 (8)");
  // An empty build counts like a missing one: the parentheses go with it, and the line is not
  // "Version 0.5.0 ()".
  about.build = "";
  EXPECT_EQ(version_line(about), "Version 0.5.0");
  about.version.reset();
  EXPECT_EQ(version_line(about), std::nullopt) << "no version anywhere: no line";
  // Registered only now, since the main description is the fallback and would have supplied a
  // version to the check for no line above. The build is still empty, so "2.1" stands without
  // parentheses.
  qor_core::register_main_description(qor_core::AppDescription{}.with_version("2.1"));
  EXPECT_EQ(version_line(about), "Version 2.1") << "the main window's version stands in";
}

TEST_F(SettingsPages, TheAboutPageShowsOnlyWhatTheInformationHas) {
  qor_core::AppDescription described;
  described.name = "Notes";
  qor_core::register_main_description(std::move(described));
  const SharedPreferences sparse = Preferences()
                                       .about(AboutInfo{}.with_version("0.5.0").with_build("8"))
                                       .own_providers_only()
                                       .install();
  std::vector<std::string> ids = build(qor_piece_settings::about_page(sparse));
  // Sorted so that the comparison is about which ids exist and not about their order on the page.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"about_name", "about_page", "about_version"}))
      << "no tagline, links, pages or copyright";
  EXPECT_TRUE(shown("Notes")) << "the application's name stands in";
  // Compares with the row's raw text and not with version_line(): the label carries the
  // formatter's isolation marks, which version_line() strips.
  EXPECT_TRUE(shown(*qor_piece_settings::about_version_row(sparse->about.value())));

  // Neither this information nor the registered description has a version, so the page has nothing
  // to make a version line from.
  AboutInfo privacy_only;
  privacy_only.privacy = "https://example.org/privacy";
  privacy_only.copyright = TextSource("© Qor");
  const SharedPreferences with_privacy =
      Preferences().about(std::move(privacy_only)).own_providers_only().install();
  const std::vector<std::string> more = build(qor_piece_settings::about_page(with_privacy));
  EXPECT_TRUE(has(more, "about_privacy"));
  EXPECT_TRUE(has(more, "about_copyright"));
  // The one match is left from the sparse page, which is still in the tree. A count of two would
  // mean that the second page had made a line of its own.
  EXPECT_EQ(std::count(more.begin(), more.end(), "about_version"), 1)
      << "no version: no second version label";
  EXPECT_EQ(std::count_if(more.begin(), more.end(),
                          [](const std::string& id) { return id.starts_with("about_link"); }),
            0)
      << "privacy alone forms the links group";

  // Same comparison as for unknown routes: more already lists the whole tree, so an unchanged list
  // proves that this piece brought no id.
  EXPECT_EQ(build(qor_piece_settings::about_page(Preferences().own_providers_only().install())),
            more)
      << "no About information: an empty container adds no id";
  EXPECT_EQ(built_kind(), "qor.container");
}

// Outside a window the About page is as high as its content (in a popover or a sheet it must
// not claim the whole height offered); in a window it scrolls in all the height it is given.
TEST_F(SettingsPages, TheAboutPageOutsideAWindowIsAsHighAsItsContent) {
  // Far more than the short page needs, so that content height and offered height cannot be
  // confused: the first case must stay under 1000, the second must reach 2000.
  constexpr double kOffered = 2000;
  const struct {
    qor_piece_settings::InWindowMode mode;
    bool sized_by_content;
  } cases[] = {
      {qor_piece_settings::InWindowMode::OwnWindow, true},
      {qor_piece_settings::InWindowMode::MainWindow, false},
  };
  for (const auto& c : cases) {
    const SharedPreferences prefs = Preferences()
                                        .about(AboutInfo{}.with_version("1.0"))
                                        .in_window_mode(c.mode)
                                        .own_providers_only()
                                        .install();
    // Checks that the mode was turned into the in_window flag as the case assumes: true for
    // MainWindow, false for OwnWindow.
    ASSERT_EQ(prefs->in_window, !c.sized_by_content);
    build(qor_piece_settings::about_page(prefs));
    const std::optional<NodeId> page = find("about_page");
    ASSERT_TRUE(page);
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeLayout layout(tree);
      // Frames exist only after a layout, so the root gets its size and the layout is committed
      // before the scroll node's frame is read.
      layout.set_root_size(400, kOffered);
      layout.commit_layout();
      EXPECT_EQ(qor_core::TreeStructure(tree).kind(built_), "qor.scroll");
      const std::optional<qor_core::Rect> scroll = qor_core::TreeLayout(tree).frame(built_);
      ASSERT_TRUE(scroll);
      if (c.sized_by_content) {
        EXPECT_GT(scroll->height, 0);
        EXPECT_LT(scroll->height, kOffered / 2) << "the page takes the room its content needs";
      } else {
        EXPECT_DOUBLE_EQ(scroll->height, kOffered);
      }
    });
    // Takes this page out before the next turn. Otherwise two nodes would carry the id about_page
    // and find() could answer with the earlier one.
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(built_); });
  }
}

TEST_F(SettingsPages, ACustomPageReplacesTheAboutPageUnlessItGivesNothing) {
  AboutInfo custom;
  custom.custom_page = qor::share_fn<qor_core::AnyPiece()>([] {
    return qor_pieces::decorate(qor_piece_settings::empty_container())
        .id(qor_core::ElementId{"mine", nullptr})
        .into_any();
  });
  // Equality over the whole tree shows that the custom page stands alone, with no about_page
  // wrapper and no standard content around it.
  EXPECT_EQ(build(qor_piece_settings::about_page(
                Preferences().about(std::move(custom)).own_providers_only().install())),
            (std::vector<std::string>{"mine"}));

  AboutInfo nothing;
  // An empty AnyPiece is the callback's way to decline, and the standard page is built instead.
  // The tree still holds "mine" from the build above, hence the check with has() and not with
  // equality.
  nothing.custom_page = qor::share_fn<qor_core::AnyPiece()>([] { return qor_core::AnyPiece(); });
  const std::vector<std::string> ids = build(qor_piece_settings::about_page(
      Preferences().about(std::move(nothing)).own_providers_only().install()));
  EXPECT_TRUE(has(ids, "about_page"));
}

TEST_F(SettingsPages, TheStackRootListsTheAboutRowAndTheSections) {
  qor_core::AppDescription described;
  // Only the title is set and the name stays unset, so that the name label has to use the title.
  described.title = "Notes";
  qor_core::register_main_description(std::move(described));
  const SharedPreferences prefs = Preferences()
                                      .about(AboutInfo{}.with_version("1"))
                                      .section(section("a", "Alpha", "alpha row"))
                                      .section(section("b", "Beta", "beta row"))
                                      .own_providers_only()
                                      .install();
  std::vector<std::string> ids = build(qor_piece_settings::settings_stack(prefs, false));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"prefs_group:a", "prefs_group:b", "settings_about",
                                           "settings_root", "settings_stack"}))
      << "show_done false: no settings_done";
  EXPECT_FALSE(shown("alpha row")) << "two sections: rows that open them";
  EXPECT_TRUE(shown("Notes")) << "a description without a name: its title";
  settle();
  EXPECT_TRUE(qor_core::toolbar_items().empty()) << "no Done without show_done";

  const std::optional<NodeId> about = find("settings_about");
  ASSERT_TRUE(about);
  // The About row asks for a route without a value, the same nullopt that
  // settings_page_for_route() turns into the About page.
  qor_core::dispatch_event(about->bits(), qor_core::TreeEvent::Tapped{});
  settle();
  EXPECT_EQ(prefs->route_request.get_untracked(),
            (std::vector<qor_piece_settings::SettingsRouteKey>{std::nullopt}));
  EXPECT_TRUE(find("about_page")) << "the About page is on top";
}

TEST_F(SettingsPages, OneVisibleSectionPutsItsGroupsOnTheRoot) {
  const SharedPreferences prefs =
      Preferences()
          .section(section("a", "Alpha", "alpha row"))
          .section(section("b", "Beta", "beta row").with_visible(always(false)))
          .own_providers_only()
          .install();
  // With no About information and one visible section there is nothing to choose between, so the
  // root shows that section's rows directly. The hidden "b" does not count towards the number of
  // sections.
  std::vector<std::string> ids = build(qor_piece_settings::settings_stack(prefs, true));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"settings_done", "settings_root", "settings_stack"}))
      << "no About row, no section rows";
  EXPECT_TRUE(shown("alpha row"));
  EXPECT_FALSE(shown("beta row"));
  settle();
  const std::vector<qor_core::ItemSpec> items = qor_core::toolbar_items();
  ASSERT_EQ(items.size(), 1u);
  // The toolbar item has the same id as the element in the tree, so both can be found under
  // settings_done.
  EXPECT_EQ(items[0].id, "settings_done");
  EXPECT_EQ(items[0].label, "Done");
}

TEST_F(SettingsPages, OnlyAStandaloneAboutWindowHasADoneItem) {
  const SharedPreferences prefs =
      Preferences().about(AboutInfo{}.with_version("1")).own_providers_only().install();
  const qor_localization_ui::LocalizedText title = qor_localization_ui::text_key("qor_about");
  build(qor_piece_settings::about_window_page(title, prefs, false));
  settle();
  EXPECT_TRUE(qor_core::toolbar_items().empty());

  build(qor_piece_settings::about_window_page(title, prefs, true));
  settle();
  const std::vector<qor_core::ItemSpec> items = qor_core::toolbar_items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "Done");
  // States the precondition of the last check: no window is registered under the About key, so the
  // command has nothing to close.
  ASSERT_FALSE(qor_core::window_id_by_key("qor.about"));
  // Drops the backend calls made by the two builds, so that calls() afterwards reports what
  // activating Done caused.
  clear_calls();
  qor_core::menu_activate(items[0].command);
  settle();
  EXPECT_TRUE(calls().empty()) << "no About window open: Done does nothing";
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_pages_test
