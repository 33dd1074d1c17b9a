// Flattening of canvas items into records. Every item yields its records in order; nothing is
// merged or reordered across items, and numbers pass through unchanged except colours.

#include "vector/canvas_encoding.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <variant>

#include "conversions/color_channel_impl.hpp"
#include "qor/hash.hpp"
#include "qor/num.hpp"
#include "qor/text_forms.hpp"

namespace qor_toolkit_gtk {
namespace {

namespace shape = qor_core::shape;
namespace paint = qor_core::paint;
namespace canvas = qor_core::canvas;
using Kind = CanvasRecordKind;

// Inherits the call operator of each lambda into one overload set, so std::visit picks a handler
// by the alternative's type. A visit that misses an alternative does not compile unless it has a
// generic handler.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
template <class... F>
Overload(F...) -> Overload<F...>;

// Widens to 32 unsigned bits so that pack_argb can shift alpha by 24 without running into a sign
// bit.
std::uint32_t channel(double component) { return detail::channel_byte(component); }

// 0xFFFFFFFF, all four channels full. Shape records carry it as their colour when a Gradient
// record goes before them.
constexpr double kOpaqueWhite = 4294967295.0;

struct Box {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};

// Min and max over points, skipping NaN coordinates; no points give an empty box at 0, 0.
class Extent {
 public:
  // The coordinates are tested apart, so a point whose x is NaN still counts with its y.
  void add(double x, double y) {
    if (!std::isnan(x)) {
      min_x_ = std::fmin(min_x_, x);
      max_x_ = std::fmax(max_x_, x);
    }
    if (!std::isnan(y)) {
      min_y_ = std::fmin(min_y_, y);
      max_y_ = std::fmax(max_y_, y);
    }
  }
  Box box() const {
    // Min exceeds max until a first number arrives, which is how an axis without values is told.
    // Points (1, 2) and (4, NaN) give x 1, width 3, y 2, height 0.
    const bool any_x = min_x_ <= max_x_;
    const bool any_y = min_y_ <= max_y_;
    const double x = any_x ? min_x_ : 0.0;
    const double y = any_y ? min_y_ : 0.0;
    return Box{x, y, any_x ? max_x_ - min_x_ : 0.0, any_y ? max_y_ - min_y_ : 0.0};
  }

 private:
  static constexpr double kInf = std::numeric_limits<double>::infinity();
  // Starts inverted, so the first value added replaces both ends of its axis.
  double min_x_ = kInf, max_x_ = -kInf, min_y_ = kInf, max_y_ = -kInf;
};

// Control points count as well as end points. A curve lies within the hull of these points, so the
// box holds all of it but can be larger: a quadratic from (0, 0) over (5, 10) to (10, 0) gives
// height 10, though the curve only reaches 5.
void add_command_points(const qor_core::PathCommand& command, Extent& extent) {
  std::visit(Overload{[&](const qor_core::MoveTo& c) { extent.add(c.x, c.y); },
                      [&](const qor_core::LineTo& c) { extent.add(c.x, c.y); },
                      [&](const qor_core::QuadTo& c) {
                        extent.add(c.cx, c.cy);
                        extent.add(c.x, c.y);
                      },
                      [&](const qor_core::CubicTo& c) {
                        extent.add(c.c1x, c.c1y);
                        extent.add(c.c2x, c.c2y);
                        extent.add(c.x, c.y);
                      },
                      [](const qor_core::ClosePath&) {}},
             command);
}

Box bounding_box(const qor_core::CanvasShape& s) {
  return std::visit(Overload{[](const shape::Rect& r) {
                               return Box{r.x, r.y, r.width, r.height};
                             },
                             [](const shape::RoundedRect& r) {
                               return Box{r.x, r.y, r.width, r.height};
                             },
                             [](const shape::Ellipse& e) {
                               return Box{e.x, e.y, e.width, e.height};
                             },
                             [](const shape::Arc& a) {
                               // The frame of the full ellipse; the start and sweep angles do not
                               // shrink it.
                               return Box{a.x, a.y, a.width, a.height};
                             },
                             [](const shape::Line& l) {
                               // Goes through Extent because a line may run in any direction: (8,
                               // 2) to (3, 6) gives x 3, y 2, width 5, height 4.
                               Extent extent;
                               extent.add(l.x1, l.y1);
                               extent.add(l.x2, l.y2);
                               return extent.box();
                             },
                             [](const shape::Polyline& p) {
                               Extent extent;
                               for (const qor_core::CanvasPoint& point : p.points)
                                 extent.add(point.x, point.y);
                               return extent.box();
                             },
                             [](const shape::Path& p) {
                               Extent extent;
                               for (const qor_core::PathCommand& c : p.commands)
                                 add_command_points(c, extent);
                               return extent.box();
                             }},
                    s);
}

// Writes "x,y" pairs parted by single spaces, with none at the end. No points give an empty
// string, which still takes its place in the texts.
std::string points_text(const std::vector<qor_core::CanvasPoint>& points) {
  std::string out;
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) out += ' ';
    out += qor::display_f64(points[i].x);
    out += ',';
    out += qor::display_f64(points[i].y);
  }
  return out;
}

// Writes each command as a letter followed by its numbers, all parted by single spaces, in the
// form "M x y L x y Z". Coordinates are written as stored, not relative to the previous point.
std::string path_text(const std::vector<qor_core::PathCommand>& commands) {
  std::string out;
  auto numbers = [&out](std::initializer_list<double> values) {
    for (const double v : values) {
      out += ' ';
      out += qor::display_f64(v);
    }
  };
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) out += ' ';
    std::visit(Overload{[&](const qor_core::MoveTo& c) {
                          out += 'M';
                          numbers({c.x, c.y});
                        },
                        [&](const qor_core::LineTo& c) {
                          out += 'L';
                          numbers({c.x, c.y});
                        },
                        [&](const qor_core::QuadTo& c) {
                          out += 'Q';
                          numbers({c.cx, c.cy, c.x, c.y});
                        },
                        [&](const qor_core::CubicTo& c) {
                          out += 'C';
                          numbers({c.c1x, c.c1y, c.c2x, c.c2y, c.x, c.y});
                        },
                        [&](const qor_core::ClosePath&) { out += 'Z'; }},
               commands[i]);
  }
  return out;
}

// Writes "offset,aarrggbb" for each stop in the order given; offsets are neither sorted nor
// clamped here.
std::string stops_text(const std::vector<qor_core::GradientStop>& stops) {
  std::string out;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (i > 0) out += ' ';
    out += qor::display_f64(stops[i].offset);
    // Padding to eight digits keeps the width fixed when alpha is low: opaque red is ffff0000,
    // fully transparent black 00000000.
    out += fmt::format(",{:08x}", pack_argb(stops[i].color));
  }
  return out;
}

std::string dashes_text(const std::vector<double>& dashes) {
  std::string out;
  for (std::size_t i = 0; i < dashes.size(); ++i) {
    if (i > 0) out += ' ';
    out += qor::display_f64(dashes[i]);
  }
  return out;
}

// A missing family becomes an empty string, so a Font record has its text in either case. The two
// control characters become spaces; bytes of multi-byte UTF-8 characters are 0x80 or above and so
// stay untouched.
std::string family_text(const std::optional<std::string>& family) {
  std::string out = family.value_or("");
  for (char& c : out) {
    if (c == '\x1e' || c == '\x1f') c = ' ';
  }
  return out;
}

// The dash offset is not compared, since it has no effect without dashes. The other values are
// also cairo's own defaults.
bool is_default_style(const qor_core::StrokeStyle& style) {
  return style.cap == qor_core::LineCap::Butt && style.join == qor_core::LineJoin::Miter &&
         style.dashes.empty() && style.miter_limit == 10.0;
}

class Encoder {
 public:
  // Room for one record per item; items that expand into several records make the vector grow
  // further.
  explicit Encoder(std::size_t item_count) { out_.records.reserve(item_count * 9); }

  // Callable only on an rvalue, because it moves the result out and leaves the encoder spent.
  EncodedCanvas finish() && { return std::move(out_); }

  void item(const qor_core::CanvasItem& item) {
    std::visit(
        Overload{
            [&](const canvas::Fill& f) { fill(f); }, [&](const canvas::Stroke& s) { stroke(s); },
            [&](const canvas::Text& t) { text(t); }, [&](const canvas::Repeat& r) { repeat(r); },
            [&](const canvas::DrawImage& d) {
              // The image handle travels as a double, which holds whole numbers exactly only up to
              // 2^53.
              record(Kind::DrawImage,
                     {d.x, d.y, d.width, d.height, static_cast<double>(d.image_id), d.opacity});
            },
            [&](const canvas::Clip& c) { clip(c.shape); },
            [&](const canvas::Save&) { record(Kind::Save, {}); },
            [&](const canvas::Restore&) { record(Kind::Restore, {}); },
            [&](const canvas::Transform& t) {
              // The same order as the arguments of cairo_matrix_init: x becomes xx * x + xy * y +
              // x0, and y becomes yx * x + yy * y + y0.
              record(Kind::Transform, {t.xx, t.yx, t.xy, t.yy, t.x0, t.y0});
            }},
        item);
  }

 private:
  // Values [1] to [8] in order; missing ones are 0.
  void record(Kind kind, std::initializer_list<double> values) {
    // Callers must pass at most eight values. A ninth would shift every later record, as records
    // are found by position alone.
    out_.records.push_back(static_cast<double>(kind));
    std::size_t n = 0;
    for (const double v : values) {
      out_.records.push_back(v);
      ++n;
    }
    // Pads to the full record: Save adds eight zeros, DrawImage with its six values adds two.
    for (; n < kCanvasRecordSize - 1; ++n) out_.records.push_back(0.0);
  }

  void fill(const canvas::Fill& f) {
    // Must run before shape_record: a gradient's record and stops have to precede the shape that
    // uses them.
    const double color = paint_step(f.paint);
    shape_record(f.shape, false, 0.0, color);
  }

  void stroke(const canvas::Stroke& s) {
    // Style, then paint, then shape. Each step appends its record and text together, so for a
    // dashed polyline with a gradient the texts are dashes, stops, points. Swapping steps would
    // change both sequences.
    style_record(s.style);
    const double color = paint_step(s.paint);
    shape_record(s.shape, true, s.style.line_width, color);
  }

  void repeat(const canvas::Repeat& r) {
    // Leaves before anything is written; otherwise a StrokeStyle or Gradient record would stand in
    // front of an unrelated later shape.
    if (r.offsets.empty()) return;
    if (r.stroke) style_record(*r.stroke);
    const double color = paint_step(r.paint);
    // The total count is needed because unused slots of the last group are zeros, which look like
    // a real offset of 0, 0. Six offsets give a count of 6 and two groups, the second with two
    // pairs and four zeros.
    record(Kind::RepeatBegin, {static_cast<double>(r.offsets.size())});
    for (std::size_t i = 0; i < r.offsets.size(); i += 4) {
      // Aggregate initialisation sets the kind and zeroes the other eight values, so a short group
      // needs no padding step.
      CanvasRecord group{static_cast<double>(Kind::RepeatOffsets)};
      for (std::size_t j = 0; j < 4 && i + j < r.offsets.size(); ++j) {
        // Pair j sits in values 1 + 2j and 2 + 2j; the last pair, j = 3, fills 7 and 8 and ends
        // the record.
        group[1 + 2 * j] = r.offsets[i + j].x;
        group[2 + 2 * j] = r.offsets[i + j].y;
      }
      out_.records.insert(out_.records.end(), group.begin(), group.end());
    }
    // The shape is written once, after all the offsets. Whether a stroke style is present decides
    // between outline and fill.
    if (r.stroke) {
      shape_record(r.shape, true, r.stroke->line_width, color);
    } else {
      shape_record(r.shape, false, 0.0, color);
    }
  }

  void text(const canvas::Text& t) {
    const qor_core::CanvasFont& font = t.font;
    // A Font record is written only if the font departs from the defaults, and its family text
    // goes in ahead of the string to draw.
    if (font.family || font.style != 0 || font.weight) {
      // The weight enumerator counts from 0 in steps of 100, so 3 becomes 400. The lowest becomes
      // 100, which leaves 0 free to mean that no weight was set.
      const double weight = font.weight ? (static_cast<double>(*font.weight) + 1.0) * 100.0 : 0.0;
      record(Kind::Font, {weight, static_cast<double>(font.style)});
      out_.texts.push_back(family_text(font.family));
    }
    // Four baselines fit under each alignment: centre (1) with alphabetic (2) packs to 1 * 4 + 2 =
    // 6. unpack_style_byte reverses this, so the two must change together.
    const double placement =
        static_cast<double>(static_cast<int>(t.align) * 4 + static_cast<int>(t.baseline));
    record(Kind::Text,
           {t.x, t.y, 0.0, 0.0, t.size, placement, 0.0, static_cast<double>(pack_argb(t.color))});
    out_.texts.push_back(t.text);
  }

  // Value [6] tells the form of the clip: 0 rectangle, 1 rounded rectangle, 2 ellipse, 3 path, 4
  // polyline. Only the last two take a text.
  void clip(const qor_core::CanvasShape& s) {
    std::visit(Overload{[&](const shape::Rect& r) {
                          record(Kind::Clip, {r.x, r.y, r.width, r.height, 0.0, 0.0});
                        },
                        [&](const shape::RoundedRect& r) {
                          record(Kind::Clip, {r.x, r.y, r.width, r.height, r.radius, 1.0});
                        },
                        [&](const shape::Ellipse& e) {
                          record(Kind::Clip, {e.x, e.y, e.width, e.height, 0.0, 2.0});
                        },
                        [&](const shape::Path& p) {
                          // The even-odd flag goes in value [5] here, as [6] holds the form; in
                          // FillPath and StrokePath records the flag is in [6].
                          record(Kind::Clip, {shape_content_hash(s), 0.0, 0.0, 0.0,
                                              p.even_odd ? 1.0 : 0.0, 3.0});
                          out_.texts.push_back(path_text(p.commands));
                        },
                        [&](const shape::Polyline& p) {
                          record(Kind::Clip, {shape_content_hash(s), 0.0, 0.0, 0.0, 0.0, 4.0});
                          out_.texts.push_back(points_text(p.points));
                        },
                        [&](const auto&) {  // arcs and lines clip to their bounding box
                          // The named handlers above win over this generic one. A new shape type
                          // would land here, but bounding_box has no generic handler and would
                          // stop compiling until it lists the type.
                          const Box b = bounding_box(s);
                          record(Kind::Clip, {b.x, b.y, b.width, b.height, 0.0, 0.0});
                        }},
               s);
  }

  void style_record(const qor_core::StrokeStyle& style) {
    // No record is written for the default style, so a stroke without a StrokeStyle record ahead
    // of it is one with defaults.
    if (is_default_style(style)) return;
    record(Kind::StrokeStyle,
           {static_cast<double>(style.cap), static_cast<double>(style.join), style.miter_limit,
            style.dash_offset, static_cast<double>(style.dashes.size())});
    out_.texts.push_back(dashes_text(style.dashes));
  }

  // Writes a gradient's record when the paint is one; returns the colour of the shape record.
  double paint_step(const qor_core::CanvasPaint& p) {
    return std::visit(
        Overload{[](const paint::Solid& s) { return static_cast<double>(pack_argb(s.color)); },
                 [&](const paint::LinearGradient& g) {
                   // Value [6] is 0 for linear and 1 for radial; [5] holds the number of stops in
                   // the text that goes with the record.
                   record(Kind::Gradient,
                          {g.x0, g.y0, g.x1, g.y1, static_cast<double>(g.stops.size()), 0.0});
                   out_.texts.push_back(stops_text(g.stops));
                   return kOpaqueWhite;
                 },
                 [&](const paint::RadialGradient& g) {
                   // Centre and radius take the first three values, leaving [4] at 0.
                   record(Kind::Gradient,
                          {g.cx, g.cy, g.radius, 0.0, static_cast<double>(g.stops.size()), 1.0});
                   out_.texts.push_back(stops_text(g.stops));
                   return kOpaqueWhite;
                 }},
        p);
  }

  // Values [7] and [8] are line width and colour for every shape; [1] to [6] depend on the kind. A
  // fill passes line width 0.
  void shape_record(const qor_core::CanvasShape& s, bool stroked, double lw, double color) {
    std::visit(Overload{[&](const shape::Rect& r) {
                          record(stroked ? Kind::StrokeRect : Kind::FillRect,
                                 {r.x, r.y, r.width, r.height, 0.0, 0.0, lw, color});
                        },
                        [&](const shape::RoundedRect& r) {
                          record(stroked ? Kind::StrokeRoundedRect : Kind::FillRoundedRect,
                                 {r.x, r.y, r.width, r.height, r.radius, 0.0, lw, color});
                        },
                        [&](const shape::Ellipse& e) {
                          record(stroked ? Kind::StrokeEllipse : Kind::FillEllipse,
                                 {e.x, e.y, e.width, e.height, 0.0, 0.0, lw, color});
                        },
                        [&](const shape::Arc& a) {
                          // Arc and Line have one kind each and ignore the stroked flag, so a
                          // filled one differs from a stroked one only in its line width of 0.
                          record(Kind::Arc, {a.x, a.y, a.width, a.height, a.start_degrees,
                                             a.sweep_degrees, lw, color});
                        },
                        [&](const shape::Line& l) {
                          record(Kind::Line, {l.x1, l.y1, l.x2, l.y2, 0.0, 0.0, lw, color});
                        },
                        [&](const shape::Polyline& p) {
                          // The hash stands where other shapes have their position; the points
                          // themselves follow in the texts.
                          record(stroked ? Kind::StrokePolyline : Kind::FillPolyline,
                                 {shape_content_hash(s), 0.0, 0.0, 0.0, 0.0, 0.0, lw, color});
                          out_.texts.push_back(points_text(p.points));
                        },
                        [&](const shape::Path& p) {
                          record(stroked ? Kind::StrokePath : Kind::FillPath,
                                 {shape_content_hash(s), 0.0, 0.0, 0.0, 0.0, p.even_odd ? 1.0 : 0.0,
                                  lw, color});
                          out_.texts.push_back(path_text(p.commands));
                        }},
               s);
  }

  EncodedCanvas out_;
};

// Appends the bit pattern lowest byte first, by shifting, so the result does not depend on the
// machine's byte order. 1.0 gives six zero bytes, then F0 and 3F. Since bits are compared, 0.0 and
// -0.0 count as different.
void feed(std::string& bytes, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i) bytes += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

}  // namespace

// Opaque colour with red 1, green 0.5 and blue 0 gives 0xFFFF7F00.
std::uint32_t pack_argb(const qor_core::Rgba& color) noexcept {
  return channel(color.alpha) << 24 | channel(color.red) << 16 | channel(color.green) << 8 |
         channel(color.blue);
}

EncodedCanvas encode_canvas(std::span<const qor_core::CanvasItem> items) {
  Encoder encoder(items.size());
  for (const qor_core::CanvasItem& item : items) encoder.item(item);
  return std::move(encoder).finish();
}

double shape_content_hash(const qor_core::CanvasShape& s) {
  std::string bytes;
  if (const auto* polyline = std::get_if<shape::Polyline>(&s)) {
    // A leading tag, 11 or 15, keeps polylines and paths apart. It is the same for fill, stroke
    // and clip, so equal geometry has equal identity in all three.
    feed(bytes, 11.0);
    for (const qor_core::CanvasPoint& p : polyline->points) {
      feed(bytes, p.x);
      feed(bytes, p.y);
    }
  } else if (const auto* path = std::get_if<shape::Path>(&s)) {
    feed(bytes, 15.0);
    feed(bytes, path->even_odd ? 1.0 : 0.0);
    for (const qor_core::PathCommand& command : path->commands) {
      // The alternative's index separates a MoveTo from a LineTo with equal coordinates, and fixes
      // how many numbers follow. Reordering the variant's alternatives would change the hashes.
      feed(bytes, static_cast<double>(command.index()));
      std::visit(Overload{[&](const qor_core::MoveTo& c) {
                            feed(bytes, c.x);
                            feed(bytes, c.y);
                          },
                          [&](const qor_core::LineTo& c) {
                            feed(bytes, c.x);
                            feed(bytes, c.y);
                          },
                          [&](const qor_core::QuadTo& c) {
                            for (double v : {c.cx, c.cy, c.x, c.y}) feed(bytes, v);
                          },
                          [&](const qor_core::CubicTo& c) {
                            for (double v : {c.c1x, c.c1y, c.c2x, c.c2y, c.x, c.y}) feed(bytes, v);
                          },
                          [](const qor_core::ClosePath&) {}},
                 command);
    }
  } else {
    return 0.0;
  }
  // Keeps the low 53 bits, because a double holds every whole number of that size exactly.
  const std::uint64_t low = qor::fnv1a64(bytes) & ((std::uint64_t{1} << 53) - 1);
  // 0 is reserved for shapes without a content hash, so a hash that comes out as 0 is moved to 1.
  return static_cast<double>(low == 0 ? 1 : low);
}

TextPlacement unpack_style_byte(double value) noexcept {
  const double rounded = std::round(value);
  // Clamps to the packed range, whose top is 2 * 4 + 3 = 11, so both parts stay valid for any
  // input. 5.6 rounds to 6 and gives align 1, baseline 2; NaN gives 0 for both.
  const auto packed =
      std::isnan(rounded) ? 0 : qor::sat_cast<int>(std::fmin(std::fmax(rounded, 0.0), 11.0));
  return TextPlacement{static_cast<std::uint8_t>(packed / 4),
                       static_cast<std::uint8_t>(packed % 4)};
}

}  // namespace qor_toolkit_gtk
