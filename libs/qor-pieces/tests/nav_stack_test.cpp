// The navigation stack: pages following the path (only the changed tail is rebuilt), back
// gestures and Escape with and without an interceptor, the back hold, the titles, the saved
// path, the route, and a stack joined to an enclosing host.

#include "qor_pieces/nav/nav_stack.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "activation_test_support.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor_core/deep_links.hpp"
#include "qor_core/routes.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_pieces_test::nav_stack_test {
namespace {

using qor_core::NavPatch;
using qor_pieces::NavStack;
using qor_pieces::StackKey;
using qor_pieces::StackPath;
using Lines = std::vector<std::string>;

// Builds a path in which each key has a value; `keys_of({"a", "b"})` gives two named keys. A path
// containing a key without a value has to be written out as a `StackPath` with `std::nullopt`.
StackPath keys_of(std::initializer_list<const char*> keys) {
  StackPath path;
  for (const char* key : keys) path.emplace_back(key);
  return path;
}

// A label that keeps the window scope's predicate it is built under.
class Probe {
 public:
  using Handles = std::map<std::string, qor_core::ScopeHandle>;
  Probe(std::shared_ptr<Handles> handles, std::string name)
      : handles_(std::move(handles)), name_(std::move(name)) {}
  NodeId build(NodeId parent) && {
    (*handles_)[name_] = qor_core::current_window_handle();
    return TestLabel(name_).build(parent);
  }

 private:
  // Shared with the fixture, because the probe is boxed and consumed by its build while the test
  // goes on reading the handles.
  std::shared_ptr<Handles> handles_;
  std::string name_;
};

// Tests drive a stack by changing `path` through `go()`, then compare the recorded story, the
// patches and the predicates in `handles_`. The state store is process-wide from the tests' point
// of view, so SetUp installs it and TearDown takes it out again.
class Stack : public StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    qor_core::set_nav_state_store(store);
    path = qor_reactive::Signal<StackPath>::create({});
  }
  void TearDown() override {
    qor_core::set_nav_state_store(nullptr);
    StoryTest::TearDown();
  }
  // Pages that report their disposal and keep the visibility predicate they were built under.
  qor_pieces::StackPageBuilder pages() {
    // The cleanup is registered while the page is being built, so it belongs to that page's owner:
    // popping "b" writes "dispose b" without touching the pages below. Keys without a value are
    // reported as "none".
    return qor::share_fn<qor_core::AnyPiece(const StackKey&)>([this](const StackKey& key) {
      const std::string name = key.value_or("none");
      qor_reactive::on_cleanup([this, name] { note("dispose " + name); });
      return qor_core::box_piece(Probe(handles_, name));
    });
  }
  // Each call returns a new stack over the current `path` signal, which a test may extend with
  // further options before handing it to `build_stack()`.
  NavStack stack() {
    return NavStack(path, qor_core::box_piece(Probe(handles_, "root")))
        .titled(qor_pieces::Source<std::string>("Settings"))
        .pages(pages());
  }
  // Which of the pieces built so far count as shown now.
  Lines shown() const {
    Lines out;
    // Predicates are evaluated at the time of the call, and names come out in the map's
    // alphabetical order, not in stack order. Removed pages are still visited; their predicates
    // are expected to answer false.
    for (const auto& [name, handle] : *handles_) {
      if (handle && (*handle)()) out.push_back(name);
    }
    return out;
  }
  // Built under `stack_owner` so that a test can dispose of the stack alone, while the tree and
  // the fixture live on. Settling flushes the work of the build before anything is compared.
  NodeId build_stack(NavStack made) {
    const NodeId node = in_owner(stack_owner, [&] { return std::move(made).build(root()); });
    settle();
    return node;
  }
  void go(StackPath now) {
    path.set(std::move(now));
    settle();
  }
  // The pages under `container` besides the root page.
  std::size_t pushed(NodeId container) { return child_count(container) - 1; }

  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  qor_reactive::Signal<StackPath> path;
  // Tests that build several stacks assign a fresh owner before each further build.
  qor_reactive::OwnerKey stack_owner = child_owner();

 private:
  std::shared_ptr<Probe::Handles> handles_ = std::make_shared<Probe::Handles>();
};

TEST_F(Stack, PushingAndPoppingTheLastKeyBuildsOrRemovesExactlyOnePage) {
  const NodeId container = build_stack(stack());
  go(keys_of({"a"}));
  // Drops what building the stack and pushing "a" recorded, so the next comparison covers the
  // second push alone.
  restart();
  go(keys_of({"a", "b"}));
  EXPECT_EQ(story(), (Lines{"page b role 2", "nav push b 0", "nav title b"}));
  EXPECT_EQ(pushed(container), 2U);
  EXPECT_EQ(shown(), (Lines{"b"})) << "only the top page counts as shown";

  // Taken while "b" is the newest page node, since the expected story below needs its name after
  // the node has gone.
  const NodeId b = *last_created("qor.nav_page");
  restart();
  go(keys_of({"a"}));
  // The order matters here: the native pop goes out first, then the page's owner is disposed, then
  // its node is detached. The title of the uncovered page comes last.
  EXPECT_EQ(story(), (Lines{"nav pop", "dispose b", "detach " + name(b), "nav title a"}));
  EXPECT_EQ(shown(), (Lines{"a"}));
  go({});
  EXPECT_EQ(shown(), (Lines{"root"}));
}

// The root page's toolbars are declared in its scope: shown while no page is pushed.
TEST_F(Stack, TheRootsToolbarsShowOnlyWhileTheRootIsOnTop) {
  // A slot shared with the toolbar closure, which fills it with the window predicate in force when
  // it runs. The first assertion makes sure that it ran during the build before the predicate is
  // called.
  auto declared_under = std::make_shared<qor_core::ScopeHandle>();
  build_stack(stack().toolbar(qor_pieces::ToolbarItems::reactive(
      qor::share_fn<std::vector<qor_pieces::ToolbarItem>()>([declared_under] {
        *declared_under = qor_core::current_window_handle();
        return std::vector<qor_pieces::ToolbarItem>{};
      }))));
  ASSERT_TRUE(*declared_under);
  EXPECT_TRUE((**declared_under)());
  go(keys_of({"a"}));
  EXPECT_FALSE((**declared_under)());
  go({});
  EXPECT_TRUE((**declared_under)());
}

TEST_F(Stack, OnlyTheChangedTailIsRebuiltTopFirst) {
  const NodeId container = build_stack(stack());
  go(keys_of({"a", "b"}));
  const NodeId b = *last_created("qor.nav_page");
  go(keys_of({"a", "b", "c"}));
  const NodeId c = *last_created("qor.nav_page");
  restart();
  go(keys_of({"a", "x"}));
  // From a, b, c to a, x the common start is just "a". So "c" and then "b" leave, each fully
  // removed before the next, and "x" is pushed; the title is sent once, at the end.
  EXPECT_EQ(story(), (Lines{"nav pop", "dispose c", "detach " + name(c), "nav pop", "dispose b",
                            "detach " + name(b), "page x role 2", "nav push x 0", "nav title x"}));
  EXPECT_EQ(pushed(container), 2U);

  restart();
  // Keys are compared by position: a, x against x, a differs at the first entry, so nothing is
  // kept and "a" is built anew although it is in both paths.
  go(keys_of({"x", "a"}));
  EXPECT_EQ(patches<NavPatch::Pop>().size(), 2U);
  EXPECT_EQ(patches<NavPatch::Push>(), (std::vector<NavPatch::Push>{{"x", 0}, {"a", 0}}));
}

TEST_F(Stack, TheSameListAgainDoesNothingAtAll) {
  build_stack(stack().persist_under("settings"));
  go(keys_of({"a", "b"}));
  // Counted after the first change, because the build and that change save as well; the repeated
  // list must add nothing to it.
  const std::size_t saves = store->saves.size();
  restart();
  go(keys_of({"a", "b"}));
  EXPECT_TRUE(story().empty());
  EXPECT_EQ(store->saves.size(), saves);
}

TEST_F(Stack, ANativePopIsFollowedWithoutAPopOfOurOwn) {
  const NodeId container = build_stack(stack());
  go(keys_of({"a", "b"}));
  restart();
  // The flag `true` says that the platform has already taken the page away. The stack then
  // shortens the path and removes its own page, but a Pop patch would remove a second native page.
  dispatch(container, qor_core::TreeEvent::NavigationBack{true});
  settle();
  EXPECT_EQ(path.get_untracked(), keys_of({"a"}));
  EXPECT_TRUE(patches<NavPatch::Pop>().empty());
  EXPECT_EQ(pushed(container), 1U);
  // The count was used up: the next removal pops again.
  go({});
  EXPECT_EQ(patches<NavPatch::Pop>().size(), 1U);
}

TEST_F(Stack, BackOnAnEmptyStackDoesNothing) {
  auto asked = std::make_shared<int>(0);
  const NodeId container = build_stack(stack().intercept_back(
      qor::share_fn<bool(const qor::SharedFn<void()>&)>([asked](const qor::SharedFn<void()>&) {
        ++*asked;
        return true;
      })));
  restart();
  // Both forms of the event are tried: `false` asks the stack to go back, `true` reports a
  // finished native pop.
  for (const bool popped : {false, true}) {
    dispatch(container, qor_core::TreeEvent::NavigationBack{popped});
  }
  settle();
  EXPECT_EQ(*asked, 0) << "no interceptor is asked";
  EXPECT_TRUE(story().empty());
  // If the `true` event had been counted on the empty stack, this removal would be mistaken for
  // that native pop and send no patch.
  go(keys_of({"a"}));
  go({});
  EXPECT_EQ(patches<NavPatch::Pop>().size(), 1U) << "no native pop was counted";
}

TEST_F(Stack, AnInterceptorDecidesEscapeAndTheStackHoldsBackWhileItHasPages) {
  for (const bool takes_over : {true, false}) {
    SCOPED_TRACE(takes_over);
    stack_owner = child_owner();
    // Both rounds share one path signal, so it is emptied before each build.
    path.set({});
    const NodeId container =
        build_stack(stack().intercept_back(qor::share_fn<bool(const qor::SharedFn<void()>&)>(
            [takes_over](const qor::SharedFn<void()>&) { return takes_over; })));
    restart();
    go(keys_of({"a", "b"}));
    // Going from no pages to two sends a single lock, not one for each page.
    EXPECT_EQ(patches<NavPatch::SetPopLock>(), (std::vector<NavPatch::SetPopLock>{{true}}));
    dispatch(container, qor_core::TreeEvent::NavigationBack{false});
    settle();
    // An interceptor returning true keeps both pages, as it has taken over the gesture; returning
    // false lets the stack drop "b", leaving one.
    EXPECT_EQ(path.get_untracked().size(), takes_over ? 2U : 1U);
    go({});
    EXPECT_EQ(patches<NavPatch::SetPopLock>(),
              (std::vector<NavPatch::SetPopLock>{{true}, {false}}));
    // Ends this round's stack before the next is built, so that two stacks don't follow the same
    // path and mix their patches.
    qor_reactive::dispose_owner(stack_owner);
  }
}

TEST_F(Stack, TheRootTitleReturnsWithTheRootPageOnly) {
  auto title = qor_reactive::Signal<std::string>::create("Settings");
  // The closure reads `title` with `get()`, so the title is tracked and a later `set` can reach
  // the stack.
  build_stack(
      stack().titled(qor_pieces::Source<std::string>::reactive([title] { return title.get(); })));
  EXPECT_TRUE(patches<NavPatch::SetTitle>().empty()) << "nothing at build";
  go(keys_of({"a"}));
  restart();
  title.set("Preferences");
  settle();
  EXPECT_TRUE(story().empty()) << "a page is on top";
  go({});
  // The title is read when the root comes back, so the value set while "a" covered it arrives now,
  // and "Settings" isn't sent first.
  EXPECT_EQ(patches<NavPatch::SetTitle>(), (std::vector<NavPatch::SetTitle>{{"Preferences"}}));

  // A fixed title is sent when the root page is back on top, too.
  stack_owner = child_owner();
  // The first stack has not been disposed of and still follows the old signal. Giving the second
  // stack a signal of its own keeps the first out of the recorded patches.
  const auto fixed = qor_reactive::Signal<StackPath>::create({});
  path = fixed;
  build_stack(stack());
  go(keys_of({"a"}));
  restart();
  go({});
  EXPECT_EQ(patches<NavPatch::SetTitle>(), (std::vector<NavPatch::SetTitle>{{"Settings"}}));
}

// Inside a host that is not isolated the stack makes no container: its root is built in place,
// its pages go into the host's container behind the host's own, and they leave with the stack.
TEST_F(Stack, AJoinedStackPushesIntoTheHostAndTakesItsPagesAlong) {
  const NodeId host = kind_node("qor.nav");
  qor_pieces::NavScope scope = qor_pieces::new_nav_scope(host);
  const qor_pieces::BackHandler hosts_own = qor::share_fn<void(bool)>([](bool) {});
  // Stands for the host's own entry at the bottom of the handler list, so the counts below start
  // from one.
  scope.back_handlers->borrow_mut()->push_back(hosts_own);
  // The scope is needed only during the build, when the stack looks for its host. It is popped
  // right after, yet later pushes still go to the host.
  qor_pieces::push_nav_scope(scope);
  const NodeId node = build_stack(stack());
  qor_pieces::pop_nav_scope();
  EXPECT_EQ(last_created("qor.nav"), std::optional<NodeId>(host)) << "no container of its own";
  EXPECT_EQ(parent(node), std::optional<NodeId>(root()));
  go(keys_of({"a", "b"}));
  // Two children for two pages: the stack's root page was built in place under `root()`, so it
  // isn't counted here as it would be in a container of the stack's own.
  EXPECT_EQ(child_count(host), 2U);
  // The host's handler plus one for each of the two pages.
  EXPECT_EQ(scope.back_handlers->borrow()->size(), 3U);

  // The host's back event reaches the stack's handler on top: Escape pops one page.
  (*scope.back_handlers->borrow()->back())(false);
  settle();
  EXPECT_EQ(path.get_untracked(), keys_of({"a"}));

  restart();
  qor_reactive::dispose_owner(stack_owner);
  // Escape has already taken "b", so disposing of the stack has just "a" left to pop.
  EXPECT_EQ(patches<NavPatch::Pop>().size(), 1U);
  EXPECT_EQ(child_count(host), 0U);
  EXPECT_EQ(scope.back_handlers->borrow()->size(), 1U) << "the host's own is left";
}

TEST_F(Stack, TheTopTitleWaitsWhileAnotherPageIsNewest) {
  const NodeId host = kind_node("qor.nav");
  qor_pieces::NavScope scope = qor_pieces::new_nav_scope(host);
  auto suffix = qor_reactive::Signal<std::string>::create("");
  // The title form reads `suffix`, which makes the top page's title reactive: "a" plus an empty
  // suffix gives "a". It dereferences the key, so this test must use keys that have a value.
  qor_pieces::StackKeys titled{
      .title = qor::share_fn<std::string(const StackKey&)>(
          [suffix](const StackKey& key) { return *key + suffix.get(); }),
  };
  qor_pieces::push_nav_scope(scope);
  build_stack(stack().key_forms(titled));
  qor_pieces::pop_nav_scope();
  go(keys_of({"a"}));
  EXPECT_EQ(patches<NavPatch::SetTitle>(), (std::vector<NavPatch::SetTitle>{{"a"}}));
  const qor_pieces::BackHandler other = qor::share_fn<void(bool)>([](bool) {});
  // A handler at the back of the list marks another page as the newest in the host, although the
  // stack's own path still ends in "a".
  scope.back_handlers->borrow_mut()->push_back(other);
  restart();
  suffix.set(" 2");
  settle();
  EXPECT_TRUE(patches<NavPatch::SetTitle>().empty());
  // With the other handler gone, the stack's page is newest again and the next change gets
  // through. The skipped "a 2" isn't sent later; the first title to arrive is "a 3".
  scope.back_handlers->borrow_mut()->pop_back();
  suffix.set(" 3");
  settle();
  EXPECT_EQ(patches<NavPatch::SetTitle>(), (std::vector<NavPatch::SetTitle>{{"a 3"}}));
}

TEST_F(Stack, ThePathIsSavedAsOneRouteTextEscapingEachKey) {
  // Without key forms, a key that has no value adds no segment, so three keys are saved as "a/b".
  // A slash within a key becomes "%2F", which keeps it apart from the slash between keys.
  struct Case {
    StackPath path;
    std::string saved;
  } const cases[] = {
      {{}, ""},
      {{std::string("a"), std::nullopt, std::string("b")}, "a/b"},
      {{std::string("x/y"), std::string("z")}, "x%2Fy/z"},
  };
  build_stack(stack().persist_under("settings"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    go(c.path);
    EXPECT_EQ(store->values["settings"], c.saved);
  }
  // The first case equals the path the stack was built with, so going to it changes nothing; this
  // entry must come from the build itself.
  EXPECT_EQ(store->saves.front(), (std::pair<std::string, std::string>{"settings", ""}))
      << "the empty path is saved at build";
}

// The settings window's keys: "about" names the about page, which has no key of its own.
qor_pieces::StackKeys settings_keys() {
  // `parse` and `segment` undo each other: "about" becomes a key without a value and is written
  // back as "about", while other segments are kept as they are. The key text "about" is thereby
  // reserved for that page.
  return {
      .parse = qor::share_fn<StackKey(std::string_view)>([](std::string_view segment) -> StackKey {
        if (segment == "about") return std::nullopt;
        return std::string(segment);
      }),
      .segment = qor::share_fn<std::optional<std::string>(const StackKey&)>(
          [](const StackKey& key) { return key.value_or("about"); }),
      .title = qor::share_fn<std::string(const StackKey&)>(
          [](const StackKey& key) { return key.value_or("About"); }),
  };
}

TEST_F(Stack, ASavedPathIsPushedAtBuildUnlessADeepLinkIsPending) {
  store->values["settings"] = "about";
  {
    // The variable is set for this block alone, so the first build sees a pending link and leaves
    // the saved path unpushed, while the later builds run without it.
    const qor_testing::ScopedEnv link("QOR_DEEPLINK", "general");
    build_stack(stack().persist_under("settings").key_forms(settings_keys()));
    EXPECT_TRUE(path.get_untracked().empty());
  }
  qor_reactive::dispose_owner(stack_owner);
  stack_owner = child_owner();
  // Written again, so that the second build starts from a known value whatever the first stack
  // saved under the same name.
  store->values["settings"] = "about";
  restart();
  build_stack(stack().persist_under("settings").key_forms(settings_keys()));
  EXPECT_EQ(path.get_untracked(), (StackPath{std::nullopt}));
  // The push carries the title form, "About", whereas the store keeps the segment form, "about".
  EXPECT_EQ(patches<NavPatch::Push>(), (std::vector<NavPatch::Push>{{"About", 0}}));
  EXPECT_EQ(store->values["settings"], "about");

  // An escaped "/" stays inside its key.
  qor_reactive::dispose_owner(stack_owner);
  stack_owner = child_owner();
  // The text is split at "/" before the segments are unescaped: "x%2Fy" and "about" give the key
  // "x/y" and the key without a value. Unescaping first would give three segments.
  store->values["settings"] = "x%2Fy/about";
  build_stack(stack().persist_under("settings").key_forms(settings_keys()));
  // The signal still held the path of the previous stack, so this also shows that the saved path
  // replaces what was there and isn't added to it.
  EXPECT_EQ(path.get_untracked(), (StackPath{std::string("x/y"), std::nullopt}));
  EXPECT_EQ(store->values["settings"], "x%2Fy/about");
}

TEST_F(Stack, TheRouteGoesBackThroughTheInterceptorAndResetsOnlyToTheRoot) {
  auto asked = std::make_shared<int>(0);
  build_stack(stack()
                  .key_forms(settings_keys())
                  .intercept_back(qor::share_fn<bool(const qor::SharedFn<void()>&)>(
                      [asked](const qor::SharedFn<void()>&) {
                        // Counts the question and returns false, which lets the stack carry on
                        // with its own pop.
                        ++*asked;
                        return false;
                      })));
  EXPECT_FALSE(qor_core::navigate_back());
  EXPECT_EQ(*asked, 0) << "an empty stack asks no interceptor";
  EXPECT_TRUE(qor_core::open_route(""));
  // The call succeeds in both places, so the return value can't tell who handled it. The list of
  // opened routes can: an entry appears when the stack passes the reset on.
  EXPECT_EQ(opened_routes(), (Lines{""})) << "at the root the stack leaves the reset to others";

  go(StackPath{std::string("general"), std::nullopt});
  // The key without a value goes through the segment form, so the state reads "general/about"
  // instead of losing its last part.
  EXPECT_EQ(qor_core::nav_state_key(), "general/about");
  EXPECT_TRUE(qor_core::navigate_back());
  EXPECT_EQ(*asked, 1);
  EXPECT_EQ(path.get_untracked(), keys_of({"general"}));
  EXPECT_TRUE(qor_core::open_route(""));
  EXPECT_TRUE(path.get_untracked().empty());
  // The count stays at the one entry from the earlier reset, as this time the stack had pages and
  // emptied its path itself.
  EXPECT_EQ(opened_routes().size(), 1U) << "the stack took the reset";
}

// An outer route showing "general", as a split view with that section selected would.
class ShowingRoute final : public qor_core::Route {
 public:
  // Refuses to open, go back or push, so whatever changes in the test is the stack's doing; this
  // route just reports where it stands.
  bool open(std::string_view) override { return false; }
  bool back() override { return false; }
  std::string current() override { return "general"; }
  bool push(std::string_view) override { return false; }
  std::vector<std::string> path() override { return {"general"}; }
  std::uint64_t depth() override { return 0; }
  bool active() override { return true; }
  // The same level as its depth, zero, placing it outermost, so its "general" comes before the
  // stack's segments.
  std::uint64_t level() const override { return 0; }
};

TEST_F(Stack, SegmentsBelowAnOuterRouteArePushedAsKeys) {
  // Registered before the stack is built, and removed by hand at the end so that it isn't left
  // behind for other tests.
  const qor_core::RouteId outer = qor_core::register_route(std::make_shared<ShowingRoute>());
  build_stack(stack().key_forms(settings_keys()));
  go(keys_of({"old"}));
  // "general" matches what the outer route already shows, which leaves "about" and "fonts" for the
  // stack. They replace "old" and are parsed into the key without a value and "fonts".
  EXPECT_TRUE(qor_core::open_route("general/about/fonts"));
  EXPECT_EQ(path.get_untracked(), (StackPath{std::nullopt, std::string("fonts")}));
  EXPECT_EQ(qor_core::nav_state_key(), "general/about/fonts");
  qor_core::unregister_route(outer);
}

TEST_F(Stack, RouteLinksOnTheContainerAreOpened) {
  const NodeId container = build_stack(stack());
  // The event goes to the stack's container, and the request is expected to come out as an opened
  // route with its text unchanged.
  dispatch(container, qor_core::TreeEvent::RouteRequested{"items"});
  settle();
  EXPECT_EQ(opened_routes(), (Lines{"items"}));
}

}  // namespace
}  // namespace qor_pieces_test::nav_stack_test
