/*
 * Checks the life of a capture request in a CaptureSlot: begin claims the slot for a request
 * number, complete stores the result for that number, and read returns it without using it up.
 * Completions that do not match the claim are ignored, so late answers cannot overwrite a newer
 * request.
 */
#include "qor_core/capture_slot.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qor_core::capture_slot_test {
namespace {

bool pending(const CaptureSlot& slot) {
  return std::holds_alternative<CapturePending>(slot.read());
}

TEST(CaptureSlot, ANewSlotIgnoresCompletions) {
  CaptureSlot slot;
  EXPECT_TRUE(pending(slot));
  // Even number 0 matches nothing before the first begin.
  slot.complete(0, std::nullopt);
  slot.complete(1, "text");
  EXPECT_TRUE(pending(slot));
}

TEST(CaptureSlot, BeginningTheSameRequestAgainChangesNothing) {
  CaptureSlot slot;
  EXPECT_TRUE(slot.begin(7));
  EXPECT_FALSE(slot.begin(7));
  EXPECT_TRUE(pending(slot));

  slot.complete(7, std::nullopt);
  EXPECT_EQ(slot.read(), CaptureValue(CaptureCompleted{}));
  // Beginning a finished request again must keep its result, so a caller may repeat begin while it
  // polls.
  EXPECT_FALSE(slot.begin(7));
  EXPECT_EQ(slot.read(), CaptureValue(CaptureCompleted{}));
}

TEST(CaptureSlot, OnlyTheClaimingRequestCompletesAndOnlyOnce) {
  CaptureSlot slot;
  ASSERT_TRUE(slot.begin(1));
  slot.complete(2, "other request");
  EXPECT_TRUE(pending(slot));

  slot.complete(1, "painted");
  slot.complete(1, "second completion");
  EXPECT_EQ(slot.read(), CaptureValue(std::string("painted")));
  EXPECT_EQ(slot.read(), CaptureValue(std::string("painted")));  // reading keeps it
}

TEST(CaptureSlot, ANewRequestStartsOverAndDropsLateCompletions) {
  CaptureSlot slot;
  ASSERT_TRUE(slot.begin(1));
  slot.complete(1, "first");
  ASSERT_TRUE(slot.begin(2));
  EXPECT_TRUE(pending(slot));
  // Request 1 lost its claim when 2 began, so its late completion leaves the slot pending.
  slot.complete(1, std::nullopt);
  EXPECT_TRUE(pending(slot));
  slot.complete(2, std::nullopt);
  EXPECT_EQ(slot.read(), CaptureValue(CaptureCompleted{}));
}

}  // namespace
}  // namespace qor_core::capture_slot_test
