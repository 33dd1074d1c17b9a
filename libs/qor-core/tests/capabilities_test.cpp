/*
 * Checks that capability codes, enumerators and names stay in step. Sample codes are turned into a
 * Cap and then into its name, so an entry inserted or moved in only one of the lists shows up as a
 * mismatch.
 */
#include "qor_core/capabilities.hpp"

#include <gtest/gtest.h>

#include <set>

namespace qor_core::capabilities_test {
namespace {

TEST(Capabilities, CodesAndNamesFollowTheEnumeration) {
  struct Case {
    std::uint8_t code;
    Cap cap;
    std::string_view name;
  };
  for (const Case& c :
       {Case{0, Cap::SearchField, "SearchField"}, Case{24, Cap::ListItem, "ListItem"},
        Case{47, Cap::CoverSheet, "CoverSheet"}, Case{63, Cap::Announce, "Announce"},
        Case{84, Cap::StatusItem, "StatusItem"}, Case{89, Cap::ListSections, "ListSections"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(cap_from_code(c.code), c.cap);
    EXPECT_EQ(cap_name(c.cap), c.name);
  }
  // 89 is the last valid code, so 90 is the first to give no capability.
  EXPECT_EQ(cap_from_code(90), std::nullopt);
  EXPECT_EQ(cap_from_code(255), std::nullopt);
}

TEST(Capabilities, EveryCodeHasItsOwnName) {
  // The set drops duplicates, so its size equals kCapCount only if no name occurs twice.
  std::set<std::string_view> names(kCapNames.begin(), kCapNames.end());
  EXPECT_EQ(names.size(), kCapCount);
  // A single empty name would still be unique, so it needs its own check.
  EXPECT_FALSE(names.contains(""));
}

TEST(Capabilities, SkipReasonNamesTheVariant) {
  EXPECT_EQ(unsupported_capability_reason(Cap::Announce),
            "Cap::Announce is Unsupported on this toolkit");
}

}  // namespace
}  // namespace qor_core::capabilities_test
