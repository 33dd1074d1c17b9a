// A navigation view's content-list sections: the page alone where the section has no list, list
// and page side by side or stacked, toolbar items of branches built later landing in the window
// scope captured at the build, and the content-list visibility sync.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav/content_lists.hpp"
#include "nav/nav_sections.hpp"
#include "nav_pieces_test_support.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/scoped_pieces.hpp"

namespace qor_pieces_test::content_lists_test {
namespace {

using qor_core::NavCommand;
using qor_pieces::ContentListParts;
using qor_pieces::ContentListVisibility;
using qor_pieces::SectionValue;

// The toolbar item uses `item` both as its id and as its text. The tests can thus tell which
// pieces are on show from the ids in the window's bar: "add" for the list, "edit" for the page.
qor_core::AnyPiece labelled(std::string text, std::string item) {
  return TestLabel(std::move(text))
      .toolbar(qor_pieces::ToolbarItem::with_text(qor_core::ElementId{item}, item))
      .into_any();
}

class ContentLists : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    presentation = qor_reactive::Signal<qor_core::NavPresentation>::create(qor_core::NavPresentation::SideBySide);
    parts.nav_state = std::make_shared<qor_pieces::NavSectionState>();
    // The page is stored under the key the tests pass to `build_section`; a page factory has to be
    // there before a section with that key is built.
    parts.nav_state->static_pages.borrow_mut()->emplace(
        "items", qor::share_fn<qor_core::AnyPiece()>([] { return labelled("Page", "edit"); }));
    parts.content = qor::share_fn<qor_core::AnyPiece()>([] { return labelled("List", "add"); });
    parts.scope = qor_pieces::new_nav_scope(kind_node("qor.nav"));
    parts.keys = std::make_shared<qor::BorrowCell<std::vector<std::string>>>();
    parts.titles = std::make_shared<qor::BorrowCell<std::vector<std::string>>>();
    // The parts hold the same signal as the fixture, so a test changes the presentation of a
    // section already built by setting `presentation`.
    parts.presentation = presentation;
    parts.window = root();
  }
  NodeId build_section(const std::string& key) {
    // Building under the fixture's `owner` lets a test tear the section down by disposing that
    // owner and then build another. `settle` follows so that the toolbar is up to date on return.
    const NodeId node = qor_reactive::with_owner(owner, [&] {
      return qor_core::build_any(qor_pieces::content_list_section(parts, key), root());
    });
    settle();
    return node;
  }
  std::vector<std::pair<std::string, qor_core::ToolbarPane>> items() {
    std::vector<std::pair<std::string, qor_core::ToolbarPane>> out;
    // Keeps the bar's order, which the comparisons rely on, and pairs each item with the pane it
    // was placed in.
    for (const qor_core::ItemSpec& item : bar()) out.emplace_back(item.id, item.pane);
    return out;
  }

  qor_reactive::Signal<qor_core::NavPresentation> presentation;
  ContentListParts parts;
};

TEST_F(ContentLists, ASectionWithoutAListShowsOnlyItsPageInEveryPresentation) {
  // Answers false for "items" alone, the section under test. Where a test leaves this function
  // unset, the section counts as having a list.
  parts.has_content_list = qor::share_fn<bool(const std::string&)>(
      [](const std::string& key) { return key != "items"; });
  for (const qor_core::NavPresentation shown :
       {qor_core::NavPresentation::SideBySide, qor_core::NavPresentation::Stacked}) {
    SCOPED_TRACE(static_cast<int>(shown));
    presentation.set(shown);
    const NodeId node = build_section("items");
    // The node answered is the page's own label, with no container around it, whatever the
    // presentation.
    EXPECT_EQ(qor_core::with_tree(
                  [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).kind(node); }),
              "qor.label");
    EXPECT_EQ(items(), (decltype(items()){{"edit", qor_core::ToolbarPane::Window}}));
    // The disposal takes the page's toolbar item away, the new owner serves the next round, and
    // `settle` brings the bar up to date. Otherwise the next round would still find the old
    // "edit".
    qor_reactive::dispose_owner(owner);
    owner = qor_reactive::create_child_owner();
    settle();
  }
}

TEST_F(ContentLists, SideBySideShowsListAndPageThenStackedWithoutAGateThePageAlone) {
  build_section("items");
  // Both branches are on show, the list's item before the page's, and both fall in the Window pane
  // because no scope was pushed.
  EXPECT_EQ(items(), (decltype(items()){{"add", qor_core::ToolbarPane::Window},
                                        {"edit", qor_core::ToolbarPane::Window}}));
  presentation.set(qor_core::NavPresentation::Stacked);
  settle();
  EXPECT_EQ(items(), (decltype(items()){{"edit", qor_core::ToolbarPane::Window}}));
}

TEST_F(ContentLists, ABranchBuiltLaterDeclaresItsItemsInTheCapturedScope) {
  struct Case {
    bool in_scope;
    qor_core::ToolbarPane pane;
  } const cases[] = {{true, qor_core::ToolbarPane::Content},
                     {false, qor_core::ToolbarPane::Window}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_scope);
    // The round before left the presentation stacked. It is set back first so that the stacked
    // branch is again built only after the section.
    presentation.set(qor_core::NavPresentation::SideBySide);
    settle();
    const NodeId page = kind_node("qor.nav_page");
    if (c.in_scope)
      qor_core::push_window_scope(page, root(), nullptr, qor_core::ToolbarPane::Content);
    build_section("items");
    // Popped before the stacked branch is built. An item that still lands in the Content pane can
    // therefore only come from the scope captured during `build_section`.
    if (c.in_scope) qor_core::pop_window_scope();
    presentation.set(qor_core::NavPresentation::Stacked);  // the stacked branch is built now, from
                                                           // the Show's effect
    settle();
    EXPECT_EQ(items(), (decltype(items()){{"edit", c.pane}}));
    qor_reactive::dispose_owner(owner);
    owner = qor_reactive::create_child_owner();
    settle();
  }
}

TEST_F(ContentLists, StackedWithAGatePushesTheDetailOverTheList) {
  auto open = qor_reactive::Signal<bool>::create(false);
  // The gate is bound to the signal both ways the tests need: while it is false only the list
  // shows, and setting it true opens the detail.
  parts.gate = qor_reactive::Binding<bool>::from_signal(open);
  presentation.set(qor_core::NavPresentation::Stacked);
  build_section("items");
  EXPECT_EQ(items(), (decltype(items()){{"add", qor_core::ToolbarPane::ContentList}}));
  open.set(true);
  settle();
  // Opening sends a single Push, and the page's item then appears in the Content pane, apart from
  // the list's item in the ContentList pane.
  EXPECT_EQ(sent<NavCommand::Push>().size(), 1U);
  EXPECT_EQ(items().back(), (std::pair<std::string, qor_core::ToolbarPane>{
                                "edit", qor_core::ToolbarPane::Content}));
}

TEST_F(ContentLists, TheVisibilitySyncSendsOnlyRealChanges) {
  const NodeId nav = kind_node("qor.nav");
  auto visible_signal = qor_reactive::Signal<bool>::create(false);
  auto both_listed = qor::share_fn<bool(const std::string&)>(
      [](const std::string& key) { return key == "a" || key == "b"; });
  // `selected` lists the keys given to one sync object in turn, `sent` the commands that must
  // result. Selecting "a" twice from hidden sends true once, since by the second call the list is
  // already visible.
  struct Case {
    const char* name;
    bool column;
    bool predicate;
    bool visible;
    std::vector<std::string> selected;
    std::vector<bool> sent;
    bool visible_after;
  } const cases[] = {
      {"no column", false, false, false, {"a", "b"}, {}, false},
      {"shown from hidden", true, false, false, {"a", "a"}, {true}, true},
      {"already shown", true, false, true, {"a"}, {}, true},
      {"between two listed sections", true, true, true, {"a", "b"}, {}, true},
      {"to a section without a list", true, true, true, {"c"}, {false}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    visible_signal.set(c.visible);
    // A new sync object for each case, with its cell and the signal starting at the same value. A
    // null `has_content_list` stands for every section having a list.
    const ContentListVisibility sync{
        .visible = std::make_shared<qor::BorrowCell<bool>>(c.visible),
        .signal = std::make_shared<qor::BorrowCell<std::optional<qor_reactive::Signal<bool>>>>(
            visible_signal),
        .nav = nav,
        .has_content_list = c.predicate ? both_listed : nullptr,
        .column = c.column,
    };
    // Drops the commands of the case before, as they would otherwise be counted again below.
    clear_updates();
    for (const std::string& key : c.selected) sync(key);
    std::vector<bool> sent_values;
    for (const auto& sent : sent<NavCommand::SetContentListVisible>()) {
      sent_values.push_back(sent.visible);
    }
    EXPECT_EQ(sent_values, c.sent);
    // The cell and the signal both hold the visibility, so they must agree after every case, also
    // when nothing was sent.
    EXPECT_EQ(*sync.visible->borrow(), c.visible_after);
    EXPECT_EQ(visible_signal.get_untracked(), c.visible_after);
  }
}

}  // namespace
}  // namespace qor_pieces_test::content_lists_test
