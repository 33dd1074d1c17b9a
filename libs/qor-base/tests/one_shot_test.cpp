/*
 * Exercises a channel that carries at most one value from a sender to a receiver, on one thread
 * and across two. Each test makes a fresh pair, then sends, drops or fails on one end and checks
 * what the other end sees. A wait ends in a value, in Timeout while the sender still lives, or in
 * Closed once no value can come. The threaded cases move one end into the thread's lambda, so that
 * end dies with it.
 */
#include "qor/one_shot.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "qor/panic.hpp"

namespace one_shot_test {
namespace {

using namespace std::chrono_literals;

TEST(OneShot, DeliversOneValue) {
  auto [tx, rx] = qor::one_shot<std::string>();
  EXPECT_TRUE(tx.send("reply"));
  EXPECT_FALSE(tx.can_send());
  auto got = rx.recv_for(0ms);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), "reply");
  // Taken once: the channel is closed afterwards.
  EXPECT_EQ(rx.recv_for(0ms).error(), qor::RecvError::Closed);
  EXPECT_EQ(rx.recv().error(), qor::RecvError::Closed);
}

TEST(OneShot, TimeoutWhileTheSenderLivesClosedOnceItIsDropped) {
  auto [tx, rx] = qor::one_shot<int>();
  EXPECT_EQ(rx.recv_for(5ms).error(), qor::RecvError::Timeout);
  { auto gone = std::move(tx); }
  EXPECT_EQ(rx.recv_for(1s).error(), qor::RecvError::Closed);
  EXPECT_EQ(qor::to_text(qor::RecvError::Closed), "channel closed");
}

TEST(OneShot, WakesAWaitingReceiverFromAnotherThread) {
  auto [tx, rx] = qor::one_shot<std::unique_ptr<int>>();
  std::thread sender([tx = std::move(tx)]() mutable {
    std::this_thread::sleep_for(10ms);
    tx.send(std::make_unique<int>(7));
  });
  // The wait starts well before the 10 ms sleep ends, so the send has to wake it; 30 s only bounds
  // a hang.
  auto got = rx.recv_for(30s);
  sender.join();
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got.value(), 7);

  auto [tx2, rx2] = qor::one_shot<int>();
  std::thread dropper([tx2 = std::move(tx2)]() mutable {
    std::this_thread::sleep_for(10ms);
    auto gone = std::move(tx2);
  });
  EXPECT_EQ(rx2.recv().error(), qor::RecvError::Closed);
  dropper.join();
}

TEST(OneShot, SenderLearnsTheReceiverIsGoneAndSendsOnce) {
  auto [tx, rx] = qor::one_shot<int>();
  { auto gone = std::move(rx); }
  // This failed send still uses up the sender, which is why the next one panics instead of
  // returning false.
  EXPECT_FALSE(tx.send(1));
  EXPECT_THROW(tx.send(2), qor::Panic);
}

// Copies never throw; moving one made with `fail` does.
struct ThrowsOnMove {
  bool fail = false;
  explicit ThrowsOnMove(bool f) : fail(f) {}
  ThrowsOnMove(const ThrowsOnMove&) = default;
  ThrowsOnMove(ThrowsOnMove&& other) : fail(other.fail) {
    if (fail) throw std::runtime_error("move failed");
  }
};

TEST(OneShot, AThrowingMoveInSendStillClosesTheChannel) {
  auto [tx, rx] = qor::one_shot<ThrowsOnMove>();
  // Being const, it can only be copied into send(), and copies don't throw, so the exception comes
  // from a later move of that copy.
  const ThrowsOnMove value(true);
  EXPECT_THROW(tx.send(value), std::runtime_error);
  EXPECT_FALSE(tx.can_send());
  // Closed, not a time-out; checked first so a regression fails here instead of blocking below.
  ASSERT_EQ(rx.recv_for(0ms).error(), qor::RecvError::Closed);
  EXPECT_EQ(rx.recv().error(), qor::RecvError::Closed);

  // A receiver already waiting on another thread is woken too.
  auto [tx2, rx2] = qor::one_shot<ThrowsOnMove>();
  std::thread waiter([rx2 = std::move(rx2)]() mutable {
    EXPECT_EQ(rx2.recv_for(30s).error(), qor::RecvError::Closed);
  });
  std::this_thread::sleep_for(10ms);
  EXPECT_THROW(tx2.send(value), std::runtime_error);
  waiter.join();
}

}  // namespace
}  // namespace one_shot_test
