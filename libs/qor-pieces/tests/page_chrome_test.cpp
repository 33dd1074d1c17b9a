// A page's search field in its window's header bar: the declared item, the two-way text with no
// echo of the user's typing, suggestions, submission, a reactive shown flag and prompt, the
// declaration's end with its owner; and the page conditions.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "nav_pieces_test_support.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"
#include "qor_pieces/nav/page_conditions.hpp"

namespace qor_pieces_test::page_chrome_test {
namespace {

using qor_core::ItemPatch;
using qor_core::ItemSpec;
using qor_pieces::PageOptions;
using qor_pieces::Source;
using Texts = std::vector<std::string>;

// Drives a page's search field from both ends, as the user through toolbar events and as the
// application through signals, and checks the item and the patches that result. Pages are built
// under `scope`, a child of the test's owner, so a test can dispose the page alone. `text` holds
// the value and `source` is what the page's binding writes through, so `source->writes` counts the
// page's own writes. The helpers settle before they return; a test that sets a signal itself
// settles before it checks. The later tests need no field and evaluate page conditions and the
// captured window scope directly.
class PageChrome : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    text = qor_reactive::Signal<std::string>::create("");
    source = std::make_shared<CountingTextSource>(text);
  }
  // Gives the least that declares a field. The binding goes through `source` and not straight to
  // `text`, or the tests could not count writes.
  PageOptions options() {
    PageOptions made;
    made.search_text = qor_reactive::Binding<std::string>::from_source(source);
    made.search_prompt_text = Source<std::string>("Search");
    return made;
  }
  // Builds a page with `chrome` in `scope`, a child of the test's owner.
  void build_page(PageOptions chrome) {
    in_owner(scope, [&] {
      qor_core::build_any(TestLabel("Page").page(std::move(chrome)).into_any(), root());
    });
    settle();
  }
  // What the user does in the field, as the native item reports it.
  void type(const std::string& typed) {
    // Looks the command up on each call, so it also works after the field was hidden and shown
    // again. The field must be present, because the optional is dereferenced without a check.
    qor_core::toolbar_activate(search_item()->command, qor_core::ToolbarEvent{typed});
    settle();
  }
  void submit(const std::string& typed) {
    // The same command carries both kinds of event: a plain string means typing, a `Submitted`
    // value means Enter.
    qor_core::toolbar_activate(search_item()->command,
                               qor_core::ToolbarEvent{qor_core::toolbar_action::Submitted{typed}});
    settle();
  }
  static const qor_core::item::Search& search_state(const ItemSpec& item) {
    // `std::get` throws if the item is of another kind, which fails the test.
    return std::get<qor_core::item::Search>(item.kind);
  }

  qor_reactive::OwnerKey scope = child_owner();
  qor_reactive::Signal<std::string> text;
  std::shared_ptr<CountingTextSource> source;
};

TEST_F(PageChrome, TheFieldIsOneSearchItemPlacedFourthWithTheScopesPane) {
  using qor_core::ToolbarPane;
  for (const ToolbarPane pane : {ToolbarPane::Window, ToolbarPane::Content}) {
    SCOPED_TRACE(static_cast<int>(pane));
    // Set before the build, so the item starts with "ab" and its suggestions are made from that:
    // "ab" + "c" gives "abc".
    text.set("ab");
    PageOptions chrome = options();
    chrome.search_suggestions = qor::share_fn<Texts(const std::string&)>(
        [](const std::string& query) { return Texts{query + "c"}; });
    // `Window` is the pane with no scope pushed, so just the `Content` round pushes one. It is
    // popped again before the checks, so the item must have taken its pane by then.
    if (pane != ToolbarPane::Window) qor_core::push_window_scope(root(), root(), nullptr, pane);
    build_page(std::move(chrome));
    if (pane != ToolbarPane::Window) qor_core::pop_window_scope();
    const std::optional<ItemSpec> item = search_item();
    ASSERT_TRUE(item.has_value());
    EXPECT_EQ(item->label, "Search");
    EXPECT_EQ(item->placement, qor_core::ToolbarPlacement::Search);
    EXPECT_EQ(item->pane, pane);
    EXPECT_TRUE(item->enabled);
    EXPECT_NE(item->command, 0U);
    EXPECT_EQ(search_state(*item), (qor_core::item::Search{"ab", "Search", Texts{"abc"}}));
    // Removes this round's field so that the next round finds its own, then replaces the disposed
    // owner with a new one.
    qor_reactive::dispose_owner(scope);
    scope = child_owner();
    settle();
  }
}

TEST_F(PageChrome, TypingWritesTheTextOnceAndSendsNothingBack) {
  build_page(options());
  // Drops what the build recorded, so a patch found below can come from typing alone.
  clear_patches();
  type("a");
  type("ab");
  // Two events give two writes. No patch follows, because the field already shows what the user
  // typed.
  EXPECT_EQ(source->writes, 2);
  EXPECT_EQ(text.get_untracked(), "ab");
  EXPECT_TRUE(search_patches().empty());
}

TEST_F(PageChrome, TheApplicationsChangeOfTheTextReachesTheFieldOnce) {
  build_page(options());
  // Moves the field away from the empty string first; otherwise setting "" below would be no
  // change and send nothing.
  type("ab");
  clear_patches();
  text.set("");
  settle();
  EXPECT_EQ(search_patches(), (std::vector<ItemPatch>{qor_core::patch::Text{"qor::search", ""}}));
  clear_patches();
  text.set("");  // the same value again
  settle();
  EXPECT_TRUE(search_patches().empty());
}

TEST_F(PageChrome, TheSameSuggestionsForANewQueryChangeNothing) {
  PageOptions chrome = options();
  chrome.search_suggestions =
      qor::share_fn<Texts(const std::string&)>([](const std::string& query) {
        // An empty query gives no suggestions, so the field is built without them. "a" and "ap"
        // then give equal lists, so the first sends a patch and the second does not.
        return query.empty() ? Texts{} : Texts{"apple", "apricot"};
      });
  build_page(std::move(chrome));
  clear_patches();
  type("a");
  // The single patch holds the suggestions; the typed "a" itself is not sent back.
  EXPECT_EQ(search_patches(),
            (std::vector<ItemPatch>{qor_core::patch::Texts{"qor::search", {"apple", "apricot"}}}));
  clear_patches();
  type("ap");
  EXPECT_TRUE(search_patches().empty());
}

TEST_F(PageChrome, EnterSubmitsTheTextWithoutWritingIt) {
  auto submitted = std::make_shared<Texts>();
  PageOptions chrome = options();
  chrome.on_search_submit = qor::share_fn<void(const std::string&)>(
      [submitted](const std::string& typed) { submitted->push_back(typed); });
  build_page(std::move(chrome));
  submit("ab");
  // The typed text reaches the callback as the event's payload. The binding is not involved, so
  // `text` keeps its empty start value.
  EXPECT_EQ(*submitted, Texts{"ab"});
  EXPECT_EQ(source->writes, 0);
  EXPECT_EQ(text.get_untracked(), "");
}

TEST_F(PageChrome, HiddenAtTheBuildThenShownWithTheLatestPrompt) {
  auto shown = qor_reactive::Signal<bool>::create(false);
  auto prompt = qor_reactive::Signal<std::string>::create("Search");
  PageOptions chrome = options();
  chrome.search_shown = Source<bool>::reactive([shown] { return shown.get(); });
  chrome.search_prompt_text = Source<std::string>::reactive([prompt] { return prompt.get(); });
  chrome.search_suggestions = qor::share_fn<Texts(const std::string&)>(
      [](const std::string& query) { return Texts{"for " + query}; });
  build_page(std::move(chrome));
  EXPECT_FALSE(search_item().has_value());
  prompt.set("Find");  // while hidden only the prompt is kept
  text.set("x");
  settle();
  EXPECT_FALSE(search_item().has_value());
  shown.set(true);
  settle();
  const std::optional<ItemSpec> item = search_item();
  ASSERT_TRUE(item.has_value());
  // The item is put together from the values current when it is shown: the prompt "Find", the text
  // "x" and suggestions worked out from "x", although nothing could be patched while it was
  // hidden.
  EXPECT_EQ(item->label, "Find");
  EXPECT_EQ(search_state(*item), (qor_core::item::Search{"x", "Find", Texts{"for x"}}));
}

// Hiding the field drops its handler with the item; showing it again must still reach the text.
TEST_F(PageChrome, TypingReachesTheTextAfterTheFieldWasHiddenAndShownAgain) {
  auto shown = qor_reactive::Signal<bool>::create(true);
  PageOptions chrome = options();
  chrome.search_shown = Source<bool>::reactive([shown] { return shown.get(); });
  build_page(std::move(chrome));
  shown.set(false);
  settle();
  ASSERT_FALSE(search_item().has_value());
  shown.set(true);
  settle();
  ASSERT_TRUE(search_item().has_value());
  type("ab");
  EXPECT_EQ(source->writes, 1);
  EXPECT_EQ(text.get_untracked(), "ab");
}

TEST_F(PageChrome, DisposingThePagesOwnerRemovesTheFieldAndSilencesItsHandler) {
  build_page(options());
  const qor_core::CommandId command = search_item()->command;
  // Takes hold of the handler while the field exists, so the late call below goes straight to it
  // and needs no lookup of a command whose item is gone.
  const std::optional<qor_core::ToolbarHandler> handler =
      qor_core::toolbar_handler(qor_core::resolve_toolbar_command(command));
  ASSERT_TRUE(handler.has_value());
  qor_reactive::dispose_owner(scope);
  settle();
  EXPECT_FALSE(search_item().has_value());
  // A late event for the gone page writes nothing.
  (**handler)(qor_core::ToolbarEvent{std::string("late")});
  settle();
  EXPECT_EQ(source->writes, 0);
}

TEST_F(PageChrome, APageWithoutASearchTextDeclaresNoField) {
  // The search text is what declares the field; default options leave it out.
  build_page(PageOptions{});
  EXPECT_FALSE(search_item().has_value());
}

// The page conditions.

using qor_pieces::HideFn;

TEST(PageConditions, HideModeAndEnabled) {
  struct Case {
    const char* name;
    std::optional<bool> enabled;  // none: not given
    std::optional<bool> hidden;
    std::optional<qor_core::NavPresentation> mode;
    bool expected;
  } const cases[] = {
      {"only hide, not hidden", std::nullopt, false, std::nullopt, true},
      {"only hide, hidden", std::nullopt, true, std::nullopt, false},
      {"nothing given", std::nullopt, std::nullopt, std::nullopt, true},
      {"side by side beats hide", std::nullopt, true, qor_core::NavPresentation::SideBySide, true},
      {"side by side but disabled", false, false, qor_core::NavPresentation::SideBySide, false},
      {"stacked follows hide", true, true, qor_core::NavPresentation::Stacked, false},
      {"disabled without mode", false, false, std::nullopt, false},
  };
  // A plain `TEST` has no fixture to supply an owner, so the signals are created under a detached
  // one.
  qor_reactive::with_owner(qor_reactive::create_detached_owner(), [&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // An input that is not given stays an empty optional, which differs from a signal holding
      // false: with nothing given the condition is true, with `enabled` false it is false.
      std::optional<qor_reactive::Signal<bool>> enabled;
      if (c.enabled) enabled = qor_reactive::Signal<bool>::create(*c.enabled);
      std::optional<qor_reactive::Signal<HideFn>> hide;
      if (c.hidden) {
        hide = qor_reactive::Signal<HideFn>::create(
            qor::share_fn<bool()>([hidden = *c.hidden] { return hidden; }));
      }
      std::optional<qor_reactive::Signal<qor_core::NavPresentation>> mode;
      if (c.mode) mode = qor_reactive::Signal<qor_core::NavPresentation>::create(*c.mode);
      EXPECT_EQ((*qor_pieces::make_page_condition(enabled, hide, mode))(), c.expected);
    }
  });
  // The detached owner is not disposed here, so the thread's state is reset for the tests that
  // follow.
  qor::reset_thread_state_for_tests();
}

TEST(PageConditions, AllConditionsStopsAtTheFirstFalse) {
  auto asked = std::make_shared<int>(0);
  // Makes predicates that share one counter, so the total shows how many were asked.
  auto answer = [asked](bool value) {
    return qor::share_fn<bool()>([asked, value] {
      ++*asked;
      return value;
    });
  };
  // An empty list holds, and asks nothing.
  EXPECT_TRUE(qor_pieces::all_conditions({}));
  EXPECT_FALSE(qor_pieces::all_conditions({answer(true), answer(false), answer(true)}));
  // The first answers true, the second false, and the third is not asked: two calls.
  EXPECT_EQ(*asked, 2);
}

TEST_F(PageChrome, ScopeCaptureAndGateFollowTheInnermostScope) {
  const qor_pieces::PagePredicate yes = qor::share_fn<bool()>([] { return true; });
  const qor_pieces::WindowScopeSnapshot outside = qor_pieces::capture_window_scope();
  EXPECT_EQ(outside.target, (qor_core::BarKey{0, qor_core::main_window_id()}));
  EXPECT_EQ(outside.window, qor_core::main_window_id());
  EXPECT_FALSE(outside.handle);
  EXPECT_EQ(outside.pane, qor_core::ToolbarPane::Window);
  // With no handle to add, the gate hands back the same predicate, not a wrapper.
  EXPECT_EQ(qor_pieces::gate_by_window_scope(yes), yes);

  auto open = std::make_shared<bool>(false);
  const NodeId page = kind_node("qor.nav_page");
  qor_core::push_window_scope(page, root(), qor::share_fn<bool()>([open] { return *open; }),
                              qor_core::ToolbarPane::Content);
  const qor_pieces::WindowScopeSnapshot inside = qor_pieces::capture_window_scope();
  // Made while the scope is pushed but called after the pop, so the gate has to keep the scope's
  // handle itself. As `yes` is always true, the result follows `open` alone.
  const qor_pieces::PagePredicate gated = qor_pieces::gate_by_window_scope(yes);
  qor_core::pop_window_scope();
  EXPECT_EQ(inside.target, (qor_core::BarKey{1, page}));
  EXPECT_EQ(inside.pane, qor_core::ToolbarPane::Content);
  ASSERT_TRUE(inside.handle);
  EXPECT_FALSE((*gated)());
  *open = true;
  EXPECT_TRUE((*gated)());
}

}  // namespace
}  // namespace qor_pieces_test::page_chrome_test
