/*
 * Key-input membership is added and removed for one node while two near neighbours, one with the
 * same slot and one with the same version, must stay outside the set.
 */
#include "qor_contract/key_input.hpp"

#include <gtest/gtest.h>

namespace qor_contract::key_input_test {
namespace {

TEST(KeyInput, MembershipIsPerNode) {
  const qor_core::NodeId a{1, 3};
  const qor_core::NodeId a_later{3, 3};  // same slot, later version
  const qor_core::NodeId b{1, 4};
  EXPECT_FALSE(is_key_input_node(a));
  set_key_input_node(a, true);
  EXPECT_TRUE(is_key_input_node(a));
  EXPECT_FALSE(is_key_input_node(a_later));
  EXPECT_FALSE(is_key_input_node(b));
  set_key_input_node(a, false);
  EXPECT_FALSE(is_key_input_node(a));
}

}  // namespace
}  // namespace qor_contract::key_input_test
