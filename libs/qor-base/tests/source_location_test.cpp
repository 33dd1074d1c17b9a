/*
 * Checks that a source location records where it was requested, prints as text, and works as a
 * value in comparisons, hash sets and constant expressions.
 */
#include "qor/source_location.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <unordered_set>

namespace source_location_test {
namespace {

// The default argument is evaluated at each call, so the result names the calling line and not
// this one.
qor::SourceLocation caller(qor::SourceLocation loc = qor::SourceLocation::current()) { return loc; }

TEST(SourceLocation, DefaultArgumentTakesTheCallersPlace) {
  // The call must stay on the very next line for the + 1 to hold.
  int line = __LINE__ + 1;
  qor::SourceLocation a = caller();
  EXPECT_EQ(a.line(), static_cast<std::uint32_t>(line));
  EXPECT_GT(a.column(), 0U);
  EXPECT_NE(std::string(a.file()).find("source_location_test.cpp"), std::string::npos);
  // Printed as file:line:column, by to_string and by fmt alike.
  EXPECT_TRUE(std::regex_match(a.to_string(), std::regex(R"(.*source_location_test\.cpp:\d+:\d+)")))
      << a.to_string();
  EXPECT_EQ(fmt::format("{}", a), a.to_string());
}

TEST(SourceLocation, ComparesAndHashesByFileTextLineAndColumn) {
  // Arrays guarantee two addresses, whereas equal literals might share one and hide a comparison
  // by pointer.
  char file_a[] = "libs/x.cpp";
  char file_b[] = "libs/x.cpp";  // same text, another address
  qor::SourceLocation a(file_a, 3, 4);
  qor::SourceLocation b(file_b, 3, 4);
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<qor::SourceLocation>{}(a), std::hash<qor::SourceLocation>{}(b));
  EXPECT_NE(a, qor::SourceLocation(file_a, 3, 5));
  EXPECT_NE(a, qor::SourceLocation(file_a, 4, 4));
  EXPECT_NE(a, qor::SourceLocation("libs/y.cpp", 3, 4));
  // a and b collapse into one entry, and the two calls share a line but not a column: 1 + 2 = 3.
  std::unordered_set<qor::SourceLocation> set{a, b, caller(), caller()};
  EXPECT_EQ(set.size(), 3U);  // the two caller() lines differ
  EXPECT_EQ(a.to_string(), "libs/x.cpp:3:4");
}

constexpr qor::SourceLocation kAtCompileTime = qor::SourceLocation::current();
static_assert(kAtCompileTime.line() == __LINE__ - 1);

}  // namespace
}  // namespace source_location_test
