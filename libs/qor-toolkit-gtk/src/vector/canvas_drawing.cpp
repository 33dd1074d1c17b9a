// The canvas interpreter: one pass over the records with the little state that carries from one
// record to the next (gradient, stroke style, font, repetition offsets).
#include "vector/canvas_drawing.hpp"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>

#include "backend/gtk_owned.hpp"
#include "images/image_records.hpp"
#include "qor/num.hpp"
#include "qor/panic.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"
#include "qor/utf8.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/gobject.hpp"
#include "text/text_measure.hpp"
#include "vector/canvas_encoding.hpp"
#include "vector/canvas_paths.hpp"
#include "vector/canvas_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using Kind = CanvasRecordKind;

// Cairo's own default, so resetting to it leaves a context as a fresh one would be.
constexpr double kDefaultMiterLimit = 10.0;

struct GradientStopF {
  double offset = 0;
  std::uint32_t argb = 0;
};

// Waits for the next record that paints with it; records that do not use a gradient leave it
// pending. The four numbers are fractions of the painted box, and for a radial gradient they are
// centre x, centre y and radius, with g4 unused.
struct PendingGradient {
  std::vector<GradientStopF> stops;
  double g1 = 0, g2 = 0, g3 = 0, g4 = 0;
  std::uint8_t type = 0;  // 1 radial, anything else linear
};

// Taken up by the next stroking record and gone after it, whether or not that record draws
// anything.
struct PendingStrokeStyle {
  double cap = 0, join = 0, miter_limit = kDefaultMiterLimit, dash_offset = 0;
  std::vector<double> dashes;
};

struct PendingFont {
  std::string family;
  int weight = 0;
  bool italic = false;
};

struct DrawState {
  std::optional<PendingGradient> gradient;
  std::optional<PendingStrokeStyle> stroke_style;
  std::optional<PendingFont> font;
  // The most offsets the following RepeatOffsets records may add.
  std::uint64_t repeat_count = 0;
  std::vector<CanvasPointF> offsets;
  // Index of the text for the next record that takes one; it moves once per record, however often
  // the record is repeated.
  std::size_t next_text = 0;
  int save_depth = 0;                    // Saves of the records still open
  bool gradient_used = false;            // the record being drawn painted with the pending gradient
  const CanvasImages* images = nullptr;  // taken beforehand; the registry's when none
};

// The record's view of its nine values.
struct Record {
  Kind kind = Kind::FillRect;
  double d1 = 0, d2 = 0, d3 = 0, d4 = 0, d5 = 0, d6 = 0, d7 = 0, d8 = 0;
  double x() const { return d1; }
  double y() const { return d2; }
  double w() const { return d3; }
  double h() const { return d4; }
  double width() const { return d7; }
};

// The kind of a record value, none for kinds that draw nothing.
std::optional<Kind> kind_of(std::int32_t value) {
  // DrawImage has to stay the highest kind: a kind numbered above it would be treated as unknown
  // and draw nothing.
  if (value < 0 || value > static_cast<std::int32_t>(Kind::DrawImage)) return std::nullopt;
  return static_cast<Kind>(value);
}

// These kinds consume the pending stroke style and have the stroke settings reset afterwards. A
// new kind that strokes must be added here, or a style meant for it would wait for a later record.
bool is_stroking(Kind kind) {
  switch (kind) {
    case Kind::StrokeRect:
    case Kind::StrokeEllipse:
    case Kind::Arc:
    case Kind::Line:
    case Kind::StrokePolyline:
    case Kind::StrokeRoundedRect:
    case Kind::StrokePath:
      return true;
    default:
      return false;
  }
}

// Has to agree with the side that fills the text list. One kind wrongly included or left out would
// shift the text of every later record. A clip takes a text for the polygon (3) and path data (4)
// shapes alone.
bool takes_text(Kind kind, double d6) {
  switch (kind) {
    case Kind::Text:
    case Kind::FillPolyline:
    case Kind::StrokePolyline:
    case Kind::Gradient:
    case Kind::FillPath:
    case Kind::StrokePath:
    case Kind::StrokeStyle:
    case Kind::Font:
      return true;
    case Kind::Clip: {
      const std::int32_t shape = qor::sat_cast<std::int32_t>(d6);
      return shape == 3 || shape == 4;
    }
    default:
      return false;
  }
}

// Alpha is the top byte: 0x80FF0000 gives red 1 at alpha 128 / 255, about one half.
void set_argb_source(cairo_t* cr, std::uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0,
                        (argb & 0xFF) / 255.0, ((argb >> 24) & 0xFF) / 255.0);
}

// The colour travels as a double holding the whole 32-bit number, so 4294901760 is 0xFFFF0000,
// opaque red. The limits come before the cast because converting a NaN or an out-of-range double
// to an integer is undefined.
std::uint32_t record_color(double d8) {
  if (std::isnan(d8) || d8 <= 0) return 0;
  if (d8 >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(d8);
}

// min over the values that are numbers; NaN when none is.
double min_of_numbers(std::initializer_list<double> values) {
  double best = std::numeric_limits<double>::quiet_NaN();
  // fmin returns the other operand when one is NaN, so starting from NaN lets the first real
  // number replace it.
  for (double v : values) best = std::fmin(best, v);
  return best;
}

// Tokens of `text` split at every single blank, empty ones included.
std::vector<std::string> blank_tokens(std::string_view text) { return qor::split(text, ' '); }

// Up to eight hexadecimal digits, with an optional leading "+".
std::optional<std::uint32_t> parse_argb_hex(std::string_view text) {
  // Missing leading digits count as zero, so "FF0000" is red with alpha 0, and eight digits are
  // needed for an opaque colour.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = (value << 4) | static_cast<std::uint32_t>(digit);
  }
  return value;
}

// A token is an offset, a comma and a colour, as in "0,FF000000 1,FFFFFFFF". A malformed token is
// skipped alone and the other stops are kept.
std::vector<GradientStopF> gradient_stops(std::string_view text) {
  std::vector<GradientStopF> stops;
  for (const std::string& token : blank_tokens(text)) {
    const std::size_t comma = token.find(',');
    if (comma == std::string::npos) continue;
    const auto offset = qor::parse_f64(std::string_view(token).substr(0, comma));
    const auto color = parse_argb_hex(std::string_view(token).substr(comma + 1));
    if (offset && color) stops.push_back({*offset, *color});
  }
  return stops;
}

std::vector<double> dash_lengths(std::string_view text) {
  std::vector<double> dashes;
  for (const std::string& token : blank_tokens(text)) {
    if (const auto length = qor::parse_f64(token)) dashes.push_back(*length);
  }
  return dashes;
}

// Sets the pending gradient over the box as the source when cairo accepts it. The record uses
// it up, every repetition of the record painting with it.
void apply_gradient(cairo_t* cr, DrawState& state, const CanvasBox& box) {
  if (!state.gradient) return;
  // The gradient is marked here and not cleared, as later repetitions of the record still need it;
  // run_record clears it after the last one.
  state.gradient_used = true;
  const PendingGradient& gradient = *state.gradient;
  qor_core::GOwned<cairo_pattern_t> pattern;
  if (gradient.type == 1) {
    pattern.reset(cairo_pattern_create_radial(gradient.g1, gradient.g2, 0, gradient.g1, gradient.g2,
                                              gradient.g3));
    cairo_matrix_t matrix;
    // A pattern matrix maps from user space to pattern space, so this turns the box into the unit
    // square: with x 10 and width 200, user x 110 becomes 110 / 200 - 10 / 200 = 0.5. In a box
    // that is not square the circle therefore shows as an ellipse.
    cairo_matrix_init(&matrix, 1 / box.width, 0, 0, 1 / box.height, -box.x / box.width,
                      -box.y / box.height);
    cairo_pattern_set_matrix(pattern.get(), &matrix);
  } else {
    // The end points are placed in user space directly, so the colour bands stay at right angles
    // to the gradient's line whatever the box's proportions.
    pattern.reset(cairo_pattern_create_linear(
        box.x + gradient.g1 * box.width, box.y + gradient.g2 * box.height,
        box.x + gradient.g3 * box.width, box.y + gradient.g4 * box.height));
  }
  for (const GradientStopF& stop : gradient.stops) {
    const std::uint32_t c = stop.argb;
    cairo_pattern_add_color_stop_rgba(pattern.get(), stop.offset, ((c >> 16) & 0xFF) / 255.0,
                                      ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                                      ((c >> 24) & 0xFF) / 255.0);
  }
  // If the pattern is in error, the source stays the record colour that run_record set.
  if (cairo_pattern_status(pattern.get()) == CAIRO_STATUS_SUCCESS) {
    cairo_set_source(cr, pattern.get());
  }
}

void apply_stroke_style(cairo_t* cr, const PendingStrokeStyle& style) {
  const std::int32_t cap = qor::sat_cast<std::int32_t>(style.cap);
  const std::int32_t join = qor::sat_cast<std::int32_t>(style.join);
  cairo_set_line_cap(cr, cap == 1   ? CAIRO_LINE_CAP_ROUND
                         : cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                    : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, join == 1   ? CAIRO_LINE_JOIN_ROUND
                          : join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                      : CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, style.miter_limit);
  const int count = static_cast<int>(std::min<std::size_t>(style.dashes.size(), INT32_MAX));
  // A count of zero switches dashing off.
  cairo_set_dash(cr, count == 0 ? nullptr : style.dashes.data(), count, style.dash_offset);
}

// Line width is left alone because stroke() sets it before each stroke.
void reset_stroke_style(cairo_t* cr) {
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cr, kDefaultMiterLimit);
  cairo_set_dash(cr, nullptr, 0, 0);
}

void ellipse_path(cairo_t* cr, const Record& r) {
  const double hw = r.w() / 2;
  const double hh = r.h() / 2;
  // The restore drops the scale but not the path, which is outside cairo's saved state. A later
  // stroke thus has an even width instead of one stretched with the ellipse. A 100 by 40 box
  // scales the unit circle by 50 and 20.
  cairo_save(cr);
  cairo_translate(cr, r.x() + hw, r.y() + hh);
  cairo_scale(cr, hw, hh);
  if (arc_within_reach(cr, 0, 0, 1)) cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
  cairo_restore(cr);
}

// Half of either side is the upper limit: radius 20 in a 30 by 10 box becomes 5. A radius that is
// not a number gives way to the half sides.
double corner_radius(const Record& r) { return min_of_numbers({r.d5, r.w() / 2, r.h() / 2}); }

// Fills the current path with the pending gradient over `box`, then the record colour stays.
void fill_with_gradient(cairo_t* cr, DrawState& state, const CanvasBox& box) {
  apply_gradient(cr, state, box);
  cairo_fill(cr);
}

void stroke(cairo_t* cr, double width) {
  cairo_set_line_width(cr, width);
  cairo_stroke(cr);
}

void draw_text(cairo_t* cr, const Record& r, const std::string& text,
               const std::optional<PendingFont>& font) {
  const auto layout = qor_core::GRef<PangoLayout>::adopt(pango_cairo_create_layout(cr));
  const PendingFont plain;
  const PendingFont& chosen = font ? *font : plain;
  const qor_core::GOwned<PangoFontDescription> description(
      canvas_font_description(chosen.family, chosen.weight, chosen.italic, r.d5));
  pango_layout_set_font_description(layout.get(), description.get());
  pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
  // Pango takes UTF-8 only; a broken sequence shows as U+FFFD.
  const std::string shown = qor::utf8_valid(text) ? text : qor::utf8_lossy(text);
  pango_layout_set_text(layout.get(), shown.data(),
                        static_cast<int>(std::min<std::size_t>(shown.size(), INT32_MAX)));
  const TextPlacement placement = unpack_style_byte(r.d6);
  double dx = 0;
  double dy = 0;
  // Measuring is skipped for the default placement, where the layout's top left corner is the
  // record's point.
  if (placement.align != 0 || placement.baseline != 0) {
    PangoRectangle logical{};
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    // Pango measures in 1/1024 of a unit: a logical width of 51200 is 50, so centring moves the
    // text left by 25.
    const double width = logical.width / 1024.0;
    const double height = logical.height / 1024.0;
    const double baseline = pango_layout_get_baseline(layout.get()) / 1024.0;
    if (placement.align == 1) dx = -width / 2;
    if (placement.align == 2) dx = -width;
    if (placement.baseline == 1) dy = -height / 2;
    if (placement.baseline == 2) dy = -baseline;
    if (placement.baseline == 3) dy = -height;
  }
  cairo_move_to(cr, r.x() + dx, r.y() + dy);
  pango_cairo_show_layout(cr, layout.get());
  // Drops the current point left by the move, since cairo_arc in a later record would otherwise
  // join to it with a line.
  cairo_new_path(cr);
}

qor_core::GRef<GdkPixbuf> image_of(const Record& r, const DrawState& state) {
  const auto handle = qor::sat_cast<std::uint64_t>(r.d5);
  if (state.images == nullptr) return entry_pixbuf(handle);
  // With a prepared map the registry is not asked, so a handle missing from the map draws nothing.
  const auto found = state.images->find(handle);
  return found == state.images->end() ? qor_core::GRef<GdkPixbuf>() : found->second;
}

void draw_image(cairo_t* cr, const Record& r, const DrawState& state) {
  const qor_core::GRef<GdkPixbuf> pixbuf = image_of(r, state);
  if (!pixbuf) return;
  const int width = gdk_pixbuf_get_width(pixbuf.get());
  const int height = gdk_pixbuf_get_height(pixbuf.get());
  // Written as negated comparisons so that a NaN width or height is refused as well.
  if (width <= 0 || height <= 0 || !(r.w() > 0) || !(r.h() > 0)) return;
  cairo_save(cr);
  cairo_translate(cr, r.x(), r.y());
  // The image is stretched to the box: 100 pixels in a box 200 wide are scaled by 2. The source is
  // set after this so that it is scaled too.
  cairo_scale(cr, r.w() / width, r.h() / height);
  gdk_cairo_set_source_pixbuf(cr, pixbuf.get(), 0, 0);
  // NaN needs its own test because std::clamp would pass it through.
  cairo_paint_with_alpha(cr, std::isnan(r.d6) ? 0.0 : std::clamp(r.d6, 0.0, 1.0));
  cairo_restore(cr);
}

// The new shape is intersected with the clip already in force, so clips can only shrink until a
// restore brings the earlier one back. A polygon that yields no path leaves the clip as it was.
void clip(cairo_t* cr, const Record& r, const std::string& text) {
  const std::int32_t shape = qor::sat_cast<std::int32_t>(r.d6);
  switch (shape) {
    case 1:
      rounded_rect_path(cr, r.x(), r.y(), r.w(), r.h(), corner_radius(r));
      break;
    case 2:
      ellipse_path(cr, r);
      break;
    case 3:
      if (!polygon_path(cr, text)) return;
      break;
    case 4:
      (void)append_path_data(cr, text);
      if (r.d5 > 0.5) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      break;
    default:
      cairo_rectangle(cr, r.x(), r.y(), r.w(), r.h());
      break;
  }
  cairo_clip(cr);
  // Put back so that the even-odd rule does not reach the fills of later records.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
}

// One drawing of one record (repetitions call it once each).
void draw_record(cairo_t* cr, const Record& r, const std::string& text, DrawState& state) {
  const CanvasBox box{r.x(), r.y(), r.w(), r.h()};
  switch (r.kind) {
    case Kind::FillRect:
      cairo_rectangle(cr, r.x(), r.y(), r.w(), r.h());
      fill_with_gradient(cr, state, box);
      break;
    case Kind::StrokeRect:
      cairo_rectangle(cr, r.x(), r.y(), r.w(), r.h());
      stroke(cr, r.width());
      break;
    case Kind::FillRoundedRect:
      rounded_rect_path(cr, r.x(), r.y(), r.w(), r.h(), std::fmax(corner_radius(r), 0.0));
      fill_with_gradient(cr, state, box);
      break;
    case Kind::FillEllipse:
      ellipse_path(cr, r);
      fill_with_gradient(cr, state, box);
      break;
    case Kind::StrokeEllipse:
      ellipse_path(cr, r);
      stroke(cr, r.width());
      break;
    case Kind::Arc: {
      constexpr double kRadians = std::numbers::pi / 180;
      // cairo aborts on an angle that is not a number and walks a long sweep a turn at a time:
      // the start is taken within one turn and the sweep held to one turn either way, and an
      // arc whose numbers are not all finite draws nothing.
      const double start = std::fmod(r.d5, 360.0);
      // For example, start 450 becomes 90 and a sweep of 720 becomes 360. The finiteness test
      // below looks at the unclamped value, since clamping would turn an infinite sweep into a
      // finite 360.
      const double sweep = std::clamp(r.d6, -360.0, 360.0);
      const double cx = r.x() + r.w() / 2;
      const double cy = r.y() + r.h() / 2;
      const double radius = std::fmin(r.w(), r.h()) / 2;
      if (!std::isfinite(start) || !std::isfinite(r.d6) || !arc_within_reach(cr, cx, cy, radius)) {
        break;
      }
      // Set after the pending stroke style, so an arc has round ends whatever cap that style asked
      // for; its joins and dashes still apply.
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_new_sub_path(cr);
      cairo_arc(cr, cx, cy, radius, start * kRadians, (start + sweep) * kRadians);
      stroke(cr, r.width());
      break;
    }
    case Kind::Line:
      cairo_move_to(cr, r.d1, r.d2);
      cairo_line_to(cr, r.d3, r.d4);
      stroke(cr, r.width());
      break;
    case Kind::Text:
      draw_text(cr, r, text, state.font);
      break;
    case Kind::Save:
      cairo_save(cr);
      ++state.save_depth;
      break;
    case Kind::Restore:
      // A Restore with no Save of the records' own would undo the caller's state.
      if (state.save_depth > 0) {
        cairo_restore(cr);
        --state.save_depth;
      }
      break;
    // Multiplied onto the current matrix, so it adds to earlier transforms and lasts until the
    // enclosing state is restored.
    case Kind::Transform: {
      cairo_matrix_t matrix;
      cairo_matrix_init(&matrix, r.d1, r.d2, r.d3, r.d4, r.d5, r.d6);
      cairo_transform(cr, &matrix);
      break;
    }
    case Kind::FillPolyline:
      // The gradient box is the polygon's own bounds, because the record carries no rectangle for
      // it. Without bounds nothing is filled and a pending gradient stays pending.
      if (const auto bounds = polygon_path(cr, text)) fill_with_gradient(cr, state, *bounds);
      break;
    case Kind::StrokePolyline:
      if (polygon_path(cr, text)) stroke(cr, r.width());
      break;
    case Kind::StrokeRoundedRect:
      rounded_rect_path(cr, r.x(), r.y(), r.w(), r.h(), std::fmax(corner_radius(r), 0.0));
      stroke(cr, r.width());
      break;
    case Kind::Gradient:
      state.gradient =
          PendingGradient{gradient_stops(text),
                          r.d1,
                          r.d2,
                          r.d3,
                          r.d4,
                          std::isnan(r.d6) ? std::uint8_t{0} : qor::sat_cast<std::uint8_t>(r.d6)};
      break;
    case Kind::FillPath: {
      const CanvasBox bounds = append_path_data(cr, text);
      const bool even_odd = r.d6 > 0.5;
      if (even_odd) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
      fill_with_gradient(cr, state, bounds);
      // The context outlives the record, so a later fill would inherit the even-odd rule.
      if (even_odd) cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
      break;
    }
    case Kind::StrokePath: {
      const CanvasBox bounds = append_path_data(cr, text);
      // Of the stroking kinds, this one alone paints with the pending gradient.
      apply_gradient(cr, state, bounds);
      stroke(cr, r.width());
      break;
    }
    case Kind::Clip:
      clip(cr, r, text);
      break;
    case Kind::StrokeStyle:
      state.stroke_style = PendingStrokeStyle{r.d1, r.d2, r.d3, r.d4, dash_lengths(text)};
      break;
    case Kind::Font:
      state.font = PendingFont{text, qor::sat_cast<int>(r.d1), r.d2 > 0.5};
      break;
    case Kind::DrawImage:
      draw_image(cr, r, state);
      break;
    case Kind::RepeatBegin:
    case Kind::RepeatOffsets:
      break;  // handled by the loop
  }
}

const std::string& text_at(std::span<const std::string> texts, std::size_t index) {
  // Static so that the returned reference stays valid. Too few texts make the remaining records
  // work with an empty one instead of reading past the end.
  static const std::string kEmpty;
  return index < texts.size() ? texts[index] : kEmpty;
}

// Runs one record in a fixed order: colour, pending stroke style, font, repetition bookkeeping,
// drawing, then clearing what the record used up. The raw kind value is passed beside the record
// because an unknown kind still sets the colour and drops a pending font.
void run_record(cairo_t* cr, std::int32_t kind_value, const Record& r,
                std::span<const std::string> texts, DrawState& state) {
  static const std::string kNoText;
  // Set anew for each record, since a gradient or a restore may have changed the source.
  set_argb_source(cr, record_color(r.d8));
  const std::optional<Kind> kind = kind_of(kind_value);
  const bool stroking = kind && is_stroking(*kind);
  if (stroking && state.stroke_style) {
    apply_stroke_style(cr, *state.stroke_style);
    state.stroke_style.reset();
  }
  // A font counts only when no other kind of record stands between it and its text.
  if (kind != Kind::Text && kind != Kind::Font) state.font.reset();
  if (!kind) return;
  if (kind == Kind::RepeatOffsets) {
    for (const auto& [dx, dy] : {std::pair{r.d1, r.d2}, std::pair{r.d3, r.d4},
                                 std::pair{r.d5, r.d6}, std::pair{r.d7, r.d8}}) {
      // A record carries four offsets, and the count cuts off the unused ones: with a count of 5,
      // the first record adds four and the second adds one.
      if (state.offsets.size() < state.repeat_count) state.offsets.push_back({dx, dy});
    }
    return;
  }
  if (kind == Kind::RepeatBegin) {
    state.repeat_count = qor::sat_cast<std::uint64_t>(r.d1);
    // Offsets left from an earlier repetition must not join the new one.
    state.offsets.clear();
    return;
  }

  const bool consumes = takes_text(*kind, r.d6);
  const std::string& text = consumes ? text_at(texts, state.next_text) : kNoText;
  state.gradient_used = false;
  // Without offsets the record is drawn once where it stands.
  if (state.offsets.empty()) {
    draw_record(cr, r, text, state);
  } else {
    for (const CanvasPointF& offset : state.offsets) {
      // Each repetition starts from the same matrix, so the offsets are not added to one another.
      cairo_save(cr);
      cairo_translate(cr, offset.x, offset.y);
      draw_record(cr, r, text, state);
      cairo_restore(cr);
    }
  }
  if (state.gradient_used) state.gradient.reset();
  if (kind == Kind::Text) state.font.reset();  // a font serves one text
  if (consumes) ++state.next_text;
  // A repetition applies to a single record.
  state.offsets.clear();
  if (stroking) reset_stroke_style(cr);
}

void replay(cairo_t* cr, std::span<const double> records, std::span<const std::string> texts,
            const CanvasImages* images) {
  DrawState state;
  state.images = images;
  // The caller gets its own state back: matrix, clip, source and stroke settings.
  cairo_save(cr);
  // An incomplete record at the end is ignored.
  for (std::size_t at = 0; at + kCanvasRecordSize <= records.size(); at += kCanvasRecordSize) {
    const double* v = records.data() + at;
    const std::int32_t kind = qor::sat_cast<std::int32_t>(v[0]);
    // FillRect is a mere placeholder for an unknown kind; run_record tests the raw value and
    // returns before drawing.
    const Record record{
        kind_of(kind).value_or(Kind::FillRect), v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    run_record(cr, kind, record, texts, state);
  }
  // Saves the records left open are closed first, or the last restore would return to one of them
  // instead of the caller's state.
  while (state.save_depth > 0) {
    cairo_restore(cr);
    --state.save_depth;
  }
  cairo_restore(cr);
}

}  // namespace

// Images are looked up in the registry while drawing.
void draw_canvas(cairo_t* cr, std::span<const double> records, std::span<const std::string> texts) {
  replay(cr, records, texts, nullptr);
}

// Draws from images collected beforehand by canvas_images, so the registry is not consulted.
void draw_canvas(cairo_t* cr, const EncodedCanvas& canvas, const CanvasImages& images) {
  replay(cr, canvas.records, canvas.texts, &images);
}

// Takes a reference to each registered image the canvas draws, so the result can be drawn from
// later even if the registry has changed. Handles without an image are left out and draw nothing.
CanvasImages canvas_images(const EncodedCanvas& canvas) {
  CanvasImages images;
  const std::span<const double> records = canvas.records;
  for (std::size_t at = 0; at + kCanvasRecordSize <= records.size(); at += kCanvasRecordSize) {
    if (kind_of(qor::sat_cast<std::int32_t>(records[at])) != Kind::DrawImage) continue;
    // Position 5 is the d5 that image_of reads, converted the same way so that both arrive at the
    // same key.
    const auto handle = qor::sat_cast<std::uint64_t>(records[at + 5]);
    if (images.contains(handle)) continue;
    if (qor_core::GRef<GdkPixbuf> pixbuf = entry_pixbuf(handle)) images.emplace(handle, pixbuf);
  }
  return images;
}

// The function is given no user data: it finds the canvas by the widget on each redraw, so a new
// encoding needs no new draw function. It draws nothing when the records are gone or hold no
// canvas for this widget.
void install_canvas_draw_func(GtkDrawingArea* area) {
  gtk_drawing_area_set_draw_func(
      area,
      [](GtkDrawingArea* drawn, cairo_t* cr, int, int, gpointer) noexcept {
        // Exceptions must not pass through GTK's C frames, and the noexcept lambda would end the
        // program on one.
        qor::ffi_guard([&] {
          CanvasRecords* records = canvas_records_if_live();
          if (records == nullptr) return;
          // A shared snapshot: a redraw copies no records.
          const std::optional<std::shared_ptr<const EncodedCanvas>> canvas =
              records->canvas_encodings.lookup(GTK_WIDGET(drawn));
          if (canvas && *canvas) draw_canvas(cr, **canvas);
        });
      },
      nullptr, nullptr);
}

}  // namespace qor_toolkit_gtk
