/*
 * Checks UniqueFunction, a move-only closure holder, and SharedFn, a handle whose copies refer to
 * one closure. The tests follow the captures: when they are destroyed, whether they sit inside the
 * holder or on the heap, and what a move does to them. An empty or moved-from holder tests false
 * and panics when called.
 */
#include "qor/function.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "qor/panic.hpp"

namespace function_test {
namespace {

// Records where the capture lives, to tell inline storage from a heap allocation.
struct Where {
  // Each construction and each move writes the new address to *out, so it ends up naming the
  // latest object however often the lambda was moved on its way into the closure.
  explicit Where(const void** out) : out(out) { *out = this; }
  Where(Where&& other) noexcept : out(other.out) { *out = this; }
  const void** out;
};

template <class F>
bool lives_inside(const F& f, const void* p) {
  // Compared as integers, because ordering pointers into unrelated objects has no specified
  // result.
  auto begin = reinterpret_cast<std::uintptr_t>(&f);
  auto at = reinterpret_cast<std::uintptr_t>(p);
  return at >= begin && at < begin + sizeof(F);
}

TEST(UniqueFunction, CallsAndCarriesMoveOnlyCaptures) {
  auto owned = std::make_unique<int>(40);
  qor::UniqueFunction<int(int)> add([p = std::move(owned)](int x) { return *p + x; });
  ASSERT_TRUE(add);
  EXPECT_EQ(add(2), 42);

  qor::UniqueFunction<int(int)> moved = std::move(add);
  EXPECT_FALSE(add);
  EXPECT_EQ(moved(1), 41);

  qor::UniqueFunction<void(std::string&)> append = [](std::string& s) { s += "!"; };
  std::string text = "hi";
  append(text);
  EXPECT_EQ(text, "hi!");

  // A stateful body called repeatedly keeps its state.
  qor::UniqueFunction<int()> counter = [n = 0]() mutable { return ++n; };
  // The first call gives 1 and the next 2, which shows that both work on the same n.
  counter();
  EXPECT_EQ(counter(), 2);

  // Results convert to the declared type; a null function pointer is an empty closure.
  qor::UniqueFunction<long()> widened = [] { return 3; };
  EXPECT_EQ(widened(), 3L);
  int (*none)() = nullptr;
  EXPECT_FALSE(qor::UniqueFunction<int()>(none));
}

TEST(UniqueFunction, CallingAnEmptyOnePanics) {
  qor::UniqueFunction<void()> empty;
  qor::UniqueFunction<void()> null = nullptr;
  EXPECT_FALSE(empty);
  EXPECT_FALSE(null);
  EXPECT_THROW(empty(), qor::Panic);
  qor::UniqueFunction<void()> once = [] {};
  qor::UniqueFunction<void()> taken = std::move(once);
  EXPECT_THROW(once(), qor::Panic);
}

TEST(UniqueFunction, ResetAndAssignmentDestroyCapturesNow) {
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  // The token is moved in, so the closure is its sole owner and the weak pointer tells exactly
  // when the capture dies.
  qor::UniqueFunction<void()> f = [t = std::move(token)] {};
  EXPECT_FALSE(watch.expired());
  f.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(f);

  auto big = std::make_shared<std::array<char, 256>>();
  std::weak_ptr<std::array<char, 256>> watch_big = big;
  // The padding makes the capture too big for inline storage, so that assigning nullptr is also
  // tested on a heap capture.
  f = [b = std::move(big), pad = std::array<char, 128>{}] { (void)pad; };
  f = nullptr;
  EXPECT_TRUE(watch_big.expired());
}

TEST(UniqueFunction, SmallCapturesLiveInline) {
  const void* at = nullptr;
  qor::UniqueFunction<const void*()> small(
      [w = Where(&at)] { return static_cast<const void*>(&w); });
  EXPECT_TRUE(lives_inside(small, at));
  EXPECT_EQ(small(), at);

  qor::UniqueFunction<const void*()> moved = std::move(small);
  // The move wrote a new address to at, and that address lies in the new holder.
  EXPECT_TRUE(lives_inside(moved, at));  // relocated along with the closure
  EXPECT_EQ(moved(), at);

  // Larger captures go to the heap and keep their address when the closure moves.
  const void* big_at = nullptr;
  std::array<char, 64> pad{};
  // pad is there for its size; a 64-element array is never empty, so the call returns the address
  // of w.
  qor::UniqueFunction<const void*()> big(
      [w = Where(&big_at), pad] { return pad.empty() ? nullptr : static_cast<const void*>(&w); });
  EXPECT_FALSE(lives_inside(big, big_at));
  const void* before = big_at;
  qor::UniqueFunction<const void*()> big_moved = std::move(big);
  // An unchanged address means that Where's move constructor did not run: the heap block changed
  // owner and its content stayed put.
  EXPECT_EQ(big_at, before);
  EXPECT_EQ(big_moved(), before);
}

TEST(SharedFn, CopiesShareOneClosure) {
  int calls = 0;
  qor::SharedFn<void(int)> handler = qor::share_fn<void(int)>([&calls](int n) { calls += n; });
  qor::SharedFn<void(int)> copy = handler;
  EXPECT_EQ(copy.get(), handler.get());
  (*copy)(2);
  (*handler)(3);
  // 2 through the copy and 3 through the original reach the same counter.
  EXPECT_EQ(calls, 5);
  // handler is still alive, so a second closure cannot have been given its address.
  EXPECT_NE(qor::share_fn<void(int)>([](int) {}).get(), handler.get());
}

}  // namespace
}  // namespace function_test
