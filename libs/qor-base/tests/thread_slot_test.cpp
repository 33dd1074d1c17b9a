/*
 * Follows per-thread records from lazy creation to destruction. get() creates a slot's record on
 * first use, peek() only looks, and teardown or thread exit destroys live records newest first,
 * after which get() panics. Destructors write to a log shared by all threads, and the tests
 * compare its order. The fixture resets this thread's slots around each test, since they would
 * otherwise carry over.
 */
#include "qor/thread_slot.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "qor/panic.hpp"

namespace thread_slot_test {
namespace {

// Destruction order, shared between threads.
std::mutex g_order_mutex;
// Allocated and never freed, so destructors that run late can still write to it. Callers hold
// g_order_mutex.
std::vector<std::string>& order() {
  static std::vector<std::string>& log = *new std::vector<std::string>;
  return log;
}
void note(std::string what) {
  std::lock_guard lock(g_order_mutex);
  order().push_back(std::move(what));
}

struct First {
  int value = 1;
  ~First() { note("first"); }
};
// Declared ahead because its constructor uses its own slot, which must be defined first.
struct Reentrant;
struct Throwing {
  Throwing() { throw std::runtime_error("no"); }
};
struct Second;
struct Late {
  ~Late() { note("late"); }
};

// constinit demands constant initialisation, so touching a slot runs no constructor for the slot
// itself.
thread_local constinit qor::ThreadSlot<First> t_first{"first"};
thread_local constinit qor::ThreadSlot<Second> t_second{"second"};
thread_local constinit qor::ThreadSlot<Reentrant> t_reentrant{"qor_test::reentrant"};
thread_local constinit qor::ThreadSlot<Throwing> t_throwing{"throwing"};
thread_local constinit qor::ThreadSlot<Late> t_late{"late"};

// Its destructor looks at the older record with peek() and makes a new one on the way out.
struct Second {
  ~Second() {
    note(t_first.peek() != nullptr ? "second (first alive)" : "second (first gone)");
    // Creates a record while teardown is under way; the teardown has to pick it up too.
    t_late.get();
  }
};
struct Reentrant {
  // Asks for the record that is still being built, which must panic rather than recurse.
  Reentrant() { t_reentrant.get(); }
};

// Having no destructor to run, the slot itself can still be asked during late thread exit, as
// OutlivesTheReaper does.
static_assert(std::is_trivially_destructible_v<qor::ThreadSlot<First>>);

class ThreadSlotTest : public testing::Test {
 protected:
  void SetUp() override {
    // Reset comes before the clear so that anything noted by dying records is discarded. It also
    // runs without the lock, because note() takes the same non-recursive mutex.
    qor::reset_thread_state_for_tests();
    std::lock_guard lock(g_order_mutex);
    order().clear();
  }
  void TearDown() override { qor::reset_thread_state_for_tests(); }
  std::vector<std::string> taken_order() {
    std::lock_guard lock(g_order_mutex);
    return order();
  }
};

TEST_F(ThreadSlotTest, CreatesOnFirstUseAndPeekNeverCreates) {
  EXPECT_EQ(t_first.peek(), nullptr);
  First& a = t_first.get();
  EXPECT_EQ(&a, &t_first.get());
  EXPECT_EQ(t_first.peek(), &a);
  a.value = 9;
  EXPECT_EQ(t_first.get().value, 9);
}

TEST_F(ThreadSlotTest, AccessAfterTeardownPanicsAndPeekAnswersNull) {
  t_first.get();
  t_first.teardown();
  EXPECT_EQ(taken_order(), std::vector<std::string>{"first"});
  EXPECT_EQ(t_first.peek(), nullptr);
  try {
    t_first.get();
    FAIL() << "no panic";
  } catch (const qor::Panic& p) {
    EXPECT_STREQ(p.what(),
                 "cannot access a Thread Local Storage value during or after destruction");
  }
  // A slot never used is just as gone after teardown.
  t_late.teardown();
  EXPECT_THROW(t_late.get(), qor::Panic);

  // Tests may start over.
  qor::reset_thread_state_for_tests();
  EXPECT_EQ(t_first.get().value, 1);
}

TEST_F(ThreadSlotTest, ReentrantInitPanicsWithTheSlotName) {
  try {
    t_reentrant.get();
    FAIL() << "no panic";
  } catch (const qor::Panic& p) {
    EXPECT_STREQ(p.what(), "qor_test::reentrant: reentrant init");
  }
  // The failed attempt leaves no half-made record behind.
  EXPECT_EQ(t_reentrant.peek(), nullptr);
}

TEST_F(ThreadSlotTest, FailedCreationCanBeRetried) {
  EXPECT_THROW(t_throwing.get(), std::runtime_error);
  EXPECT_EQ(t_throwing.peek(), nullptr);
  EXPECT_THROW(t_throwing.get(), std::runtime_error);  // not "reentrant init"
}

TEST_F(ThreadSlotTest, TeardownGoesNewestFirst) {
  t_first.get();
  t_second.get();
  // Second goes first and still sees First alive; the Late it creates is then the newest and goes
  // next, and First goes last.
  qor::teardown_thread_state();
  // The record made during teardown is torn down as well.
  EXPECT_EQ(taken_order(), (std::vector<std::string>{"second (first alive)", "late", "first"}));
  EXPECT_EQ(t_first.peek(), nullptr);
  EXPECT_EQ(t_second.peek(), nullptr);
  EXPECT_EQ(t_late.peek(), nullptr);
  EXPECT_THROW(t_second.get(), qor::Panic);
}

TEST_F(ThreadSlotTest, ThreadExitReapsLiveSlotsNewestFirst) {
  std::thread([] {
    t_first.get();
    t_second.get();
  }).join();
  EXPECT_EQ(taken_order(), (std::vector<std::string>{"second (first alive)", "late", "first"}));
  // This thread's slots are untouched by the other thread's exit.
  EXPECT_EQ(t_first.peek(), nullptr);
  EXPECT_EQ(t_first.get().value, 1);
}

// A per-thread object destroyed after the reaper has run (it was constructed before the first
// slot was used) finds the slots gone, and cannot make new ones.
struct OutlivesTheReaper {
  bool touched = false;
  ~OutlivesTheReaper() {
    note(t_first.peek() == nullptr ? "peek: none" : "peek: alive");
    try {
      t_late.get();
      note("late created");
    } catch (const qor::Panic& p) {
      note(p.what());
    }
  }
};

TEST_F(ThreadSlotTest, AfterThreadExitSlotsAnswerNullAndRefuseCreation) {
  std::thread([] {
    // Thread-local destructors run in reverse order of construction, so this line must stay ahead
    // of the first get(), which brings in the reaper.
    static thread_local OutlivesTheReaper outlives;
    outlives.touched = true;
    t_first.get();
  }).join();
  EXPECT_EQ(taken_order(),
            (std::vector<std::string>{
                "first", "peek: none",
                "cannot access a Thread Local Storage value during or after destruction"}));
}

TEST_F(ThreadSlotTest, EachThreadHasItsOwnRecord) {
  First* mine = &t_first.get();
  First* theirs = nullptr;
  // The other record dies with its thread, so `theirs` is only compared as an address and must not
  // be dereferenced.
  std::thread([&] { theirs = &t_first.get(); }).join();
  EXPECT_NE(mine, theirs);
  EXPECT_EQ(t_first.peek(), mine);
}

}  // namespace
}  // namespace thread_slot_test
