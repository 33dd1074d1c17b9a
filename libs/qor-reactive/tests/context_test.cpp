/*
 * Checks values provided on owners and looked up by type from the current owner upwards, and
 * cleanups tied to an owner or to an effect's run. with_owner sets where a lookup starts, so the
 * result depends on the place of the call. The effect tests rely on a drain run having a different
 * current owner from the creation run.
 */
#include <memory>
#include <string>

#include "qor_reactive/context.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::context_test {
namespace {

using Contexts = test_support::ReactiveTest;

// Serves as the lookup key by its type, while name tells which owner's value was found.
struct Theme {
  std::string name;
};

TEST_F(Contexts, ASecondValueReplacesTheFirstAtOnce) {
  OwnerKey scope = create_child_owner();
  auto first = std::make_shared<int>(1);
  // first is moved into the context below, so this watch expires as soon as the context lets go of
  // the old value.
  std::weak_ptr<int> first_watch = first;
  provide_context(scope, std::move(first));
  provide_context(scope, std::make_shared<int>(2));
  EXPECT_TRUE(first_watch.expired());
  with_owner(scope, [] { EXPECT_EQ(*use_context<std::shared_ptr<int>>().value(), 2); });
}

TEST_F(Contexts, TheNearestProviderWins) {
  OwnerKey parent = create_child_owner();
  provide_context(parent, Theme{"parent"});
  OwnerKey child = with_owner(parent, [] { return create_child_owner(); });
  OwnerKey sibling = with_owner(parent, [] { return create_child_owner(); });
  provide_context(child, Theme{"child"});
  with_owner(child, [] { EXPECT_EQ(use_context<Theme>()->name, "child"); });
  // The sibling has no Theme of its own and gets the parent's; the child's value does not spread
  // sideways.
  with_owner(sibling, [] { EXPECT_EQ(use_context<Theme>()->name, "parent"); });
  EXPECT_FALSE(use_context<Theme>().has_value());  // the root owner has none
  EXPECT_FALSE(use_context<int>().has_value());
}

TEST_F(Contexts, LookupUnderADisposedOwnerFindsNothing) {
  OwnerKey parent = create_child_owner();
  provide_context(parent, Theme{"parent"});
  OwnerKey child = with_owner(parent, [] { return create_child_owner(); });
  dispose_owner(child);
  // The parent still lives and holds a Theme, but a disposed child no longer leads up to it.
  with_owner(child, [] { EXPECT_FALSE(use_context<Theme>().has_value()); });
}

TEST_F(Contexts, LookupFromADrainRunDoesNotSeeABuildsScope) {
  auto s = Signal<int>::create(0);
  OwnerKey page = create_child_owner();
  provide_context(page, Theme{"page"});
  std::vector<bool> found;
  with_owner(page, [&] {
    Effect::create([s, &found] {
      s.get();
      // The creation run happens inside with_owner and finds the Theme. The second run starts from
      // drain_effects outside it, so an effect that needs the value later must capture it while
      // being built.
      found.push_back(use_context<Theme>().has_value());
    });
  });
  s.set(1);
  drain_effects();
  EXPECT_EQ(found, (std::vector<bool>{true, false}));
}

TEST_F(Contexts, CleanupsUnderAStaleOwnerAreDroppedUnrun) {
  OwnerKey gone = create_child_owner();
  dispose_owner(gone);
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  bool ran = false;
  // The callback holds the last copy of token after the reset below, so an expired watch proves it
  // was not stored.
  with_owner(gone, [&] { on_cleanup([token, &ran] { ran = true; }); });
  token.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
  provide_context(gone, Theme{"dropped"});
}

TEST_F(Contexts, ObserverCleanupRunsBeforeTheNextRun) {
  auto s = Signal<int>::create(0);
  std::vector<std::string> trace;
  Effect::create([s, &trace] {
    int v = s.get();
    trace.push_back("run " + std::to_string(v));
    // Registered afresh by each run with that run's v; "cleanup 2" is absent because no run
    // follows the third.
    EXPECT_TRUE(
        on_observer_cleanup([&trace, v] { trace.push_back("cleanup " + std::to_string(v)); }));
  });
  s.set(1);
  drain_effects();
  s.set(2);
  drain_effects();
  EXPECT_EQ(trace, (std::vector<std::string>{"run 0", "cleanup 0", "run 1", "cleanup 1", "run 2"}));
  EXPECT_FALSE(on_observer_cleanup([] {}));
  untracked([] { EXPECT_FALSE(on_observer_cleanup([] {})); });
}

TEST_F(Contexts, ObserverCleanupWritesDoNotReachTheRunThatFollows) {
  auto s = Signal<int>::create(0);
  auto echo = Signal<int>::create(0);
  int runs = 0;
  Effect::create([=, &runs] {
    ++runs;
    s.get();
    echo.get();
    // This raises echo just before the next run, which reads echo too. Were the write to queue the
    // effect again, each run would bring on another; the count of 2 shows it does not.
    on_observer_cleanup([echo] { echo.set(echo.get_untracked() + 1); });
  });
  s.set(1);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace qor_reactive::context_test
