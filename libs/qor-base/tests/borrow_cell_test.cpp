/*
 * Checks the borrowing rules that BorrowCell enforces at run time: several shared guards or a
 * single exclusive one. On a conflict borrow() and borrow_mut() panic, while the try_ forms return
 * an empty optional. A guard gives its borrow back when it is destroyed, whether by leaving a
 * scope, by a reset or by a panic passing through.
 */
#include "qor/borrow_cell.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor/panic.hpp"

namespace borrow_cell_test {
namespace {

// Held is the guard alive during the attempt, Want the borrow attempted.
enum class Held { Shared, Exclusive };
enum class Want { Shared, Exclusive };

TEST(BorrowCell, ConflictingBorrowsPanicWithTheBorrowState) {
  struct Case {
    Held held;
    Want want;
    const char* text;
  };
  // Shared against shared is no conflict and has no row. An exclusive attempt gives the same text
  // whichever guard is held.
  const Case cases[] = {
      {Held::Shared, Want::Exclusive, "already borrowed"},
      {Held::Exclusive, Want::Exclusive, "already borrowed"},
      {Held::Exclusive, Want::Shared, "already mutably borrowed"},
  };
  for (const Case& c : cases) {
    qor::BorrowCell<int> cell(1);
    // Optionals keep the guard alive past the if that makes it, through the attempt and the checks
    // after it.
    std::optional<qor::BorrowCell<int>::Ref> shared;
    std::optional<qor::BorrowCell<int>::RefMut> exclusive;
    if (c.held == Held::Shared) shared.emplace(cell.borrow());
    if (c.held == Held::Exclusive) exclusive.emplace(cell.borrow_mut());
    try {
      if (c.want == Want::Shared) (void)cell.borrow();
      if (c.want == Want::Exclusive) (void)cell.borrow_mut();
      // Not fatal, so the state checks and the remaining rows still run.
      ADD_FAILURE() << "no panic for " << c.text;
    } catch (const qor::Panic& p) {
      EXPECT_STREQ(p.what(), c.text);
    }
    // The failed attempt left the state as it was.
    EXPECT_TRUE(cell.is_borrowed());
    EXPECT_EQ(
        c.want == Want::Shared ? cell.try_borrow().has_value() : cell.try_borrow_mut().has_value(),
        false);
  }
}

TEST(BorrowCell, SharedBorrowsStackAndGuardsRelease) {
  qor::BorrowCell<std::string> cell("a");
  EXPECT_FALSE(cell.is_borrowed());
  {
    auto r1 = cell.borrow();
    auto r2 = cell.borrow();
    EXPECT_EQ(*r1, "a");
    EXPECT_EQ(r2->size(), 1U);
    EXPECT_TRUE(cell.is_borrowed());
    EXPECT_FALSE(cell.try_borrow_mut());
    {
      auto moved = std::move(r1);  // moving a guard keeps one borrow, not two
    }
    // The moved guard has given back its borrow, but r2 still holds one.
    EXPECT_FALSE(cell.try_borrow_mut());
  }
  EXPECT_FALSE(cell.is_borrowed());
  {
    auto w = cell.borrow_mut();
    *w += "b";
    EXPECT_TRUE(cell.is_mutably_borrowed());
    EXPECT_FALSE(cell.try_borrow());
    auto moved = std::move(w);
    moved->append("c");
  }
  EXPECT_FALSE(cell.is_borrowed());
  EXPECT_EQ(*cell.borrow(), "abc");
  auto w = cell.try_borrow_mut();
  ASSERT_TRUE(w);
  w->get().clear();
  // The exclusive guard must go first, or try_borrow() on the next line would come back empty.
  w.reset();
  EXPECT_TRUE(cell.try_borrow()->get().empty());
}

TEST(BorrowCell, GuardReleasedDuringUnwinding) {
  qor::BorrowCell<std::vector<int>> cell;
  try {
    auto w = cell.borrow_mut();
    w->push_back(1);
    qor::panic("inside");
  } catch (const qor::Panic&) {
  }
  EXPECT_FALSE(cell.is_borrowed());
  // Unwinding releases the borrow but undoes no change: the pushed element stays.
  EXPECT_EQ(cell.borrow()->size(), 1U);
}

}  // namespace
}  // namespace borrow_cell_test
