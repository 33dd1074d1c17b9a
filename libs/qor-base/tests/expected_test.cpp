/*
 * Checks that Expected holds either a value or an error message, and that reading the side it does
 * not hold panics. parse_digit supplies both outcomes for the tests.
 */
#include "qor/expected.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>

#include "qor/panic.hpp"

namespace expected_test {
namespace {

qor::Expected<int> parse_digit(char c) {
  if (c < '0' || c > '9') return qor::Expected<int>::failure("not a digit");
  // The int converts to a success; a failure has to be named, which keeps the two apart even when
  // the value is a string too.
  return c - '0';
}

TEST(Expected, HoldsAValueOrAnError) {
  auto good = parse_digit('7');
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value(), 7);
  auto bad = parse_digit('x');
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "not a digit");

  // The same type on both sides stays apart.
  auto text = qor::Expected<std::string>::failure("e");
  EXPECT_FALSE(text.ok());
  EXPECT_EQ(qor::Expected<std::string>("v").value(), "v");

  qor::Expected<std::unique_ptr<int>> owned(std::make_unique<int>(3));
  // A unique_ptr cannot be copied, so value() must hand it out by move from an rvalue.
  std::unique_ptr<int> taken = std::move(owned).value();
  EXPECT_EQ(*taken, 3);

  qor::Expected<qor::Unit> done(qor::Unit{});
  EXPECT_TRUE(done.ok());
  EXPECT_EQ(done, qor::Expected<qor::Unit>(qor::Unit{}));
}

TEST(Expected, ReadingTheWrongSidePanics) {
  auto bad = parse_digit('x');
  // The three reads cover the plain, const and rvalue forms of value().
  EXPECT_THROW(bad.value(), qor::Panic);
  EXPECT_THROW(std::as_const(bad).value(), qor::Panic);
  EXPECT_THROW(std::move(bad).value(), qor::Panic);
  EXPECT_THROW(parse_digit('1').error(), qor::Panic);
}

}  // namespace
}  // namespace expected_test
