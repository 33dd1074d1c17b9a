/*
 * Pins down how a signal handle behaves when read and written: disposed or wrongly typed handles,
 * closures that conflict over a borrow, the edges a reader records, and when a write counts as a
 * change or requests a drain. Panics are turned into text so that whole messages can be compared.
 * The hook from the fixture counts drain requests without draining, so a test that wants effects
 * to run again calls drain_effects itself.
 */
#include <cstdint>
#include <string>

#include "qor/panic.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::signal_test {
namespace {

using SignalWrites = test_support::ReactiveTest;
using SignalReads = test_support::ReactiveTest;

// Returns the text of the panic, or a marker that equals none of the expected messages when the
// body finishes normally. Other exception types pass through and fail the test.
std::string panic_of(auto&& body) {
  try {
    body();
  } catch (const qor::Panic& panic) {
    return panic.what();
  }
  return "<no panic>";
}

// The message names the place of creation, so the expected text is built from the created_at of
// the handle under test.
std::string disposed_read_text(const qor::SourceLocation& at) {
  return "qor-reactive: read of disposed Signal created at " + at.to_string() +
         " (use try_with in closures that can outlive their scope)";
}

constexpr const char* kWriteDuringRead =
    "qor-reactive: wrote to a Signal while a with()/try_with() read of it is still in flight — "
    "the write would be lost. Finish the read closure first (copy the value out with get()) and "
    "write after it returns.";

// Disposing the owner takes the signal with it. The handle that is returned keeps its key and
// created_at, which the expected panic text is built from.
Signal<int> disposed_signal() {
  OwnerKey scope = create_child_owner();
  auto gone = with_owner(scope, [] { return Signal<int>::create(5); });
  dispose_owner(scope);
  return gone;
}

TEST_F(SignalReads, DisposedSignalPanicsExceptInTryWith) {
  Signal<int> gone = disposed_signal();
  std::string expected = disposed_read_text(gone.created_at);
  EXPECT_EQ(panic_of([&] { gone.get(); }), expected);
  EXPECT_EQ(panic_of([&] { gone.with([](int v) { return v; }); }), expected);
  EXPECT_EQ(panic_of([&] { gone.get_untracked(); }), expected);
  // How try_with reports a disposed signal depends on the closure: an empty optional when it
  // returns a value, plain false when it returns void.
  EXPECT_FALSE(gone.try_with([](int v) { return v; }).has_value());
  EXPECT_FALSE(gone.try_with([](int) {}));
  // Inside an effect too, and no edge is recorded.
  auto reader = Effect::create([gone] { EXPECT_FALSE(gone.try_with([](int) {})); });
  EXPECT_TRUE(node_info(reader.key)->sources.empty());
}

TEST_F(SignalReads, AHandleOfAnotherTypeReadsAsDisposed) {
  auto stored = Signal<int>::create(3);
  // The key is valid, but the cell behind it holds an int and not an int64. Reads then answer as
  // for a disposed signal, and the write below is dropped: value, changed_at and the drain request
  // count stay as they were.
  Signal<std::int64_t> wrong(stored.key, stored.created_at);
  EXPECT_EQ(panic_of([&] { wrong.get(); }), disposed_read_text(stored.created_at));
  EXPECT_FALSE(wrong.try_with([](std::int64_t v) { return v; }).has_value());
  auto calls = count_drain_requests();
  wrong.set(9);
  EXPECT_EQ(stored.get(), 3);
  EXPECT_EQ(*calls, 0);
  EXPECT_EQ(node_info(stored.key)->changed_at, 0u);
}

TEST_F(SignalReads, ReadsRecordOneEdgePerSourceAndNoneUntracked) {
  auto s = Signal<int>::create(1);
  auto quiet = Signal<int>::create(2);
  auto effect = Effect::create([s, quiet] {
    s.get();
    s.with([](int) {});
    quiet.get_untracked();
    untracked([&] { quiet.get(); });
  });
  // Four reads leave one edge: the two of s share it, and neither untracked form adds one for
  // quiet.
  ASSERT_EQ(node_info(effect.key)->sources.size(), 1u);
  EXPECT_EQ(node_info(effect.key)->sources[0], s.key);
  EXPECT_EQ(node_info(s.key)->subscriber_count, 1u);
  EXPECT_EQ(node_info(quiet.key)->subscriber_count, 0u);
  EXPECT_EQ(runtime_info().observer_depth, 0u);
}

TEST_F(SignalReads, ReaderMayReadTheSameSignalAgain) {
  auto s = Signal<std::string>::create("abc");
  // Reads may overlap, so the inner get sees "abc" while the outer closure still holds its
  // reference to the same value.
  EXPECT_EQ(s.with([s](const std::string& v) { return v + s.get(); }), "abcabc");
}

TEST_F(SignalReads, ReadInsideAnUpdateClosurePanics) {
  auto s = Signal<int>::create(1);
  auto other = Signal<int>::create(2);
  // The runtime stays borrowed while an update closure runs, so even a read of a different signal
  // panics. try_with does not soften this into a false result.
  EXPECT_EQ(panic_of([&] { s.update([&](int&) { other.get(); }); }), "already borrowed");
  EXPECT_EQ(panic_of([&] { s.update([&](int&) { other.try_with([](int) {}); }); }),
            "already borrowed");
  s.set(4);  // runtime and cell were released while unwinding
  EXPECT_EQ(s.get(), 4);
}

TEST_F(SignalWrites, WriteInsideItsOwnReaderPanicsAndLeavesTheSignalUsable) {
  auto s = Signal<int>::create(1);
  EXPECT_EQ(panic_of([&] { s.with([&](int) { s.set(2); }); }), kWriteDuringRead);
  EXPECT_EQ(panic_of([&] { s.try_with([&](int) { s.update([](int& v) { ++v; }); }); }),
            kWriteDuringRead);
  // Both rejected writes left the value at 1, so the copy is 1 and the sum 11. Copying first ends
  // the read before the write starts.
  int copy = s.get();
  s.set(copy + 10);
  EXPECT_EQ(s.get(), 11);
  // A reader that panics releases its borrow too.
  EXPECT_THROW(s.with([](int) -> int { throw qor::Panic("reader failed"); }), qor::Panic);
  s.set(12);
  EXPECT_EQ(s.get(), 12);
}

TEST_F(SignalWrites, SetAlwaysChangesSetIfChangedOnlyOnADifference) {
  auto s = Signal<int>::create(1);
  int runs = 0;
  Effect::create([s, &runs] {
    s.get();
    ++runs;
  });
  auto calls = count_drain_requests();
  s.set_if_changed(1);
  EXPECT_EQ(*calls, 0);
  EXPECT_EQ(node_info(s.key)->changed_at, 0u);
  // Writing the same value with set still counts as a change. The run count goes from 1 at
  // creation to 2 here, 3 after set_if_changed(2) and 4 after the empty update.
  s.set(1);
  EXPECT_EQ(*calls, 1);
  drain_effects();
  EXPECT_EQ(runs, 2);
  s.set_if_changed(2);
  drain_effects();
  EXPECT_EQ(runs, 3);
  s.update([](int&) {});  // an update counts as a change whatever it did
  drain_effects();
  EXPECT_EQ(runs, 4);
}

TEST_F(SignalWrites, UpdateWrapsACounterAtItsMaximum) {
  // All bits set is the largest value, and unsigned arithmetic wraps, so adding 1 gives 0.
  auto counter = Signal<std::uint64_t>::create(~std::uint64_t{0});
  counter.update([](std::uint64_t& v) { v += 1; });
  EXPECT_EQ(counter.get(), 0u);
}

TEST_F(SignalWrites, OneDrainRequestPerQuietPeriod) {
  auto s = Signal<int>::create(0);
  auto calls = count_drain_requests();
  s.set(1);
  // The first write has already set drain_scheduled, so this one asks for nothing. Draining clears
  // the flag, and the next write calls the hook again. The signal needs no readers for this.
  s.set(2);
  EXPECT_EQ(*calls, 1);
  EXPECT_TRUE(runtime_info().drain_scheduled);
  drain_effects();
  EXPECT_FALSE(runtime_info().drain_scheduled);
  s.set(3);
  EXPECT_EQ(*calls, 2);
}

TEST_F(SignalWrites, WritesToADisposedSignalAreRecordedPerCallSite) {
  Signal<int> gone = disposed_signal();
  // A thousand writes from one place count as one record; the update below is a second place and
  // makes it two.
  for (int i = 0; i < 1000; ++i) gone.set(i);
  EXPECT_EQ(runtime_info().disposed_writes, 1u);
  gone.update([](int& v) { v = 1; });
  EXPECT_EQ(runtime_info().disposed_writes, 2u);
}

TEST_F(SignalWrites, CopiesOfAHandleShareTheValue) {
  auto a = Signal<std::string>::create("x");
  Signal<std::string> b = a;
  b.set("y");
  EXPECT_EQ(a.get(), "y");
  EXPECT_TRUE(a == b);
}

}  // namespace
}  // namespace qor_reactive::signal_test
