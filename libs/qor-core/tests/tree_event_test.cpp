/*
 * Checks that TreeEvent equality needs the same kind and equal payload fields, and that
 * PendingWork copies and compares along with the event it carries.
 */
#include "qor_core/tree_event.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_core/pending_work.hpp"

namespace tree_event_test {
namespace {

using qor_core::TreeEvent;

TEST(TreeEvent, EqualityComparesKindAndPayloadFieldByField) {
  const TreeEvent nan = TreeEvent::ValueChanged{std::nan("")};
  EXPECT_NE(nan, nan);  // a NaN never equals itself
  EXPECT_EQ(TreeEvent(TreeEvent::ValueChanged{0.5}), TreeEvent(TreeEvent::ValueChanged{0.5}));
  EXPECT_NE(TreeEvent(TreeEvent::ValueChanged{0.5}), TreeEvent(TreeEvent::ValueCommitted{0.5}));
  // A separate buffer with the same characters, so the equality below holds only if names compare
  // by content and not by address.
  std::string name = "qor:tab-new";
  EXPECT_EQ(TreeEvent(TreeEvent::Named{"", "qor:tab-new", 0}),
            TreeEvent(TreeEvent::Named{"", std::string_view(name), 0}));
  const qor_core::PendingWork work{qor_core::kWindowRootBits, TreeEvent::CloseRequested{}};
  qor_core::PendingWork copy = work;
  EXPECT_EQ(copy, work);
  EXPECT_NE(copy.event.get_if<TreeEvent::CloseRequested>(), nullptr);
}

}  // namespace
}  // namespace tree_event_test
