// A navigation view's own search field: the mode it resolves to, the toolbar item on the sidebar
// page, and the backend's field with its events and the updates sent back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav_pieces_test_support.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/event_road.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/nav_search.hpp"

namespace qor_pieces_test::nav_search_test {
namespace {

using qor_core::Cap;
using qor_core::SearchPatch;
using qor_core::SupportLevel;
using qor_pieces::NavSearchMode;
using qor_pieces::NavSearchOptions;
using qor_pieces::Source;
using Texts = std::vector<std::string>;

// Runs the search options of a nav through conversion, building and event handling, and checks the
// props, the toolbar item and the updates that come out. The fixture shares one counted text
// source, one choice signal and two nodes, the nav and its sidebar page, between its helpers. A
// test picks the backend's capabilities, makes options, builds the field and settles before it
// looks at results. Edits go in through the nav's events or the toolbar command, and answers are
// read from the recorded patches. Those records pile up until they are cleared, so a test clears
// them before the step it wants to measure.
class NavSearch : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    text = qor_reactive::Signal<std::string>::create("");
    // The source wraps the text signal and counts writes. The tests can thus tell an edit that was
    // written once from one written twice, which the final text alone would not show.
    source = std::make_shared<CountingTextSource>(text);
    choice = qor_reactive::Signal<std::uint64_t>::create(1);
    nav = kind_node("qor.nav");
    sidebar = qor_reactive::with_owner(owner, [&] {
      return qor_pieces::NavPage::build(nav, {.title = "", .role = qor_core::NavPageRole::Sidebar},
                                        std::make_shared<qor::BorrowCell<qor_pieces::PageSizes>>());
    });
    supports(SupportLevel::Supported, SupportLevel::Supported);  // as GTK does
  }
  // SetUp calls this first and a test may call it again: the later answers replace the earlier
  // ones, and they must be in place before the mode is resolved.
  void supports(SupportLevel toolbar, SupportLevel search) {
    script().capabilities[Cap::Toolbar] = toolbar;
    script().capabilities[Cap::ToolbarSearch] = search;
  }
  // Each call makes new options over the same source and choice, so the write count and the values
  // carry over when a test builds more than one field.
  NavSearchOptions options(NavSearchMode mode) {
    NavSearchOptions made;
    made.search_text = qor_reactive::Binding<std::string>::from_source(source);
    made.search_choice = qor_reactive::Binding<std::uint64_t>::from_signal(choice);
    made.search_prompt_text = Source<std::string>("Filter");
    // One label is a plain text and the other is computed, so the conversion has to cope with both
    // kinds.
    made.search_choices = {Source<std::string>("All"),
                           Source<std::string>::reactive([] { return std::string("Mine"); })};
    // Queries under two characters get no suggestions: "x" gives an empty list, while "ab" gives
    // "ab!".
    made.search_suggestions = qor::share_fn<Texts(const std::string&)>(
        [](const std::string& query) { return query.size() < 2 ? Texts{} : Texts{query + "!"}; });
    made.search_flags = {1, 2};
    made.search_mode = mode;
    return made;
  }
  // Builds the field as the navigation view does, in the test's owner; answers the props.
  qor_core::NavSearchProps build_field(const NavSearchOptions& made) {
    return qor_reactive::with_owner(owner, [&] {
      // The props come first because the builder needs them. The bar key ties the field to the
      // sidebar page, while the events are registered on the nav node.
      const qor_core::NavSearchProps props = qor_pieces::convert_search_options(made);
      qor_pieces::build_nav_search(made, nav, qor_core::BarKey{1, sidebar}, props);
      qor_pieces::add_nav_search_events(made, nav);
      return props;
    });
  }
  void event(qor_core::TreeEvent happened) {
    qor_core::dispatch_event(nav.bits(), std::move(happened));
    // Settling here lets the effects run, so a test can check signals and updates as soon as this
    // returns.
    settle();
  }

  qor_reactive::Signal<std::string> text;
  std::shared_ptr<CountingTextSource> source;
  qor_reactive::Signal<std::uint64_t> choice;
  NodeId nav;
  NodeId sidebar;
};

TEST_F(NavSearch, TheModeFollowsWhatTheBackendSupports) {
  constexpr auto kYes = SupportLevel::Supported;
  constexpr auto kNo = SupportLevel::Unsupported;
  // Automatic takes the toolbar when both capabilities are there and otherwise falls back to the
  // backend. An explicit Toolbar request depends on the search capability alone: it holds without
  // toolbar support but turns into Backend without search support. Backend stays as asked.
  struct Case {
    NavSearchMode requested;
    SupportLevel toolbar;
    SupportLevel search;
    NavSearchMode resolved;
  } const cases[] = {
      {NavSearchMode::Automatic, kYes, kYes, NavSearchMode::Toolbar},
      {NavSearchMode::Automatic, kYes, kNo, NavSearchMode::Backend},
      {NavSearchMode::Automatic, kNo, kYes, NavSearchMode::Backend},
      {NavSearchMode::Toolbar, kNo, kYes, NavSearchMode::Toolbar},
      {NavSearchMode::Toolbar, kYes, kNo, NavSearchMode::Backend},
      {NavSearchMode::Backend, kYes, kYes, NavSearchMode::Backend},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int(c.requested) << " " << int(c.toolbar) << " " << int(c.search));
    supports(c.toolbar, c.search);
    EXPECT_EQ(qor_pieces::resolve_search_mode(c.requested), c.resolved);
  }
}

TEST_F(NavSearch, ThePropsHoldEverySourceReadOnce) {
  // Both signals are changed before the conversion, so the props must show the current values and
  // not those from SetUp.
  text.set("ab");
  choice.set(2);
  const qor_core::NavSearchProps props =
      qor_pieces::convert_search_options(options(NavSearchMode::Backend));
  // The query "ab" is long enough for one suggestion, "ab!", the computed label has become the
  // plain text "Mine", and the flag pair {1, 2} is split over two fields.
  EXPECT_EQ(props, (qor_core::NavSearchProps{.query = "ab",
                                             .prompt = "Filter",
                                             .choices = {"All", "Mine"},
                                             .suggestions = {"ab!"},
                                             .choice = 2,
                                             .first_flag = 1,
                                             .second_flag = 2,
                                             .mode = NavSearchMode::Backend}));
}

TEST_F(NavSearch, AutomaticOnGtkIsTheSidebarPagesToolbarItem) {
  const qor_core::NavSearchProps props = build_field(options(NavSearchMode::Automatic));
  settle();
  EXPECT_EQ(props.mode, NavSearchMode::Toolbar);
  const std::optional<qor_core::ItemSpec> item = search_item();
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->pane, qor_core::ToolbarPane::Content);
  EXPECT_EQ(item->placement, qor_core::ToolbarPlacement::Search);
  EXPECT_EQ(item->label, "Filter");
  EXPECT_FALSE(qor_core::window_entry_for_current().has_value()) << "no search host";
  // Patches left from building the field are dropped, so the check below covers the typing alone.
  clear_patches();
  // The typed text travels with the item's command. It must be written to the source once and
  // cause no patch, since the field already shows it.
  qor_core::toolbar_activate(item->command, qor_core::ToolbarEvent{std::string("x")});
  settle();
  EXPECT_EQ(source->writes, 1);
  EXPECT_TRUE(search_patches().empty()) << "typing is not sent back";
  // The typing left "x" in the signal, so the empty text is a real change. It comes from the
  // application and therefore has to be sent to the field.
  text.set("");
  settle();
  EXPECT_EQ(search_patches(),
            (std::vector<qor_core::ItemPatch>{qor_core::patch::Text{"qor::search", ""}}));
}

TEST_F(NavSearch, BackendModeMakesTheNavTheSearchHostAndEchoesEdits) {
  build_field(options(NavSearchMode::Backend));
  settle();
  EXPECT_FALSE(search_item().has_value());
  EXPECT_EQ(qor_core::window_entry_for_current(), nav);
  clear_updates();
  // In this mode an edit is answered: the text is written once, then the same text and the
  // suggestions for it go back, in that order.
  event(qor_core::TreeEvent::SearchChanged{"ab"});
  EXPECT_EQ(source->writes, 1);
  EXPECT_EQ(text.get_untracked(), "ab");
  EXPECT_EQ(updates().search, (std::vector<SearchPatch>{{SearchPatch::SetText{"ab"}},
                                                        {SearchPatch::SetSuggestions{{"ab!"}}}}));
  clear_updates();
  text.set("ab");  // what the field already shows
  settle();
  EXPECT_TRUE(updates().search.empty());
}

// The choice starts at 1 and is already in the props the field was built with, so no update may
// follow the build.
TEST_F(NavSearch, AChoiceChangeIsSentOncePerNewValueAndNotAtCreation) {
  build_field(options(NavSearchMode::Backend));
  settle();
  EXPECT_TRUE(updates().search.empty());
  // The comma makes settle part of the loop body, so the effects run after each value. The second
  // 2 changes nothing, which leaves one update for 2 and one for 3.
  for (const std::uint64_t value : {2, 2, 3}) choice.set(value), settle();
  EXPECT_EQ(updates().search,
            (std::vector<SearchPatch>{{SearchPatch::SetChoice{2}}, {SearchPatch::SetChoice{3}}}));
  clear_updates();
  // Here the change starts in the field: it is written to the bound signal, and the new value is
  // sent back once like a change by the application.
  event(qor_core::TreeEvent::SearchChoiceChanged{5});
  EXPECT_EQ(choice.get_untracked(), 5U);
  EXPECT_EQ(updates().search, (std::vector<SearchPatch>{{SearchPatch::SetChoice{5}}}));
}

TEST_F(NavSearch, SubmittingCallsTheCallbackOnly) {
  // The callback holds its own reference to this list, so what it appends is visible to the test.
  auto submitted = std::make_shared<Texts>();
  NavSearchOptions made = options(NavSearchMode::Backend);
  made.on_search_submit = qor::share_fn<void(const std::string&)>(
      [submitted](const std::string& typed) { submitted->push_back(typed); });
  build_field(made);
  event(qor_core::TreeEvent::SearchSubmitted{"go"});
  EXPECT_EQ(*submitted, Texts{"go"});
  // Submitting must not count as an edit: the submitted text goes to the callback and the bound
  // source stays untouched.
  EXPECT_EQ(source->writes, 0);
}

TEST_F(NavSearch, DisposingTheOwnerEndsTheFieldInBothModes) {
  for (const NavSearchMode mode : {NavSearchMode::Toolbar, NavSearchMode::Backend}) {
    SCOPED_TRACE(int(mode));
    build_field(options(mode));
    settle();
    qor_reactive::dispose_owner(owner);
    // The next pass builds under owner again, so a live one has to replace the one just disposed.
    // The nav and sidebar nodes are used again as they are.
    owner = qor_reactive::create_child_owner();
    settle();
    EXPECT_FALSE(search_item().has_value());
    EXPECT_FALSE(qor_core::window_entry_for_current().has_value());
    // The nav node still receives the event, but the handlers ended with the owner. The write
    // count is shared by both passes, so it has to be 0 after each.
    event(qor_core::TreeEvent::SearchChanged{"late"});
    EXPECT_EQ(source->writes, 0);
  }
}

}  // namespace
}  // namespace qor_pieces_test::nav_search_test
