// The navigation split view's build on the recording backend: what it chooses from the backend's
// answers, the nav menu it gives its sidebar, the effects that follow the sections and the
// window, the back handling of its node, and that switching sections leaks nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "nav/nav_thread_state.hpp"
#include "nav_pieces_test_support.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/size_class.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_reactive/diagnostics.hpp"

namespace qor_pieces_test::nav_build_test {
namespace {

using qor_core::Cap;
using qor_core::NavCommand;
using qor_core::SupportLevel;
using qor_core::TreeEvent;
using qor_pieces::Nav;
using qor_pieces::NavSection;
using qor_pieces::SectionValue;

// Tests a navigation view by driving signals and reading back what the recording backend was told.
// The fixture hooks the backend's property and update callbacks, then a test builds a nav, writes
// the selection, the section list, the badge or the window's size class, and calls settle() so the
// effects run before anything is checked. Results come from three places: the notes in `Seen`, the
// commands and bar items the support header collects, and the signals that back events write to.
// Hooks, store and capability answers must be in place before the build, because the nav reads
// them and reports its props while it is built.
SectionValue section(std::string key) { return SectionValue(std::move(key)); }

// A store in memory that notes the saves.
class MemoryStore final : public qor_core::NavStateStore {
 public:
  std::optional<std::string> get(std::string_view name) override {
    const auto found = std::find_if(saved.begin(), saved.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    if (found == saved.end()) return std::nullopt;
    return found->second;
  }
  void set(std::string_view name, std::string_view text) override {
    // Each save appends an entry, even for a name already present, so the vector shows how many
    // saves happened and an empty one proves there were none.
    saved.emplace_back(std::string(name), std::string(text));
  }
  std::vector<std::pair<std::string, std::string>> saved;
};

// Holds the inputs a nav reads (selection, section list, badge text) as signals created under the
// base fixture's owner, next to the notes of what reached the backend. The section callback
// captures the fixture itself, so a nav made by nav() must not outlive it.
class NavBuild : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    // The GTK answers go in first, so a test or a derived fixture can still override a single
    // capability between SetUp and its build.
    gtk_answers();
    // Props are recognised by their type and not by the kind string; other types are ignored. The
    // callback holds the shared notes instead of the fixture, so it stays valid for as long as the
    // script keeps it.
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = seen_](std::string_view kind, qor::AnyRef props) {
          if (const auto* p = props.get_if<qor_core::NavProps>()) seen->nav_props.push_back(*p);
          if (const auto* p = props.get_if<qor_core::NavMenuProps>()) seen->menus.push_back(*p);
          if (const auto* p = props.get_if<qor_core::NavPageProps>()) seen->pages.push_back(*p);
          if (const auto* p = props.get_if<qor_core::LabelProps>()) seen->labels.push_back(p->text);
        });
    // The handler already installed is copied before its slot is overwritten and is called first
    // by the new one. Without this chaining, whatever it records would stop arriving once the menu
    // updates are noted here. It may be empty, hence the check before the call.
    auto previous = script().on_update;
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = seen_, previous](std::string_view kind, qor::AnyRef update) {
          if (previous) (*previous)(kind, update);
          if (const auto* u = update.get_if<qor_core::NavMenuUpdate>()) {
            seen->menu_updates.push_back(*u);
          }
        });
    qor_core::set_nav_state_store(store);
    selection = qor_reactive::with_owner(
        owner, [] { return qor_reactive::Signal<SectionValue>::create(section("welcome")); });
    items_badge = qor_reactive::with_owner(
        owner, [] { return qor_reactive::Signal<std::string>::create(std::string("1")); });
    sections = qor_reactive::with_owner(owner, [] {
      return qor_reactive::Signal<std::vector<std::string>>::create(
          std::vector<std::string>{"welcome", "items", "settings"});
    });
  }
  void TearDown() override {
    // The store is uninstalled before the base fixture tears down, so it does not stay in place
    // for the next test.
    qor_core::set_nav_state_store(nullptr);
    NavPiecesTest::TearDown();
  }
  void gtk_answers() { use_gtk_nav_answers(); }
  // Raises the first letter by ASCII arithmetic, so "items" becomes "Items". The key must be
  // non-empty and start with a lowercase ASCII letter; other characters would be shifted to
  // something unrelated.
  static std::string title_of(const std::string& key) {
    std::string title = key;
    title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
  }
  // A nav over the `sections` signal, so tests can rename, add and remove sections.
  Nav nav() {
    Nav n(selection);
    n.routable = false;
    // The callback reads `sections` with a tracked get, so writing that signal makes the nav read
    // the whole group again. `renamed` is a plain bool and triggers nothing by itself: a test that
    // sets it must also write `sections`.
    n = std::move(n).dynamic_sections(qor::share_fn<std::vector<NavSection>()>([this] {
      std::vector<NavSection> out;
      for (const std::string& key : sections.get()) {
        std::string title = renamed && key == "items" ? "Things" : title_of(key);
        // The page builder copies the key, because it runs later than this loop, when the
        // reference to the list's string is no longer valid.
        NavSection entry = NavSection(section(key), title).page_builder([key] {
          return TestLabel(key).into_any();
        });
        if (key == "items") {
          // Only "items" has a badge. Its text is a source that reads the signal when asked, so a
          // test can change the badge without touching the section list.
          entry = std::move(entry).badge_text(qor_pieces::Source<std::string>::reactive(
              [badge = items_badge] { return badge.get(); }));
        }
        out.push_back(std::move(entry));
      }
      return out;
    }));
    return n;
  }
  // Settling here means the effects started by the build have finished, so a later clear_updates()
  // leaves only what the test itself causes. The returned node is the target for dispatched events
  // and child counts.
  NodeId build_nav(Nav n) {
    const NodeId node = build(std::move(n));
    settle();
    return node;
  }
  std::size_t count(std::string_view prefix) const { return calls_starting(prefix).size(); }

  // Entries are kept in the order the backend received them, which is why tests can index pages by
  // position. A label is noted whenever one is created, so counting equal texts tells whether a
  // page was built again.
  struct Seen {
    std::vector<qor_core::NavProps> nav_props;
    std::vector<qor_core::NavMenuProps> menus;
    std::vector<qor_core::NavPageProps> pages;
    std::vector<qor_core::NavMenuUpdate> menu_updates;
    std::vector<std::string> labels;
  };
  Seen& seen() { return *seen_; }

  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  qor_reactive::Signal<SectionValue> selection;
  qor_reactive::Signal<std::vector<std::string>> sections;
  qor_reactive::Signal<std::string> items_badge;
  bool renamed = false;

 private:
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

TEST_F(NavBuild, OnGtkTheStarterShapeIsSideBySideAndStacksWhileTheWindowIsCompact) {
  Nav n = nav();
  n.content_list_parts.builder =
      qor::share_fn<qor_core::AnyPiece()>([] { return TestLabel("list").into_any(); });
  // The list is offered for "items" alone while the selection starts on "welcome", so the nav has
  // a content list page that is not visible at first.
  n.content_list_parts.predicate = qor::share_fn<bool(const SectionValue&)>(
      [](const SectionValue& s) { return s.key() == "items"; });
  build_nav(std::move(n));

  ASSERT_EQ(seen().nav_props.size(), 1u);
  const qor_core::NavProps& props = seen().nav_props[0];
  EXPECT_EQ(props.presentation, qor_pieces::NavPresentation::SideBySide);
  EXPECT_TRUE(props.automatic);
  EXPECT_FALSE(props.content_list_visible) << "Welcome has no content list";
  EXPECT_EQ(props.content_list_width, std::optional<double>(300.0));
  EXPECT_TRUE(props.show_sidebar_toggle);

  // The menu: in mode Off, the keys and the selected row.
  ASSERT_EQ(seen().menus.size(), 1u);
  EXPECT_EQ(seen().menus[0].keys, (std::vector<std::string>{"welcome", "items", "settings"}));
  EXPECT_EQ(seen().menus[0].selected, std::optional<std::uint64_t>(0));
  // Pages: sidebar, content list, then Welcome's section page.
  ASSERT_GE(seen().pages.size(), 3u);
  EXPECT_EQ(seen().pages[0].role, qor_core::NavPageRole::Sidebar);
  EXPECT_EQ(seen().pages[1].role, qor_core::NavPageRole::ContentList);
  EXPECT_EQ(seen().pages[2].role, qor_core::NavPageRole::SectionPage);
  // No persist name: nothing saved.
  EXPECT_TRUE(store->saved.empty());
  // The sidebar toggle and nothing else on the bar.
  const auto ids = [] {
    // The bar is read anew on each call, so the same helper serves before and after the window
    // changes.
    std::vector<std::string> out;
    for (const qor_core::ItemSpec& item : bar()) out.push_back(item.id);
    return out;
  };
  EXPECT_EQ(ids(), std::vector<std::string>{"qor::sidebar_toggle"});

  // The presentation follows the window's width class: stacked while it is compact, where the
  // sidebar is a pane in front or not at all and its toggle leaves the bar.
  using P = qor_pieces::NavPresentation;
  // Each step lists only the commands it should cause. Going to class 0 sends Stacked and empties
  // the bar, repeating 0 sends nothing and leaves the bar empty, and class 2 sends SideBySide and
  // brings the toggle back.
  struct Step {
    std::uint8_t width;
    std::vector<P> sent;
    std::vector<std::string> bar;
  } const steps[] = {
      {0, {P::Stacked}, {}},
      {0, {}, {}},
      {2, {P::SideBySide}, {"qor::sidebar_toggle"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(int(step.width));
    clear_updates();
    // The second argument is the height class. It stays at 1 so that the width class alone differs
    // between steps.
    qor_core::set_size_class(qor_core::main_window_id(), 1, step.width);
    settle();
    std::vector<P> presentations;
    for (const auto& command : sent<NavCommand::SetPresentation>()) {
      presentations.push_back(command.presentation);
    }
    EXPECT_EQ(presentations, step.sent);
    EXPECT_EQ(ids(), step.bar);
  }
}

TEST_F(NavBuild, TheTabsFamilyDeclaresNoSidebarToggleAndBuildsEveryPage) {
  Nav n = nav();
  n.style = qor_pieces::NavStyle::Tabs;
  build_nav(std::move(n));
  ASSERT_EQ(seen().nav_props.size(), 1u);
  EXPECT_EQ(seen().nav_props[0].presentation, qor_pieces::NavPresentation::Tabs);
  EXPECT_FALSE(seen().nav_props[0].show_sidebar_toggle);
  EXPECT_TRUE(bar().empty());
  // Sidebar and other roles are filtered out, leaving one page for each section although only
  // "welcome" is selected. The section numbers start at 1, unlike menu rows and page orders, which
  // start at 0.
  std::vector<std::uint32_t> sections;
  for (const qor_core::NavPageProps& page : seen().pages) {
    if (page.role == qor_core::NavPageRole::SectionPage) sections.push_back(page.section);
  }
  EXPECT_EQ(sections, (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST_F(NavBuild, ARenameSendsOneFullMenuUpdateAndKeepsThePages) {
  build_nav(nav());
  const std::size_t pages_before = count("create ");
  seen().menu_updates.clear();
  clear_updates();
  renamed = true;
  // Writing back the same list still makes the nav read its sections, and this time the callback
  // returns "Things" for row 1. The untracked read only fetches the current value.
  sections.set(sections.get_untracked());  // the group is read again
  settle();
  ASSERT_EQ(seen().menu_updates.size(), 1u);
  const auto* content =
      std::get_if<qor_core::NavMenuUpdate::Content>(&seen().menu_updates[0].change);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->menu.rows[1].label, "Things");
  EXPECT_EQ(content->menu.selected, std::optional<std::uint64_t>(0));
  EXPECT_EQ(count("create "), pages_before) << "no page is built again";
  EXPECT_TRUE(updates().nav.empty()) << "the page stack is untouched";

  // The same sections again send nothing.
  seen().menu_updates.clear();
  // The group is read again here too, but the resulting menu equals the one already sent. An
  // update therefore depends on a difference in content, not on the signal having been written.
  sections.set(sections.get_untracked());
  settle();
  EXPECT_TRUE(seen().menu_updates.empty());
}

// The menu is told which rows changed, so it redraws one row for one badge; a change of the
// rows' structure names none and the menu rebuilds.
TEST_F(NavBuild, OneChangedBadgeNamesOneRowAndANewSectionNamesNone) {
  build_nav(nav());
  seen().menu_updates.clear();
  items_badge.set("2");
  settle();
  ASSERT_EQ(seen().menu_updates.size(), 1u);
  const auto* content =
      std::get_if<qor_core::NavMenuUpdate::Content>(&seen().menu_updates[0].change);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->menu.rows[1].badge, std::optional<std::string>("2"));
  // Rows count from 0, so "items" is row 1 of welcome, items, settings.
  EXPECT_EQ(content->changed_rows, std::optional(std::vector<std::uint64_t>{1}));

  seen().menu_updates.clear();
  sections.set({"welcome", "items", "settings", "about"});
  settle();
  ASSERT_EQ(seen().menu_updates.size(), 1u);
  content = std::get_if<qor_core::NavMenuUpdate::Content>(&seen().menu_updates[0].change);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->menu.rows.size(), 4u);
  EXPECT_FALSE(content->changed_rows.has_value());

  // The next change is measured against the table the menu now shows.
  seen().menu_updates.clear();
  // "items" is still row 1 of the four rows. Had the nav kept comparing with the old three-row
  // table, this change would look structural and name no row.
  items_badge.set("3");
  settle();
  ASSERT_EQ(seen().menu_updates.size(), 1u);
  content = std::get_if<qor_core::NavMenuUpdate::Content>(&seen().menu_updates[0].change);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->changed_rows, std::optional(std::vector<std::uint64_t>{1}));
}

// A nav with a search field: the backend's field is described in the nav's props, the nav is
// the window's search host, the find command focuses it and an edit reaches the application.
TEST_F(NavBuild, ASearchFieldIsDescribedHostedFocusedAndWritesTheApplicationsText) {
  auto query = qor_reactive::with_owner(
      owner, [] { return qor_reactive::Signal<std::string>::create(std::string("ab")); });
  qor_pieces::NavSearchOptions search;
  // The binding joins the field to the signal in both directions: its "ab" appears as the initial
  // query in the props, and the dispatched edit below ends up in the signal as "items".
  search.search_text = qor_reactive::Binding<std::string>::from_signal(query);
  search.search_prompt_text = qor_pieces::Source<std::string>("Find sections");
  search.search_mode = qor_pieces::NavSearchMode::Backend;
  const NodeId node = build_nav(nav().searchable(std::move(search)));

  ASSERT_EQ(seen().nav_props.size(), 1u);
  ASSERT_TRUE(seen().nav_props[0].search.has_value());
  EXPECT_EQ(seen().nav_props[0].search->query, "ab");
  EXPECT_EQ(seen().nav_props[0].search->prompt, "Find sections");
  EXPECT_EQ(seen().nav_props[0].search->mode, qor_pieces::NavSearchMode::Backend);

  EXPECT_EQ(qor_core::window_entry_for_current(), node);
  clear_updates();
  qor_core::apply_current_window_entry();
  settle();
  EXPECT_EQ(updates().search, (std::vector<qor_core::SearchPatch>{{qor_core::SearchPatch::Focus{}}}));

  dispatch(node, TreeEvent::SearchChanged{"items"});
  settle();
  EXPECT_EQ(query.get_untracked(), "items");
}

// The shown page of a removed section goes with its back handler and a `Pop`, so no stale
// handler runs for the next page; the first section is selected and built.
TEST_F(NavBuild, RemovingTheShownSectionSideBySideSelectsAndBuildsTheFirst) {
  // Selecting "items" before the build makes its page the one shown, so the new list below removes
  // the section under the user and not a hidden one.
  selection.set(section("items"));
  const NodeId node = build_nav(nav());
  clear_updates();
  sections.set({"welcome", "settings"});
  settle();
  EXPECT_EQ(selection.get_untracked().key(), "welcome");
  ASSERT_EQ(sent<NavCommand::Pop>().size(), 1u);
  ASSERT_EQ(sent<NavCommand::Push>().size(), 1u);
  EXPECT_EQ(sent<NavCommand::Push>()[0].title, "Welcome");
  // One back handler is left, the one Welcome's page pushed: back empties the selection.
  dispatch(node, TreeEvent::NavigationBack{false});
  settle();
  EXPECT_EQ(selection.get_untracked().key(), "");
}

// Side by side the page of a section left stays, hidden, until its section goes.
TEST_F(NavBuild, ASectionThatGoesTakesItsHiddenPageAlong) {
  const NodeId node = build_nav(nav());
  // The child count with only Welcome's page built is the baseline. Opening "items" adds one,
  // returning to "welcome" changes nothing because both pages are kept, and dropping "items" from
  // the list brings the count back to the baseline.
  const std::size_t one_page = child_count(node);
  selection.set(section("items"));
  settle();
  EXPECT_EQ(child_count(node), one_page + 1) << "welcome's page is kept";
  selection.set(section("welcome"));
  settle();
  EXPECT_EQ(child_count(node), one_page + 1) << "and shown again, not built twice";
  EXPECT_EQ(std::count(seen().labels.begin(), seen().labels.end(), "welcome"), 1);

  sections.set({"welcome", "settings"});
  settle();
  EXPECT_EQ(child_count(node), one_page) << "items' hidden page went with its section";
  EXPECT_EQ(selection.get_untracked().key(), "welcome");
}

TEST_F(NavBuild, ReorderedSectionsReorderTheTabPages) {
  Nav n = nav();
  n.presentation = qor_pieces::NavPresentation::Tabs;
  build_nav(std::move(n));
  clear_updates();
  sections.set({"items", "welcome", "settings"});
  settle();
  const auto reorders = sent<NavCommand::ReorderPages>();
  ASSERT_EQ(reorders.size(), 1u);
  // Exchanging the first two of three pages gives 1, 0, 2, and a single command carries the whole
  // order.
  EXPECT_EQ(reorders[0].order, (std::vector<std::uint64_t>{1, 0, 2}));
}

TEST_F(NavBuild, AnAdaptiveBackendFollowsTheWidthClassOncePerChange) {
  // Both answers must be set before the build, since the nav chooses its presentation from them
  // there.
  script().capabilities[Cap::NavTabsAdaptive] = SupportLevel::Supported;
  script().capabilities[Cap::NavRepresent] = SupportLevel::Supported;
  Nav n = nav();
  n.style = qor_pieces::NavStyle::AdaptiveTabs;
  build_nav(std::move(n));
  ASSERT_EQ(seen().nav_props.size(), 1u);
  EXPECT_EQ(seen().nav_props[0].presentation, qor_pieces::NavPresentation::SideBySide) << "no size class yet: side by side";
  using P = qor_pieces::NavPresentation;
  // The nav starts side by side, so class 0 is already a change and sends Tabs. Class 1 then gives
  // MediumTabs and class 2 SideBySide, while the repeated 0 and 2 send nothing.
  struct Step {
    std::uint8_t width;
    std::vector<qor_pieces::NavPresentation> sent;
  } const steps[] = {
      {0, {P::Tabs}}, {0, {}}, {1, {P::MediumTabs}}, {2, {P::SideBySide}}, {2, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(int(step.width));
    clear_updates();
    qor_core::set_size_class(qor_core::main_window_id(), 1, step.width);
    settle();
    std::vector<qor_pieces::NavPresentation> presentations;
    for (const auto& command : sent<NavCommand::SetPresentation>()) {
      presentations.push_back(command.presentation);
    }
    EXPECT_EQ(presentations, step.sent);
  }
}

// A page that adds a back handler of its own to the host it is built in, as a nested stack does.
class PageWithHandler : public qor_pieces::Decoratable<PageWithHandler> {
 public:
  explicit PageWithHandler(std::shared_ptr<std::vector<bool>> calls) : calls_(std::move(calls)) {}
  // Relies on being built while the nav's scope is on top, since that scope's handler list is the
  // one the nav consults for back. With no scope, no handler is added and just the label is built.
  NodeId build(NodeId parent) && {
    const std::optional<qor_pieces::NavScope> scope = qor_pieces::top_nav_scope();
    if (scope) {
      // The handler captures the shared list and not the page, because the page is consumed by its
      // own build while the handler stays in the list.
      scope->back_handlers->borrow_mut()->push_back(
          qor::share_fn<void(bool)>([calls = calls_](bool popped) { calls->push_back(popped); }));
    }
    return TestLabel("page").build(parent);
  }

 private:
  std::shared_ptr<std::vector<bool>> calls_;
};

// The content list has no column (the backend shows none), so back is held while the gate is
// open side by side on a section with the list.
class NavBack : public NavBuild {
 protected:
  void SetUp() override {
    NavBuild::SetUp();
    // This override has to follow the base SetUp, which applies the GTK answers.
    script().capabilities[Cap::NavContentList] = SupportLevel::Unsupported;
    gate_signal =
        qor_reactive::with_owner(owner, [] { return qor_reactive::Signal<bool>::create(true); });
  }
  // Builds a nav with the single section "items", selected before the build so that back is held
  // from the start. The content list has no predicate, and its gate is bound to `gate_signal`,
  // which starts open. With `extra_handler` the page adds a second back handler on top of the one
  // the nav pushes for it.
  NodeId build_gated(bool extra_handler) {
    Nav n(selection);
    n.routable = false;
    auto calls = page_calls;
    n = std::move(n).with_sections(
        {NavSection(section("items"), "Items").page_builder([calls, extra_handler] {
          if (extra_handler) return PageWithHandler(calls).into_any();
          return TestLabel("items").into_any();
        })});
    n.content_list_parts.builder =
        qor::share_fn<qor_core::AnyPiece()>([] { return TestLabel("list").into_any(); });
    n.content_list_parts.gate = qor_reactive::with_owner(
        owner, [&] { return qor_reactive::Binding<bool>::from_signal(gate_signal); });
    selection.set(section("items"));
    return build_nav(std::move(n));
  }
  qor_reactive::Signal<bool> gate_signal;
  std::shared_ptr<std::vector<bool>> page_calls = std::make_shared<std::vector<bool>>();
};

TEST_F(NavBack, BackWhileHeldClosesTheGateInsteadOfLeavingTheSection) {
  const NodeId node = build_gated(false);
  // The flag says whether the backend has already popped the page. With false the nav may still
  // decide what back means, so it closes the gate and the page's handler, which would empty the
  // selection, does not run.
  dispatch(node, TreeEvent::NavigationBack{false});
  settle();
  EXPECT_FALSE(gate_signal.get_untracked());
  EXPECT_EQ(selection.get_untracked().key(), "items");
}

TEST_F(NavBack, BackAlreadyPoppedNeverWritesTheGate) {
  const NodeId node = build_gated(false);
  // With true the page is already gone from the backend, so holding back is no longer possible:
  // the handler runs, the selection becomes empty and the gate stays open.
  dispatch(node, TreeEvent::NavigationBack{true});
  settle();
  EXPECT_TRUE(gate_signal.get_untracked());
  EXPECT_EQ(selection.get_untracked().key(), "") << "the page's handler ran";
}

TEST_F(NavBack, WithTwoHandlersBackGoesToTheNewestAndLeavesTheGate) {
  const NodeId node = build_gated(true);
  dispatch(node, TreeEvent::NavigationBack{false});
  settle();
  // The one recorded false is the flag handed to the page's own handler. Since the gate and the
  // selection are both unchanged, neither the hold nor the nav's handler acted on the same event.
  EXPECT_EQ(*page_calls, std::vector<bool>{false});
  EXPECT_TRUE(gate_signal.get_untracked());
  EXPECT_EQ(selection.get_untracked().key(), "items");
}

TEST_F(NavBuild, TwoStaticSectionsWithOneKeyKeepTheLaterBuilder) {
  Nav n(selection);
  n.routable = false;
  n = std::move(n).with_sections({NavSection(section("welcome"), "Welcome").page_builder([] {
                                    return TestLabel("first").into_any();
                                  }),
                                  NavSection(section("welcome"), "Welcome again").page_builder([] {
                                    return TestLabel("second").into_any();
                                  })});
  build_nav(std::move(n));
  // Labels are noted when a page is actually built, so these flags tell which of the two builders
  // ran, whatever the menu shows.
  bool first = false, second = false;
  for (const std::string& label : seen().labels) {
    first = first || label == "first";
    second = second || label == "second";
  }
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
}

TEST_F(NavBuild, SwitchingSectionsManyTimesLeaksNothing) {
  build_nav(nav());
  // Measures three things that could grow: nodes in the tree, live reactive owners and live
  // backend widgets.
  auto counts = [&] {
    const std::size_t nodes = qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).all_nodes().size(); });
    return std::tuple(nodes, qor_reactive::runtime_info().live_owners,
                      qor_testing::RecordingBackend::live_widgets());
  };
  // Ten switches warm things up: the first builds the "items" page, which is then kept. Even steps
  // select "items" and odd ones "welcome", so this loop ends at 9 and the next at 499, both on
  // "welcome", and the two counts compare the same state.
  for (int i = 0; i < 10; ++i) {
    selection.set(section(i % 2 == 0 ? "items" : "welcome"));
    settle();
  }
  const auto after_ten = counts();
  for (int i = 0; i < 500; ++i) {
    selection.set(section(i % 2 == 0 ? "items" : "welcome"));
    settle();
  }
  EXPECT_EQ(counts(), after_ten);
}

// Side by side, a section's page is built once and kept while another section shows; the toolbar
// items and the search field it declared show in the window's bar only while its section is open,
// and come back with it.
TEST_F(NavBuild, ASectionPagesToolbarItemsAndSearchFieldShowWhileItsSectionIsOpen) {
  const auto query = qor_reactive::with_owner(
      owner, [] { return qor_reactive::Signal<std::string>::create(std::string()); });
  auto form_builds = std::make_shared<int>(0);
  Nav n(selection);
  n.routable = false;
  n = std::move(n).with_sections(std::vector<std::optional<NavSection>>{
      NavSection(section("welcome"), "Welcome").page_builder([] {
        return TestLabel("welcome").into_any();
      }),
      NavSection(section("items"), "Items").page_builder([form_builds, query] {
        // Counts builds through a shared integer, so the test can show that opening the section
        // twice ran this builder once.
        ++*form_builds;
        return TestLabel("form")
            .page(qor_pieces::PageOptions{}.search(
                qor_reactive::Binding<std::string>::from_signal(query)))
            .toolbar(qor_pieces::ToolbarItem::with_text(qor_core::ElementId{"delete"}, "Delete"))
            .into_any();
      })});
  build_nav(std::move(n));
  // The sidebar toggle belongs to the nav itself and is left out. Sorting makes the comparison
  // independent of the order in which the page's items reach the bar.
  const auto ids = [] {
    std::vector<std::string> out;
    for (const qor_core::ItemSpec& item : bar()) {
      if (item.id != "qor::sidebar_toggle") out.push_back(item.id);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> items_bar{"delete", "qor::search"};
  EXPECT_TRUE(ids().empty()) << "on Welcome, before Items was opened";
  selection.set(section("items"));
  settle();
  EXPECT_EQ(ids(), items_bar);
  selection.set(section("welcome"));
  settle();
  EXPECT_TRUE(ids().empty()) << "the Items page is kept, hidden, and its items with it";
  selection.set(section("items"));
  settle();
  EXPECT_EQ(ids(), items_bar);
  EXPECT_EQ(*form_builds, 1);
}

}  // namespace
}  // namespace qor_pieces_test::nav_build_test
