// Coroutine futures: awaiting boxed futures and other coroutines, wake-ups, panics and
// cancellation.
#include "qor/async.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "qor/expected.hpp"
#include "qor/panic.hpp"

namespace async_test {
namespace {

// Static because record_wake is a plain function with no captures. The list is shared by the tests
// in this process, so one that checks it must clear it first.
std::vector<std::uint64_t>& woken() {
  static std::vector<std::uint64_t> ids;
  return ids;
}
void record_wake(std::uint64_t id) { woken().push_back(id); }

// Pending until the test fills it; wakes the last waker then. Tells the test when it dies.
struct Gate {
  std::optional<int> value;
  // Empty until a poll has found the gate closed, so opening it earlier wakes nobody.
  std::optional<qor::Waker> waker;
  bool destroyed = false;
  void open(int v) {
    // Set before the wake, so that a poll made from within the wake would already find the value.
    value = v;
    if (waker) waker->wake();
  }
};

class GateFuture final : public qor::LocalFuture<int> {
 public:
  explicit GateFuture(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}
  // The flag lives in the shared Gate, which the test also holds, so it can be read after the
  // future is gone.
  ~GateFuture() override { gate_->destroyed = true; }
  qor::Poll<int> poll(const qor::Waker& waker) override {
    if (gate_->value) return *gate_->value;
    // Each pending poll replaces the waker, so the latest one is woken.
    gate_->waker = waker;
    return std::nullopt;
  }

 private:
  std::shared_ptr<Gate> gate_;
};

qor::Async<int> add_two(std::shared_ptr<Gate> a, std::shared_ptr<Gate> b) {
  int first = co_await qor::BoxedFuture<int>(std::make_unique<GateFuture>(a));
  // Built only after the first future has given its value; until then gate b has no future at all.
  int second = co_await qor::BoxedFuture<int>(std::make_unique<GateFuture>(b));
  co_return first + second;
}

qor::Async<int> doubled(std::shared_ptr<Gate> a, std::shared_ptr<Gate> b) {
  int sum = co_await add_two(std::move(a), std::move(b));
  co_return sum * 2;
}

qor::Async<qor::Unit> throws_after(std::shared_ptr<Gate> gate) {
  co_await qor::BoxedFuture<int>(std::make_unique<GateFuture>(gate));
  qor::panic("boom");
}

// The first poll stops at gate a, the second gets past it and stops at b, and the third ends with
// (2 + 3) * 2 = 10. The id 7 reaches the gate through two nested coroutines. Polling once more
// after the result panics.
TEST(Async, WaitsForEachAwaitedFutureAndWakesWithItsOwnId) {
  woken().clear();
  auto a = std::make_shared<Gate>();
  auto b = std::make_shared<Gate>();
  qor::Async<int> task = doubled(a, b);
  const qor::Waker waker(7, record_wake);
  EXPECT_FALSE(task.poll(waker));
  a->open(2);
  EXPECT_EQ(woken(), std::vector<std::uint64_t>{7});
  EXPECT_FALSE(task.poll(waker));
  // The awaited future is a temporary of the co_await expression, so it dies once that expression
  // is done, though the task is still pending.
  EXPECT_TRUE(a->destroyed);
  b->open(3);
  EXPECT_EQ(task.poll(waker), std::optional<int>(10));
  EXPECT_THROW(task.poll(waker), qor::Panic);
}

TEST(Async, ReadyFuturesDoNotSuspend) {
  auto a = std::make_shared<Gate>();
  auto b = std::make_shared<Gate>();
  // Filled directly rather than by open(), so a single poll must run to the end: 1 + 4 = 5.
  a->value = 1;
  b->value = 4;
  qor::BoxedFuture<int> task = qor::boxed(add_two(a, b));
  EXPECT_EQ(task->poll(qor::Waker(1, record_wake)), std::optional<int>(5));
}

TEST(Async, APanicInTheBodyComesOutOfThePoll) {
  auto gate = std::make_shared<Gate>();
  qor::Async<qor::Unit> task = throws_after(gate);
  const qor::Waker waker(1, record_wake);
  EXPECT_FALSE(task.poll(waker));
  // No wake is needed, since the test itself polls again.
  gate->value = 0;
  try {
    task.poll(waker);
    FAIL() << "no panic";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "boom");
  }
}

TEST(Async, DroppingTheTaskDropsTheAwaitedFuture) {
  auto a = std::make_shared<Gate>();
  auto b = std::make_shared<Gate>();
  {
    qor::Async<int> task = add_two(a, b);
    EXPECT_FALSE(task.poll(qor::Waker(1, record_wake)));
    EXPECT_FALSE(a->destroyed);
  }
  EXPECT_TRUE(a->destroyed);
  // The task never got past gate a, so no future for b was made that could set the flag.
  EXPECT_FALSE(b->destroyed);
}

}  // namespace
}  // namespace async_test
