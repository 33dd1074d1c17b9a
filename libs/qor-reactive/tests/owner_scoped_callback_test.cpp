/*
 * Exercises callbacks bound to the owner that is current when they are made. The tests build a
 * handler under some owner, call it from elsewhere, often after that owner was disposed, and look
 * at what ran, which owner was current and what was released. A live owner becomes current for the
 * length of the call and the previous one returns afterwards; a dead owner turns the call into a
 * no-op.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/owner_scoped_callback.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::owner_scoped_callback_test {
namespace {

using OwnerScopedCallbacks = test_support::ReactiveTest;

// A stand-in for a tree event: copying it counts, so a test can see that a dead callback copies
// nothing.
struct Event {
  std::string text;
  // Shared by an event and its copies, so the original sees copies made inside a callback.
  std::shared_ptr<int> copies = std::make_shared<int>(0);
  Event() = default;
  explicit Event(std::string t) : text(std::move(t)) {}
  // Declaring this suppresses the implicit move constructor, so moving an Event counts as a copy
  // too.
  Event(const Event& other) : text(other.text), copies(other.copies) { ++*copies; }
};

TEST_F(OwnerScopedCallbacks, DeadOwnersHandlerIsSkippedWhileOthersRunInOrder) {
  std::vector<std::string> trace;
  OwnerKey live = create_child_owner();
  OwnerKey dead = create_child_owner();
  std::vector<OwnerScopedCallback<Event>> handlers;
  for (auto [owner, name] :
       {std::pair{live, "first"}, std::pair{dead, "second"}, std::pair{live, "third"}}) {
    // The handler outlives this iteration, so it needs its own string rather than a reference to
    // the loop's binding.
    with_owner(owner, [&, name = std::string(name)] {
      handlers.push_back(owner_scoped_callback<Event>(
          [&trace, name](const Event& e) { trace.push_back(name + " " + e.text); }));
    });
  }
  dispose_owner(dead);
  Event event("tap");
  batch([&] {
    for (const auto& handler : handlers) handler(event);
  });
  EXPECT_EQ(trace, (std::vector<std::string>{"first tap", "third tap"}));
  // One copy for each of the two live handlers; the skipped one adds none.
  EXPECT_EQ(*event.copies, 2);
}

TEST_F(OwnerScopedCallbacks, HandlerRunsInsideItsOwner) {
  OwnerKey scope = create_child_owner();
  auto s = Signal<int>::create(0);
  int runs = 0;
  auto handler = with_owner(scope, [&] {
    return owner_scoped_callback<Event>([s, &runs](const Event&) {
      Effect::create([s, &runs] {
        s.get();
        ++runs;
      });
    });
  });
  OwnerKey elsewhere = create_child_owner();
  with_owner(elsewhere, [&] { handler(Event("x")); });
  // The effect landed in the handler's owner, not in `elsewhere`; `s` was made outside, so it is
  // not counted and survives the disposal below.
  EXPECT_EQ(owner_info(scope)->nodes.size(), 1u);
  dispose_owner(scope);
  s.set(1);
  drain_effects();
  EXPECT_EQ(runs, 1);
}

TEST_F(OwnerScopedCallbacks, HandlerDisposingItsOwnerFinishesAndThenGoesInert) {
  OwnerKey scope = create_child_owner();
  int calls = 0;
  auto handler = with_owner(scope, [&] {
    return owner_scoped_callback<Event>([scope, &calls](const Event&) {
      ++calls;
      dispose_owner(scope);
    });
  });
  handler(Event());
  // The caller's owner comes back even though the handler's own owner died during the call.
  EXPECT_EQ(current_owner(), root_owner());
  handler(Event());
  EXPECT_EQ(calls, 1);
}

TEST_F(OwnerScopedCallbacks, WritesInADeliveryDrainAfterTheLastHandler) {
  auto s = Signal<int>::create(0);
  std::vector<std::string> trace;
  Effect::create([s, &trace] { trace.push_back("effect " + std::to_string(s.get())); });
  auto writer = owner_scoped_callback<Event>([s](const Event&) { s.set(1); });
  auto last = owner_scoped_callback<Event>([&trace](const Event&) { trace.push_back("last"); });
  batch([&] {
    writer(Event());
    last(Event());
  });
  // The write wakes the effect at once, but the batch holds its run until both handlers have
  // returned, then drains without an explicit call.
  EXPECT_EQ(trace, (std::vector<std::string>{"effect 0", "last", "effect 1"}));
}

TEST_F(OwnerScopedCallbacks, PanickingHandlerRestoresTheOwner) {
  OwnerKey scope = create_child_owner();
  auto handler = with_owner(scope, [] {
    return owner_scoped_callback<Event>([](const Event&) { throw std::runtime_error("x"); });
  });
  EXPECT_THROW(handler(Event()), std::runtime_error);
  EXPECT_EQ(current_owner(), root_owner());
}

TEST_F(OwnerScopedCallbacks, ConsumingCallReleasesTheCapturesInEveryCase) {
  OwnerKey scope = create_child_owner();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  auto handler =
      with_owner(scope, [&] { return owner_scoped_callback<Event>([token](const Event&) {}); });
  token.reset();
  dispose_owner(scope);
  // The owner is dead, so the body never runs. `handler` itself is still in scope at the check, so
  // it is this call, not the destructor, that must drop the last reference to the token.
  std::move(handler).call_once(Event());
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace qor_reactive::owner_scoped_callback_test
