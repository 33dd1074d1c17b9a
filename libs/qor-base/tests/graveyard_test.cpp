/*
 * Checks that Graveyard keeps values alive until it is itself destroyed, and runs cleanups only
 * when run_cleanups() is called. This lets code holding a borrow put off destructors and callbacks
 * until the guard is gone.
 */
#include "qor/graveyard.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"

namespace graveyard_test {
namespace {

struct Tomb {
  Tomb(std::vector<std::string>* log, std::string name) : log(log), name(std::move(name)) {}
  // Clears the source's log, so a moved-from Tomb dies silently and each name is logged once, by
  // its last owner.
  Tomb(Tomb&& other) noexcept : log(std::exchange(other.log, nullptr)), name(other.name) {}
  ~Tomb() {
    if (log != nullptr) log->push_back(name);
  }
  std::vector<std::string>* log;
  std::string name;
};

TEST(Graveyard, ValuesAndCleanupsOutliveTheBorrowAndKeepTheirOrder) {
  std::vector<std::string> log;
  qor::BorrowCell<std::vector<Tomb>> state;
  state.borrow_mut()->emplace_back(&log, "a");
  state.borrow_mut()->emplace_back(&log, "b");
  {
    qor::Graveyard dead;  // declared before the guard: destroyed after it
    {
      auto guard = state.borrow_mut();
      for (Tomb& t : *guard) dead.bury(std::move(t));
      // Destroys only the emptied shells, which is why the log is still empty below.
      guard->clear();
      dead.bury(qor::AnyBox::make<Tomb>(&log, "c"));
      dead.add_cleanup(
          [&] { log.push_back(state.is_borrowed() ? "cleanup 1 under borrow" : "cleanup 1"); });
      dead.add_cleanup([&] { log.push_back("cleanup 2"); });
      EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(dead.value_count(), 3U);
    EXPECT_EQ(dead.cleanup_count(), 2U);
    // Called after the guard's scope; inside it the first cleanup would log "cleanup 1 under
    // borrow".
    dead.run_cleanups();
    EXPECT_EQ(dead.cleanup_count(), 0U);
    log.push_back("end of scope");
  }
  // The buried values come last, in the order of burial, when dead leaves its scope.
  EXPECT_EQ(log,
            (std::vector<std::string>{"cleanup 1", "cleanup 2", "end of scope", "a", "b", "c"}));
}

TEST(Graveyard, UnrunCleanupsAreDroppedNotRun) {
  bool ran = false;
  {
    qor::Graveyard dead;
    dead.add_cleanup([&] { ran = true; });
    dead.add_cleanup(nullptr);  // an empty closure is not kept
    EXPECT_EQ(dead.cleanup_count(), 1U);
  }
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace graveyard_test
