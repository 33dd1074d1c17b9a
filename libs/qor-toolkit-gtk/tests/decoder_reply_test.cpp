// A decoder's answer held to what the bytes it was sent may give: an SVG document sized in pixels
// to its sides, one sized in physical units to its shape and its drawing's pixels, whatever
// resolution the renderer reads its units at.
#include "images/decoder_reply.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "images/image_codecs.hpp"

namespace qor_toolkit_gtk::decoder_reply_test {
namespace {

// Makes an SVG document with the given size attributes and returns the bound that decode_bound
// reads from it, so the cases are tested against real parsing and not against bounds made by hand.
DecodeBound bound_of(const std::string& size) {
  const std::string document =
      "<svg xmlns='http://www.w3.org/2000/svg' " + size + "><rect width='9' height='9'/></svg>";
  const qor::Expected<DecodeBound> bound = decode_bound(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(document.data()), document.size()));
  // An ASSERT would not compile in a function that returns a value, so a failure is recorded here
  // and an empty bound is returned.
  EXPECT_TRUE(bound.ok()) << bound.error();
  return bound.ok() ? bound.value() : DecodeBound{};
}

// An answer of pixels in which only the sides vary, as the cases turn on nothing else.
DecoderReplyHeader pixels(std::uint32_t width, std::uint32_t height) {
  return DecoderReplyHeader{DecoderAnswer::Pixels, width, height, 4, 0};
}

TEST(DecoderReply, AnSvgAnswerIsHeldToItsSidesOrInPhysicalUnitsToItsShapeAndPixels) {
  struct Case {
    const char* what;
    const char* size;
    std::uint32_t width;
    std::uint32_t height;
    std::optional<std::string> refusal;  // none: the answer is taken
  };
  // Physical units become pixels by resolution: 10mm / 25.4 × 96 = 37.8, so 38. Rounding bends
  // small shapes, and 1cm by 3cm at 38 x 113 must still pass. A width of 211 to a height of 96 is
  // too far from 2 to 1. The refusals quote 2in by 1in at 90 dpi, 180 x 90, but 192 x 96 and 600 x
  // 300 are taken as well. 8192 x 4096 has the right shape, yet its 33554432 pixels are four times
  // the 8388608 allowed. Sizes in pixels must match exactly.
  const Case cases[] = {
      {"millimetres at 96 dpi", "width='10mm' height='5mm'", 38, 19, std::nullopt},
      {"inches at 96 dpi", "width='2in' height='1in'", 192, 96, std::nullopt},
      {"points at 96 dpi", "width='72pt' height='36pt'", 96, 48, std::nullopt},
      {"centimetres at 96 dpi", "width='1cm' height='3cm'", 38, 113, std::nullopt},
      {"inches at 90 dpi", "width='2in' height='1in'", 180, 90, std::nullopt},
      {"inches at 300 dpi", "width='2in' height='1in'", 600, 300, std::nullopt},
      {"one side in inches, the other kept to the view box", "width='1in' viewBox='0 0 40 10'", 96,
       24, std::nullopt},
      {"a millimetre at 96 dpi, rounded up", "width='1mm' height='1mm'", 4, 4, std::nullopt},
      {"inches answered upright", "width='2in' height='1in'", 96, 192,
       "the decoder answered 96 x 192 pixels, not of the shape of the 180 x 90 the document "
       "declares"},
      {"inches answered a tenth too wide", "width='2in' height='1in'", 211, 96,
       "the decoder answered 211 x 96 pixels, not of the shape of the 180 x 90 the document "
       "declares"},
      {"inches answered past the drawing's pixels", "width='2in' height='1in'", 8192, 4096,
       "the decoder answered 8192 x 4096 pixels, beyond the 8388608 the document's drawing "
       "allows"},
      {"pixels at their size", "width='30' height='20'", 30, 20, std::nullopt},
      {"pixels answered at 96 dpi's share", "width='30' height='20'", 32, 21,
       "the decoder answered 32 x 21 pixels, not the 30 x 20 the document declares"},
      {"one side in millimetres, the other in pixels", "width='10mm' height='20'", 38, 20,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An unset refusal means the answer was taken, so this one comparison checks both the verdict
    // and its wording.
    EXPECT_EQ(answer_beyond_bound(pixels(c.width, c.height), bound_of(c.size)), c.refusal);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::decoder_reply_test
