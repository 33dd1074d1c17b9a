/*
 * Checks how a list of drawing items is flattened into one array of doubles, nine per record, plus
 * a separate list of strings. Slot 0 of a record is its kind, and the other slots depend on that
 * kind. Records that set up a dash style, a gradient, a font or repeat offsets come before the
 * shape or text that uses them, and their strings follow the same order. The remaining tests cover
 * the shape hash, colour packing and the unpacking of the text style byte. The tests share no
 * state, and the small helpers at the top address the array by record number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vector/canvas_encoding.hpp"

namespace qor_toolkit_gtk::canvas_encoding_test {
namespace {

using namespace qor_core;

constexpr Rgba kRed{1, 0, 0, 1};
constexpr Rgba kBlue{0, 0, 1, 1};

EncodedCanvas encode(std::vector<CanvasItem> items) { return encode_canvas(items); }

// Copies record n, counted from 0. The caller must know that the record exists, which is why the
// tests assert the array size where more than one record is expected.
std::vector<double> record(const EncodedCanvas& e, std::size_t n) {
  return {e.records.begin() + 9 * n, e.records.begin() + 9 * n + 9};
}

double kind(const EncodedCanvas& e, std::size_t n) { return e.records[9 * n]; }

TEST(CanvasEncoding, EmptyListGivesNothing) {
  const EncodedCanvas e = encode({});
  EXPECT_TRUE(e.records.empty());
  EXPECT_TRUE(e.texts.empty());
}

TEST(CanvasEncoding, SolidRectFill) {
  const EncodedCanvas e = encode({canvas::Fill{shape::Rect{1, 2, 3, 4}, paint::Solid{kRed}}});
  // The colour sits in the last slot as a packed ARGB number: 4294901760 is 0xffff0000, opaque
  // red. A double holds any 32-bit integer exactly, so nothing is lost.
  EXPECT_EQ(e.records, (std::vector<double>{0, 1, 2, 3, 4, 0, 0, 0, 4294901760.0}));
  EXPECT_TRUE(e.texts.empty());
}

TEST(CanvasEncoding, StrokeStyleOnlyWhenNotDefault) {
  StrokeStyle style;
  style.line_width = 2;
  style.dash_offset = 3;  // alone it writes no style record
  EXPECT_EQ(encode({canvas::Stroke{shape::Ellipse{0, 0, 5, 5}, style, paint::Solid{kRed}}})
                .records.size(),
            9u);

  style.dashes = {4, 2};
  style.cap = LineCap::Round;
  const EncodedCanvas e =
      encode({canvas::Stroke{shape::Ellipse{0, 0, 5, 5}, style, paint::Solid{kRed}}});
  ASSERT_EQ(e.records.size(), 18u);
  // The 1 stands for the round cap and the 3 is the dash offset, which is written now that the
  // style has a record of its own.
  EXPECT_EQ(record(e, 0), (std::vector<double>{18, 1, 0, 10, 3, 2, 0, 0, 0}));
  EXPECT_EQ(kind(e, 1), 4);
  EXPECT_EQ(e.records[9 + 7], 2);  // line width
  EXPECT_EQ(e.texts, (std::vector<std::string>{"4 2"}));

  // Dash lengths are written as plain decimals, so 1e-7 must come out as 0.0000001 without an
  // exponent.
  style.dashes = {0.5, 1e-7};
  EXPECT_EQ(encode({canvas::Stroke{shape::Rect{}, style, paint::Solid{kRed}}}).texts,
            (std::vector<std::string>{"0.5 0.0000001"}));

  // NaN compares unequal to everything, the default limit included, so this style counts as
  // changed and gets its own record.
  StrokeStyle nan_limit;
  nan_limit.miter_limit = std::nan("");
  EXPECT_EQ(encode({canvas::Stroke{shape::Rect{}, nan_limit, paint::Solid{kRed}}}).records.size(),
            18u);
}

TEST(CanvasEncoding, GradientComesFirstAndShapeIsWhite) {
  const EncodedCanvas e =
      encode({canvas::Fill{shape::RoundedRect{3, 0, 0, 10, 10},
                           paint::LinearGradient{{{0, kRed}, {1, kBlue}}, 0, 0, 1, 0.5}}});
  ASSERT_EQ(e.records.size(), 18u);
  EXPECT_EQ(record(e, 0), (std::vector<double>{14, 0, 0, 1, 0.5, 2, 0, 0, 0}));
  // 4294967295 is 0xffffffff, opaque white: the colours come from the gradient record before it.
  // Slot 5 holds the corner radius, 3.
  EXPECT_EQ(record(e, 1), (std::vector<double>{2, 0, 0, 10, 10, 3, 0, 0, 4294967295.0}));
  EXPECT_EQ(e.texts, (std::vector<std::string>{"0,ffff0000 1,ff0000ff"}));

  const EncodedCanvas radial =
      encode({canvas::Fill{shape::Rect{}, paint::RadialGradient{{{0.25, kBlue}}, 0.5, 0.5, 1}}});
  // Slot 5 counts the stops, here one, and slot 6 is 1 for a radial gradient where the linear one
  // above has 0.
  EXPECT_EQ(record(radial, 0), (std::vector<double>{14, 0.5, 0.5, 1, 0, 1, 1, 0, 0}));
}

TEST(CanvasEncoding, PathsAndPolylines) {
  const EncodedCanvas e = encode(
      {canvas::Fill{shape::Path{{MoveTo{0, 0}, LineTo{10, 0}, ClosePath{}}, true},
                    paint::Solid{kRed}},
       canvas::Stroke{shape::Polyline{{{0, 0}, {10, 0.5}}}, StrokeStyle{}, paint::Solid{kRed}},
       canvas::Fill{shape::Path{{QuadTo{1, 2, 3, 4}, CubicTo{-0.0, 1, 2, 3, 4, 5}}},
                    paint::Solid{kRed}}});
  ASSERT_EQ(e.records.size(), 27u);
  EXPECT_EQ(kind(e, 0), 15);
  EXPECT_EQ(e.records[6], 1);  // even-odd
  EXPECT_EQ(kind(e, 1), 12);
  // Each path or polyline adds one string, in item order. Negative zero keeps its sign and is
  // written as -0.
  EXPECT_EQ(e.texts,
            (std::vector<std::string>{"M 0 0 L 10 0 Z", "0,0 10,0.5", "Q 1 2 3 4 C -0 1 2 3 4 5"}));
  EXPECT_EQ(e.records[1],
            shape_content_hash(shape::Path{{MoveTo{0, 0}, LineTo{10, 0}, ClosePath{}}, true}));
}

TEST(CanvasEncoding, ContentHash) {
  // A fixed number pins the hash itself, so any change to how it is computed fails here.
  EXPECT_EQ(shape_content_hash(shape::Polyline{{{0, 0}, {10, 0}}}), 451017496716887.0);
  EXPECT_EQ(shape_content_hash(shape::Rect{1, 2, 3, 4}), 0.0);
  const double a = shape_content_hash(shape::Path{{MoveTo{0, 0}}, false});
  const double b = shape_content_hash(shape::Path{{MoveTo{0, 0}}, true});
  EXPECT_NE(a, b);
  // A path hash stays from 1 up to, but not including, 2^53. It is therefore exact in a double and
  // differs from the 0 that a rectangle gives.
  EXPECT_GE(a, 1.0);
  EXPECT_LT(a, 9007199254740992.0);
}

TEST(CanvasEncoding, RepeatGroupsOffsetsInFours) {
  const CanvasShape dot = shape::Ellipse{0, 0, 2, 2};
  EXPECT_TRUE(encode({canvas::Repeat{dot, {}, std::nullopt, paint::Solid{kRed}}}).records.empty());

  const std::vector<CanvasPoint> five = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
  const EncodedCanvas filled =
      encode({canvas::Repeat{dot, five, std::nullopt, paint::Solid{kRed}}});
  // Four records of nine: a header with the count, two groups for the five offsets (four, then
  // one) and the shape itself.
  ASSERT_EQ(filled.records.size(), 36u);
  EXPECT_EQ(record(filled, 0), (std::vector<double>{20, 5, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(record(filled, 1), (std::vector<double>{21, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Unused places are zero, which looks the same as an offset of 0, 0. Only the count of 5 in the
  // header tells how many pairs are real.
  EXPECT_EQ(record(filled, 2), (std::vector<double>{21, 9, 10, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(kind(filled, 3), 3);

  StrokeStyle dashed;
  dashed.dashes = {1};
  const EncodedCanvas stroked = encode(
      {canvas::Repeat{dot, {{1, 1}}, dashed, paint::LinearGradient{{{0, kRed}}, 0, 0, 1, 1}}});
  std::vector<double> kinds;
  for (std::size_t n = 0; n < stroked.records.size() / 9; ++n) kinds.push_back(kind(stroked, n));
  EXPECT_EQ(kinds, (std::vector<double>{18, 14, 20, 21, 4}));
  EXPECT_EQ(stroked.texts, (std::vector<std::string>{"1", "0,ffff0000"}));
}

TEST(CanvasEncoding, TextAndFont) {
  canvas::Text text;
  text.text = "hi";
  text.x = 4;
  text.y = 5;
  text.size = 12;
  text.color = kBlue;
  text.align = TextAlign::End;
  text.baseline = TextBaseline::Alphabetic;
  const EncodedCanvas plain = encode({text});
  // Slot 6 packs the two placements as first * 4 + second: 10 is 2 * 4 + 2. UnpackStyleByte below
  // checks the way back.
  EXPECT_EQ(plain.records, (std::vector<double>{7, 4, 5, 0, 0, 12, 10, 0, 4278190335.0}));
  EXPECT_EQ(plain.texts, (std::vector<std::string>{"hi"}));

  // The literal is split because B is a hex digit and would otherwise be read as part of the \x1f
  // escape. The control character comes out as a space in the encoded family.
  text.font.family = std::string(
      "A\x1f"
      "B");
  text.font.weight = 6;
  const EncodedCanvas styled = encode({text});
  ASSERT_EQ(styled.records.size(), 18u);
  EXPECT_EQ(record(styled, 0), (std::vector<double>{19, 700, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(styled.texts, (std::vector<std::string>{"A B", "hi"}));

  canvas::Text italic;
  italic.font.style = 1;
  // Italic alone is enough for a font record, so there are two strings: the empty family, then the
  // empty text.
  EXPECT_EQ(encode({italic}).texts, (std::vector<std::string>{"", ""}));
}

TEST(CanvasEncoding, ClipShapes) {
  const EncodedCanvas e = encode({
      canvas::Clip{shape::Rect{1, 2, 3, 4}},
      canvas::Clip{shape::RoundedRect{5, 1, 2, 3, 4}},
      canvas::Clip{shape::Ellipse{1, 2, 3, 4}},
      canvas::Clip{shape::Line{10, 20, 4, std::nan("")}},
      canvas::Clip{shape::Arc{0, 90, 1, 2, 3, 4}},
      canvas::Clip{shape::Polyline{{{1, 1}, {2, 3}}}},
      canvas::Clip{shape::Path{{MoveTo{1, 1}}, true}},
      canvas::Clip{shape::Polyline{}},
  });
  EXPECT_EQ(record(e, 0), (std::vector<double>{17, 1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(record(e, 1), (std::vector<double>{17, 1, 2, 3, 4, 5, 1, 0, 0}));
  EXPECT_EQ(record(e, 2), (std::vector<double>{17, 1, 2, 3, 4, 0, 2, 0, 0}));
  // A line clips to its bounding box: x runs from 4 to 10, giving width 6. The NaN end is ignored,
  // so y stays 20 with height 0.
  EXPECT_EQ(record(e, 3), (std::vector<double>{17, 4, 20, 6, 0, 0, 0, 0, 0}));
  EXPECT_EQ(record(e, 4), (std::vector<double>{17, 1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(e.records[9 * 5 + 6], 4);
  // Slot 5 carries the even-odd flag for a path, where a rounded rectangle has its radius. Slot 6
  // names the clip shape.
  EXPECT_EQ(e.records[9 * 6 + 5], 1);
  EXPECT_EQ(e.records[9 * 6 + 6], 3);
  EXPECT_EQ(e.texts, (std::vector<std::string>{"1,1 2,3", "M 1 1", ""}));
}

TEST(CanvasEncoding, OtherItems) {
  const EncodedCanvas e =
      encode({canvas::Save{}, canvas::Transform{1, 2, 3, 4, 5, 6},
              canvas::DrawImage{1, 2, 3, 4, 77, 0.5}, canvas::Restore{},
              canvas::Stroke{shape::Arc{10, 20, 0, 0, 8, 8}, StrokeStyle{}, paint::Solid{kRed}},
              canvas::Fill{shape::Arc{10, 20, 0, 0, 8, 8}, paint::Solid{kRed}},
              canvas::Fill{shape::Line{1, 2, 3, 4}, paint::Solid{kRed}}});
  EXPECT_EQ(record(e, 0), (std::vector<double>{8, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(record(e, 1), (std::vector<double>{10, 1, 2, 3, 4, 5, 6, 0, 0}));
  EXPECT_EQ(record(e, 2), (std::vector<double>{22, 1, 2, 3, 4, 77, 0.5, 0, 0}));
  EXPECT_EQ(record(e, 3), (std::vector<double>{9, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Filled and stroked arcs share kind 5, and slot 7 tells them apart: 1 for this default stroke,
  // 0 for the fill below.
  EXPECT_EQ(record(e, 4), (std::vector<double>{5, 0, 0, 8, 8, 10, 20, 1, 4294901760.0}));
  EXPECT_EQ(record(e, 5), (std::vector<double>{5, 0, 0, 8, 8, 10, 20, 0, 4294901760.0}));
  EXPECT_EQ(record(e, 6), (std::vector<double>{6, 1, 2, 3, 4, 0, 0, 0, 4294901760.0}));
}

TEST(CanvasEncoding, ColourPacking) {
  // Channels are clamped to 0 to 1 and NaN counts as 0. Alpha 0.5 gives 127.5, which is cut to
  // 127, or 0x7f.
  EXPECT_EQ(pack_argb(Rgba{-1, std::nan(""), 2, 0.5}), 0x7f0000ffu);
  EXPECT_EQ(pack_argb(Rgba{0.5, 1, 0, 1}), 0xff7fff00u);
}

TEST(CanvasEncoding, UnpackStyleByte) {
  EXPECT_EQ(unpack_style_byte(6), (TextPlacement{1, 2}));
  // Values are rounded and kept in range: 12.4 gives the same pair as 11, which is 2 * 4 + 3.
  // Below, 2.5 rounds up to 3.
  EXPECT_EQ(unpack_style_byte(12.4), (TextPlacement{2, 3}));
  EXPECT_EQ(unpack_style_byte(-3), (TextPlacement{0, 0}));
  EXPECT_EQ(unpack_style_byte(std::nan("")), (TextPlacement{0, 0}));
  EXPECT_EQ(unpack_style_byte(2.5), (TextPlacement{0, 3}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::canvas_encoding_test
