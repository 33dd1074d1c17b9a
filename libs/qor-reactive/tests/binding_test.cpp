/*
 * Checks that a binding built from a signal reads and writes through to it, and that writes made
 * directly to the signal show in the binding. Effects record the runs that writes cause, so a
 * drain comes before their counts are compared. The disposal tests separate two lifetimes, since
 * the binding and its source can belong to different owners.
 */
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "qor/panic.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::binding_test {
namespace {

using Bindings = test_support::ReactiveTest;
using Key = std::optional<std::uint64_t>;

TEST_F(Bindings, TrackedReadFollowsBothWritePaths) {
  auto text = Signal<std::string>::create("a");
  auto bound = Binding<std::string>::from_signal(text);
  std::vector<std::string> seen;
  std::vector<std::string> seen_untracked;
  Effect::create([bound, &seen] { seen.push_back(bound.get()); });
  // The untracked read subscribes to nothing, so this effect keeps the "a" of its creation run.
  Effect::create([bound, &seen_untracked] { seen_untracked.push_back(bound.get_untracked()); });
  text.set("b");
  drain_effects();
  bound.set("c");
  drain_effects();
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(seen_untracked, (std::vector<std::string>{"a"}));
  EXPECT_EQ(text.get(), "c");
}

TEST_F(Bindings, SetIfChangedWritesOnlyADifferentValue) {
  auto text = Signal<std::string>::create("a");
  auto bound = Binding<std::string>::from_signal(text);
  int runs = 0;
  Effect::create([text, &runs] {
    text.get();
    ++runs;
  });
  bound.set_if_changed("a");
  drain_effects();
  EXPECT_EQ(runs, 1);
  // A plain set notifies even for an equal value: runs goes from 1 to 2, where set_if_changed with
  // the same "a" left it at 1.
  bound.set("a");
  drain_effects();
  EXPECT_EQ(runs, 2);
  bound.set_if_changed("b");
  drain_effects();
  EXPECT_EQ(runs, 3);
}

TEST_F(Bindings, DisposingTheBindingLeavesTheSourceAlone) {
  auto text = Signal<std::string>::create("a");
  OwnerKey scope = create_child_owner();
  // Built under scope, the binding goes when scope is disposed; text was created outside it and
  // lives on.
  auto bound = with_owner(scope, [&] { return Binding<std::string>::from_signal(text); });
  dispose_owner(scope);
  text.set("b");
  EXPECT_EQ(text.get(), "b");
  EXPECT_FALSE(bound.try_get().has_value());
  try {
    bound.get();
    FAIL();
  } catch (const qor::Panic& panic) {
    std::string message = panic.what();
    EXPECT_NE(
        message.find("read of disposed Signal created at " + bound.signal().created_at.to_string()),
        std::string::npos);
    EXPECT_NE(message.find("binding.hpp"), std::string::npos);
  }
}

TEST_F(Bindings, WritingThroughABindingToADisposedSourceIsRecorded) {
  OwnerKey scope = create_child_owner();
  auto text = with_owner(scope, [] { return Signal<std::string>::create("a"); });
  auto bound = Binding<std::string>::from_signal(text);
  dispose_owner(scope);
  // Unlike the read of a disposed binding above, this write does not panic; the runtime counts it.
  bound.set("b");
  EXPECT_EQ(runtime_info().disposed_writes, 1u);
}

TEST_F(Bindings, HasValueSource) {
  auto selected = Signal<Key>::create(Key{});
  auto selection = Binding<Key>::from_signal(selected);
  // Shows an optional selection as a bool: reading tells whether a key is held, and writing false
  // clears it.
  auto has_value = Binding<bool>::from_source(std::make_shared<const HasValueSource>(selection));
  int writes = 0;
  Effect::create([selected, &writes] {
    selected.get();
    ++writes;
  });
  has_value.set(false);  // nothing held: nothing written
  has_value.set(true);   // true never writes
  drain_effects();
  // The 1 is the effect's creation run, so neither write reached selected.
  EXPECT_EQ(writes, 1);
  selected.set(Key{7});
  EXPECT_TRUE(has_value.get());
  has_value.set(false);
  // No drain is needed before this read: the write turned Key{7} into an empty Key at once.
  EXPECT_EQ(selected.get_untracked(), Key{});
  EXPECT_FALSE(has_value.get_untracked());
  EXPECT_EQ(has_value.try_get(), std::optional<bool>(false));
}

TEST_F(Bindings, DiscardChangesNothing) {
  auto number = Signal<int>::create(1);
  SignalSource<int> source(number);
  source.discard(5);
  EXPECT_EQ(number.get(), 1);
}

}  // namespace
}  // namespace qor_reactive::binding_test
