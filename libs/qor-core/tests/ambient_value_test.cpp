/*
 * Checks how ambient<Palette>() finds its value: it takes the one provided at the current owner or
 * at the nearest owner above it, and panics when there is none. The tests build owners, provide a
 * Palette at some of them and read it inside with_owner, since the owner current at the read
 * decides the answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "qor/panic.hpp"
#include "qor_core/ambient_value.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "tree_test_support.hpp"

namespace qor_core::ambient_value_test {

struct Palette {
  std::string name;
};

namespace {

using AmbientValues = qor_core_test::TreeFixture;

TEST_F(AmbientValues, ReadsTheNearestValueAboveTheCurrentOwner) {
  const qor_reactive::OwnerKey outer = qor_reactive::create_child_owner();
  qor_reactive::provide_context(outer, Palette{"outer"});
  // Created while outer is current, so inner becomes its child and can see what outer provides.
  const qor_reactive::OwnerKey inner =
      qor_reactive::with_owner(outer, [] { return qor_reactive::create_child_owner(); });
  qor_reactive::with_owner(inner, [] { EXPECT_EQ(ambient<Palette>().name, "outer"); });
  qor_reactive::provide_context(inner, Palette{"inner"});
  qor_reactive::with_owner(inner, [] { EXPECT_EQ(ambient<Palette>().name, "inner"); });
}

TEST_F(AmbientValues, AMissingValueNamesItsTypeAndTheStateGuide) {
  const std::string expected =
      "qor: no ambient `qor_core::ambient_value_test::Palette` in scope. Provide one above this "
      "piece with `qor_core::ambient_value_test::Palette::scoped(…)` (per window) or "
      "`qor_core::ambient_value_test::Palette::app()` (app-wide). If there IS one, this read is "
      "running too late: `ambient()` resolves while a piece BUILDS, so read it in the piece's "
      "body and capture the value rather than calling it inside a reactive closure "
      "(docs/state.md).";
  // Created outside outer and inner, so no Palette lies above it.
  const qor_reactive::OwnerKey elsewhere = qor_reactive::create_child_owner();
  try {
    qor_reactive::with_owner(elsewhere, [] { (void)ambient<Palette>(); });
    // Reached only if the read returned; without this line a missing panic would pass unnoticed.
    ADD_FAILURE() << "no panic";
  } catch (const qor::Panic& panic) {
    // The whole text is compared, qualified type name included, so renaming or moving Palette
    // changes the expected message.
    EXPECT_EQ(panic.what(), expected);
  }
}

}  // namespace
}  // namespace qor_core::ambient_value_test
