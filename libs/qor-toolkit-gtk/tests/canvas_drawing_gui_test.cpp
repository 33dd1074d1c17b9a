// The canvas interpreter on an image surface: paths, polygons, repetition, stroke styles,
// gradients, fonts, images and the save depth it hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "backend/gtk_owned.hpp"
#include "backend/window_capture.hpp"
#include "capture_fixture.hpp"
#include "images/image_records.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "text/text_measure.hpp"
#include "vector/canvas_drawing.hpp"
#include "vector/canvas_encoding.hpp"

namespace qor_toolkit_gtk::canvas_drawing_gui_test {
namespace {

using Kind = CanvasRecordKind;
using Pixel = std::array<int, 4>;  // red, green, blue, alpha (premultiplied)

// Colours travel through the records as numbers in alpha, red, green, blue order. A double holds
// every 32-bit integer exactly, so no bit is lost on the way.
constexpr double kRed = 0xFFFF0000u;
constexpr double kGreen = 0xFF00FF00u;
constexpr Pixel kNothing{0, 0, 0, 0};
constexpr Pixel kRedPixel{255, 0, 0, 255};

// Records and texts written one record at a time.
struct Drawing {
  // Each record takes nine numbers, its kind and then eight operands. Texts are kept apart and are
  // used up in order by the records that need one, so they must be added in the same order as
  // those records.
  std::vector<double> records;
  std::vector<std::string> texts;
  // At most eight operands may be passed, and those left out are zero. The colour is written last
  // into the eighth slot, so it replaces an eighth operand; a record that uses that slot for
  // something else must pass the value as the colour argument.
  Drawing& add(double kind, std::initializer_list<double> operands, double color = kRed) {
    std::array<double, 8> d{};
    std::size_t i = 0;
    for (double v : operands) d[i++] = v;
    d[7] = color;
    records.push_back(kind);
    records.insert(records.end(), d.begin(), d.end());
    return *this;
  }
  Drawing& add(Kind kind, std::initializer_list<double> operands, double color = kRed) {
    return add(static_cast<double>(kind), operands, color);
  }
  Drawing& text(std::string t) {
    texts.push_back(std::move(t));
    return *this;
  }
};

// An ARGB32 surface the drawing was drawn on.
class Drawn {
 public:
  // All drawing happens in the constructor; afterwards the object only answers questions about the
  // finished pixels.
  Drawn(const Drawing& drawing, int width = 80, int height = 40)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)) {
    const qor_core::GOwned<cairo_t> cr(cairo_create(surface_.get()));
    draw_canvas(cr.get(), drawing.records, drawing.texts);
    // A cairo context keeps its first error, so one look after the last record covers the whole
    // drawing.
    status_ = cairo_status(cr.get());
    // Cairo requires a flush before the pixel memory is read directly.
    cairo_surface_flush(surface_.get());
  }
  cairo_status_t status() const { return status_; }
  // The coordinates must lie inside the surface, as they are not checked here.
  Pixel at(int x, int y) const {
    // Rows are found by the stride, since cairo may pad a row beyond four bytes per pixel.
    const unsigned char* row = cairo_image_surface_get_data(surface_.get()) +
                               y * cairo_image_surface_get_stride(surface_.get());
    std::uint32_t argb = 0;
    std::memcpy(&argb, row + 4 * x, 4);
    // ARGB32 stores a pixel as one 32-bit number in the machine's own byte order. Taking it apart
    // with shifts therefore works on little and big endian machines alike.
    return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
            static_cast<int>(argb & 0xFF), static_cast<int>(argb >> 24)};
  }
  bool painted(int x, int y) const { return at(x, y)[3] != 0; }

 private:
  qor_core::GOwned<cairo_surface_t> surface_;
  cairo_status_t status_ = CAIRO_STATUS_SUCCESS;
};

// The path the data adds, as cairo keeps it.
std::vector<cairo_path_data_t> path_of(std::string_view data, CanvasBox* box = nullptr) {
  const qor_core::GOwned<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
  const qor_core::GOwned<cairo_t> cr(cairo_create(surface.get()));
  const CanvasBox bounds = append_path_data(cr.get(), data);
  if (box != nullptr) *box = bounds;
  cairo_path_t* path = cairo_copy_path(cr.get());
  // The elements are copied out first, since cairo_path_destroy frees the array they live in.
  std::vector<cairo_path_data_t> out(path->data, path->data + path->num_data);
  cairo_path_destroy(path);
  return out;
}

// The curve runs from (0, 0) to (10, 10) with its control point at (10, 0). Each cubic control
// point lies two thirds of the way from an end to that point: 0 + 2/3 * 10 = 6.667 in x for the
// first, 10 - 2/3 * 10 = 3.333 in y for the second.
TEST(CanvasPathData, AQuadraticBecomesACubicWithTwoThirdsControlPoints) {
  CanvasBox box;
  const auto path = path_of("M 0 0 Q 10 0 10 10 Z", &box);
  ASSERT_GE(path.size(), 6u);
  EXPECT_EQ(path[0].header.type, CAIRO_PATH_MOVE_TO);
  // Cairo stores a header followed by its points: the move takes elements 0 and 1, the curve's
  // header is element 2 and its three points are 3 to 5.
  ASSERT_EQ(path[2].header.type, CAIRO_PATH_CURVE_TO);
  EXPECT_NEAR(path[3].point.x, 6.667, 1e-3);
  EXPECT_NEAR(path[3].point.y, 0, 1e-9);
  EXPECT_NEAR(path[4].point.x, 10, 1e-9);
  EXPECT_NEAR(path[4].point.y, 3.333, 1e-3);
  EXPECT_EQ(path[5].point.x, 10);
  EXPECT_EQ(path[5].point.y, 10);
  EXPECT_EQ(path[6].header.type, CAIRO_PATH_CLOSE_PATH);
  EXPECT_EQ(box, (CanvasBox{0, 0, 10, 10}));
}

// Commands and numbers that cannot be read are passed over one by one.
TEST(CanvasPathData, UnreadableCommandsAreSkipped) {
  struct Case {
    const char* data;
    std::vector<cairo_path_data_type_t> types;
    CanvasBox box;
  };
  // Boxes are x, y, width and height, so a line from (1, 2) to (4, 6) gives {1, 2, 3, 4}. In the
  // third row the move fails, and cairo treats a line without a current point as a move. In the
  // fifth row the control points at 100 do not widen the box; only the end points count.
  const std::vector<Case> cases{
      {"", {}, {0, 0, 0, 0}},
      {"m 1 1 l 2 2", {}, {0, 0, 0, 0}},                    // lower case ignored
      {"M 1 x L 4 6", {CAIRO_PATH_MOVE_TO}, {4, 6, 0, 0}},  // M stops at "x"
      {"M 1 2\tL\n4 6", {CAIRO_PATH_MOVE_TO, CAIRO_PATH_LINE_TO}, {1, 2, 3, 4}},
      {"M 0 0 C 100 100 100 100 10 5", {CAIRO_PATH_MOVE_TO, CAIRO_PATH_CURVE_TO}, {0, 0, 10, 5}},
      {"M 0 0 Q 1 2", {CAIRO_PATH_MOVE_TO}, {0, 0, 0, 0}},  // missing numbers
  };
  for (const Case& c : cases) {
    CanvasBox box;
    const auto path = path_of(c.data, &box);
    std::vector<cairo_path_data_type_t> types;
    // A header's length counts the header itself plus its points, so adding it lands on the next
    // header.
    for (std::size_t i = 0; i < path.size(); i += path[i].header.length) {
      types.push_back(path[i].header.type);
    }
    EXPECT_EQ(types, c.types) << c.data;
    EXPECT_EQ(box, c.box) << c.data;
  }
}

TEST(CanvasPolygon, PointsAreCommaPairsBetweenSingleBlanks) {
  struct Case {
    const char* text;
    std::vector<CanvasPointF> points;
  };
  // The fourth row holds three ways to fail: three numbers, a letter for a number, and a number
  // without a comma. The last row shows that exponents, signs and a bare leading dot are read, and
  // that the empty piece between two blanks is passed over.
  const std::vector<Case> cases{
      {"0,0 10,0 10,10", {{0, 0}, {10, 0}, {10, 10}}},
      {"0, 0 5,5", {{5, 5}}},  // "0," and "0" are no points
      {"", {}},
      {"1,2,3 a,1 7", {}},
      {"1e1,-2  +3,.5", {{10, -2}, {3, 0.5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(polygon_points(c.text), c.points) << c.text;
}

// The triangle lies on the side of the diagonal where x is greater than y, so (8, 2) is inside it
// and (2, 8) is outside.
TEST(CanvasDrawing, APolygonTextFillsItsShape) {
  Drawing drawing;
  drawing.add(Kind::FillPolyline, {}).text("0,0 10,0 10,10");
  const Drawn drawn(drawing);
  EXPECT_EQ(drawn.at(8, 2), kRedPixel);
  EXPECT_FALSE(drawn.painted(2, 8));
}

TEST(CanvasDrawing, KindsOutsideTheTableDrawNothingAndTakeNoText) {
  Drawing drawing;
  // The three kinds are one unlisted code, a negative one and 256, which would turn into 0 if it
  // were cut down to a byte before being checked.
  drawing.add(23, {0, 0, 10, 10}).add(-1, {0, 0, 10, 10}).add(256, {0, 0, 10, 10});
  // There is only one text. Had an unknown kind taken it, this polygon would have no points and
  // (28, 2) would stay empty.
  drawing.add(Kind::FillPolyline, {}).text("20,0 30,0 30,10");
  const Drawn drawn(drawing);
  EXPECT_FALSE(drawn.painted(5, 5));
  EXPECT_TRUE(drawn.painted(28, 2));
}

TEST(CanvasDrawing, ArcsDrawAtMostOneTurnAndNothingWithoutFiniteNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Drawing drawing;
  for (const auto& [start, sweep] :
       {std::pair{nan, 90.0}, std::pair{0.0, inf}, std::pair{-inf, 90.0}, std::pair{0.0, nan}}) {
    // The operands are a box, a start angle, a sweep and a line width. Each of these four arcs has
    // one number that is not finite and must leave the box at (0, 0) empty.
    drawing.add(Kind::Arc, {0, 0, 20, 20, start, sweep, 4});
  }
  // Arcs and ellipses of astronomical size would cost as many segments: they are left out.
  drawing.add(Kind::Arc, {0, 0, 1e300, 1e300, 0, 90, 4}).add(Kind::FillEllipse, {0, 0, 1e300, 20});
  // A sweep of a trillion degrees is one whole turn.
  drawing.add(Kind::Arc, {40, 0, 20, 20, 1e300, 1e12, 4});
  const Drawn drawn(drawing);
  // A bad number handed to cairo would put the context into a lasting error state, so success here
  // shows that the skipped arcs never reached it.
  EXPECT_EQ(drawn.status(), CAIRO_STATUS_SUCCESS);
  EXPECT_FALSE(drawn.painted(10, 1));
  EXPECT_FALSE(drawn.painted(1, 10));
  // Top, left and right of the ring in the box at x = 40 are all painted, so the huge sweep was
  // cut down to a full turn and not to a part of one.
  EXPECT_TRUE(drawn.painted(50, 1));
  EXPECT_TRUE(drawn.painted(41, 10));
  EXPECT_TRUE(drawn.painted(59, 10));
}

// Three offsets collected from four: the next record is drawn three times, the one after once.
TEST(CanvasDrawing, RepetitionDrawsTheNextRecordOncePerOffset) {
  Drawing drawing;
  drawing.add(Kind::RepeatBegin, {3});
  // The eight slots hold four x, y pairs. The last argument is the colour slot, passed as 0 so
  // that the fourth pair stays (30, 0). Since the count is 3, that pair is not used and x = 32
  // stays empty.
  drawing.add(Kind::RepeatOffsets, {0, 0, 10, 0, 20, 0, 30, 0}, 0);
  drawing.add(Kind::FillRect, {0, 0, 5, 5});
  drawing.add(Kind::FillRect, {0, 10, 5, 5});
  const Drawn drawn(drawing);
  for (int x : {2, 12, 22}) EXPECT_EQ(drawn.at(x, 2), kRedPixel) << x;
  EXPECT_FALSE(drawn.painted(32, 2));
  EXPECT_TRUE(drawn.painted(2, 12));
  EXPECT_FALSE(drawn.painted(12, 12));
}

// A dash set by a style record reaches the next stroke only, even past a fill.
TEST(CanvasDrawing, AStrokeStyleLastsForOneStrokingRecord) {
  Drawing drawing;
  // The text is the dash pattern, four units drawn and four left out. Along the first line x = 2
  // falls in a dash and x = 6 in a gap.
  drawing.add(Kind::StrokeStyle, {0, 0, 10, 0}).text("4 4");
  drawing.add(Kind::FillRect, {0, 30, 10, 5});
  drawing.add(Kind::Line, {0, 5, 40, 5, 0, 0, 2});
  drawing.add(Kind::Line, {0, 15, 40, 15, 0, 0, 2});
  const Drawn drawn(drawing);
  EXPECT_TRUE(drawn.painted(2, 32));
  EXPECT_TRUE(drawn.painted(2, 5));
  EXPECT_FALSE(drawn.painted(6, 5));  // in a gap of the dashes
  EXPECT_TRUE(drawn.painted(6, 15));  // solid again
}

// A stroke leaves the pending gradient to the fill after it.
TEST(CanvasDrawing, AGradientWaitsForTheNextFill) {
  Drawing drawing;
  // Each stop is an offset and a colour in hexadecimal; the second one shows that a plus sign and
  // lower case digits are accepted.
  drawing.add(Kind::Gradient, {0, 0, 1, 0, 0, 0}).text("0,FFFF0000 1,+ff0000ff");
  drawing.add(Kind::StrokeRect, {2, 2, 20, 20, 0, 0, 2}, kGreen);
  drawing.add(Kind::FillRect, {40, 0, 40, 20}, kGreen);
  const Drawn drawn(drawing);
  // The outline is two wide and centred on x = 2, so this pixel is fully covered and shows the
  // record's own green, not the gradient.
  EXPECT_EQ(drawn.at(2, 10), (Pixel{0, 255, 0, 255}));
  // The gradient spans the filled box from x = 40 to 80, so a pixel near each end must be almost
  // pure red or blue. The bounds leave room for the blend already present there.
  const Pixel left = drawn.at(41, 10);
  const Pixel right = drawn.at(78, 10);
  EXPECT_GT(left[0], 200);
  EXPECT_LT(left[2], 50);
  EXPECT_GT(right[2], 200);
  EXPECT_LT(right[0], 50);
  // The fill record itself is green, so any green here would mean that its own colour had been
  // used as well.
  EXPECT_EQ(left[1], 0);
}

// An empty polygon draws nothing and leaves the gradient for the next fill.
TEST(CanvasDrawing, AnEmptyPolygonKeepsThePendingGradient) {
  Drawing drawing;
  drawing.add(Kind::Gradient, {0, 0, 1, 0, 0, 0}).text("0,FF0000FF 1,FF0000FF");
  drawing.add(Kind::FillPolyline, {}).text("");
  drawing.add(Kind::FillRect, {0, 0, 10, 10});
  const Drawn drawn(drawing);
  // Blue comes only from the gradient; the rectangle's own colour is red, so a red pixel would
  // mean the empty polygon had used the gradient up.
  EXPECT_EQ(drawn.at(5, 5), (Pixel{0, 0, 255, 255}));
}

// Unbalanced Save and Restore records and a bare transform leave the caller's state as it was.
TEST(CanvasDrawing, TheContextLeavesAtTheSaveDepthItCameIn) {
  const qor_core::GOwned<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4));
  const qor_core::GOwned<cairo_t> cr(cairo_create(surface.get()));
  // This save and shift stand for a caller's own state, which must be there unchanged once the
  // drawing is done.
  cairo_save(cr.get());
  cairo_translate(cr.get(), 5, 5);
  Drawing drawing;
  drawing.add(Kind::Transform, {3, 0, 0, 3, 0, 0});
  // No Save record comes before these two, so they must not reach back to the caller's save.
  drawing.add(Kind::Restore, {}).add(Kind::Restore, {});
  // These two Saves are never closed by a record, so draw_canvas has to undo them itself before it
  // returns.
  drawing.add(Kind::Save, {}).add(Kind::Transform, {1, 0, 0, 1, 100, 100});
  drawing.add(Kind::Save, {}).add(Kind::Transform, {2, 0, 0, 2, 0, 0});
  draw_canvas(cr.get(), drawing.records, drawing.texts);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr.get(), &matrix);
  // The shift of 5 is still there and the scale is 1, so none of the transforms of 3, 2 or 100
  // leaked out.
  EXPECT_EQ(matrix.x0, 5);
  EXPECT_EQ(matrix.xx, 1);
  // This restore belongs to the save made before the drawing. If a record had already popped it,
  // cairo would report an invalid restore in the next check.
  cairo_restore(cr.get());
  EXPECT_EQ(cairo_status(cr.get()), CAIRO_STATUS_SUCCESS);
}

TEST(CanvasFont, WeightsRoundToAHundredAndMapToPangoWeights) {
  struct Case {
    int weight;
    PangoWeight expected;
  };
  // A weight goes to the nearest hundred, with halves going up: 149 becomes 100 and 150 becomes
  // 200, so the two get different Pango weights. Zero and negative values mean normal, and values
  // far beyond the range end at the heaviest weight instead of wrapping.
  const std::vector<Case> cases{
      {0, PANGO_WEIGHT_NORMAL},         {-5, PANGO_WEIGHT_NORMAL}, {100, PANGO_WEIGHT_ULTRALIGHT},
      {149, PANGO_WEIGHT_ULTRALIGHT},   {150, PANGO_WEIGHT_THIN},  {400, PANGO_WEIGHT_NORMAL},
      {700, PANGO_WEIGHT_BOLD},         {800, PANGO_WEIGHT_HEAVY}, {1000, PANGO_WEIGHT_ULTRAHEAVY},
      {70000, PANGO_WEIGHT_ULTRAHEAVY},
  };
  for (const Case& c : cases) {
    // The row for 700 also asks for italics, so one table covers both styles.
    const qor_core::GOwned<PangoFontDescription> font(
        canvas_font_description("Serif", c.weight, c.weight == 700, 12));
    EXPECT_EQ(pango_font_description_get_weight(font.get()), c.expected) << c.weight;
    EXPECT_EQ(pango_font_description_get_style(font.get()),
              c.weight == 700 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    EXPECT_STREQ(pango_font_description_get_family(font.get()), "Serif");
    // Pango counts sizes in units of 1 / PANGO_SCALE, and the absolute flag means the 12 is in
    // device units and not in points.
    EXPECT_EQ(pango_font_description_get_size(font.get()), 12 * PANGO_SCALE);
    EXPECT_TRUE(pango_font_description_get_size_is_absolute(font.get()));
  }
}

// The ink extent of one text record.
int painted_columns(const Drawing& drawing) {
  const Drawn drawn(drawing, 400, 60);
  int columns = 0;
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 60; ++y) {
      if (drawn.painted(x, y)) {
        ++columns;
        // One painted pixel is enough for a column; going on would count it again.
        break;
      }
    }
  }
  return columns;
}

// A font record applies to the text right after it only.
TEST(CanvasDrawing, AFontRecordReachesOnlyTheTextRightAfterIt) {
  const std::string words = "WWWWWWWW";
  Drawing plain;
  plain.add(Kind::Text, {4, 4, 0, 0, 20, 0}).text(words);
  Drawing heavy;
  // The font record takes a text of its own, so one must be added before the words; otherwise the
  // words would go to the font record.
  heavy.add(Kind::Font, {900, 0}).text("").add(Kind::Text, {4, 4, 0, 0, 20, 0}).text(words);
  Drawing interrupted;
  interrupted.add(Kind::Font, {900, 0}).text("");
  // The Save record between font and text is enough to drop the font, although it draws nothing.
  interrupted.add(Kind::Save, {}).add(Kind::Text, {4, 4, 0, 0, 20, 0}).text(words);
  EXPECT_NE(painted_columns(heavy), painted_columns(plain));
  EXPECT_EQ(painted_columns(interrupted), painted_columns(plain));
}

// Alignment byte 5 centres the text on its anchor both ways.
TEST(CanvasDrawing, CentredTextSitsAroundItsAnchor) {
  Drawing drawing;
  drawing.add(Kind::Text, {200, 30, 0, 0, 20, 5}).text("HHHH");
  const Drawn drawn(drawing, 400, 60);
  // The bounds start reversed, so the first painted pixel sets all four. If nothing is painted,
  // right stays at -1 and the assertion below stops the test.
  int left = 400, right = -1, top = 60, bottom = -1;
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 60; ++y) {
      if (!drawn.painted(x, y)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0);
  EXPECT_NEAR((left + right) / 2.0, 200, 3);
  EXPECT_NEAR((top + bottom) / 2.0, 30, 6);
}

TEST(CanvasDrawing, AnImageRecordDrawsARegisteredPixbufUntilItIsReleased) {
  const auto pixbuf =
      qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2));
  // The fill value is in red, green, blue, alpha order, unlike the record colours, so this is
  // opaque blue.
  gdk_pixbuf_fill(pixbuf.get(), 0x0000FFFF);
  ImageEntry entry;
  entry.pixbuf = pixbuf;
  insert_image_entry(7, entry);
  Drawing drawing;
  // The fifth operand, 7, is the number the image was registered under; the 2 by 2 pixbuf is
  // stretched over the 10 by 10 box.
  drawing.add(Kind::DrawImage, {0, 0, 10, 10, 7, 1});
  EXPECT_EQ(Drawn(drawing).at(5, 5), (Pixel{0, 0, 255, 255}));
  image_records().images.borrow_mut()->erase(7);
  // The same records are drawn again, so the image is looked up at each drawing, and a number
  // without an entry paints nothing.
  EXPECT_EQ(Drawn(drawing).at(5, 5), kNothing);
  // This clears the thread's records so that none of this test's state reaches the next one.
  qor::reset_thread_state_for_tests();
}

// A canvas node's area draws the drawing stored for it, and a new drawing replaces it.
TEST(CanvasNode, TheAreaDrawsItsStoredDrawing) {
  // The variable is taken out of the environment for this test, so a value set outside cannot
  // change the scale and move the pixels checked below.
  qor_testing::ScopedEnv env("QOR_CAPTURE_SCALE", std::nullopt);
  GtkBackend backend;
  const qor_core::GRef<GObject> area =
      backend.create_node_widgets("qor.canvas", qor_core::CanvasProps{}, 3);
  gtk_widget_set_size_request(GTK_WIDGET(area.get()), 40, 20);
  const qor_core::CanvasItem red = qor_core::canvas::Fill{qor_core::shape::Rect{0, 0, 10, 10},
                                                          qor_core::paint::Solid{{1, 0, 0, 1}}};
  backend.invalidate_canvas(area.get(), {red}, 40, 20);
  capture_testing::ShownWindow shown(GTK_WIDGET(area.get()));
  const auto first = capture_window_png(GTK_WIDGET(area.get()));
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(capture_testing::DecodedPng(first.value()).pixel(5, 5), kRedPixel);
  EXPECT_EQ(capture_testing::DecodedPng(first.value()).pixel(20, 5), kNothing);

  const qor_core::CanvasItem moved = qor_core::canvas::Fill{qor_core::shape::Rect{20, 0, 10, 10},
                                                            qor_core::paint::Solid{{1, 0, 0, 1}}};
  backend.invalidate_canvas(area.get(), {moved}, 40, 20);
  // Counting starts after the new drawing is stored and before the main loop runs again, so the
  // first paint counted already shows that drawing. Capturing without waiting could still catch
  // the old frame.
  const auto paints = capture_testing::count_paints(GTK_WIDGET(area.get()));
  ASSERT_TRUE(qor_testing::pump_until([&] { return *paints > 0; }));
  const auto second = capture_window_png(GTK_WIDGET(area.get()));
  ASSERT_TRUE(second.ok()) << second.error();
  // The old place must be empty again, which shows that the second drawing replaced the first and
  // was not added to it.
  EXPECT_EQ(capture_testing::DecodedPng(second.value()).pixel(5, 5), kNothing);
  EXPECT_EQ(capture_testing::DecodedPng(second.value()).pixel(25, 5), kRedPixel);
  qor::reset_thread_state_for_tests();
}

}  // namespace
}  // namespace qor_toolkit_gtk::canvas_drawing_gui_test
