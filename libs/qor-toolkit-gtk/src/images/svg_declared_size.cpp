// Reading an SVG root's declared size the way the renderer does.
#include "images/svg_declared_size.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace qor_toolkit_gtk {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view without_blanks(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

enum class LengthKind : std::uint8_t { Missing = 0, Pixels = 1, Percent = 2, Unreadable = 3 };

struct Length {
  LengthKind kind = LengthKind::Missing;
  // Holds a value only when the kind is Pixels; the other kinds leave it at zero.
  double pixels = 0;
  bool physical = false;
};

struct Unit {
  std::string_view name;
  double pixels;
  bool physical;
};

// Pixels of one unit, physical ones at the renderer's 90 dots an inch.
constexpr std::array<Unit, 7> kUnits{{
    {"", 1.0, false},
    {"px", 1.0, false},
    {"in", 90.0, true},
    {"cm", 90.0 / 2.54, true},
    {"mm", 90.0 / 25.4, true},
    {"pt", 90.0 / 72.0, true},
    {"pc", 90.0 / 6.0, true},
}};

// Reads the leading number, then looks up all that follows it as the unit. "2in" splits into 2 and
// "in" and gives 180 pixels marked physical, "50%" gives Percent with its number dropped, and
// "3em" matches no unit and is Unreadable. A negative length passes here; side() turns it away
// later.
Length length_of(std::string_view text) {
  text = without_blanks(text);
  if (text.empty()) return {};
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars reads "inf" and "nan" without an error, so only the finite check keeps them out.
  if (error != std::errc() || !std::isfinite(number)) return {LengthKind::Unreadable, 0};
  const std::string_view unit = text.substr(static_cast<std::size_t>(end - text.data()));
  if (unit == "%") return {LengthKind::Percent, 0};
  for (const Unit& known : kUnits) {
    if (unit == known.name) return {LengthKind::Pixels, number * known.pixels, known.physical};
  }
  return {LengthKind::Unreadable, 0};
}

// The view box's width and height, none unless it is four numbers with both sides above zero.
std::optional<std::pair<double, double>> view_box_of(std::string_view text) {
  // Any run of blanks and commas separates the numbers, and from_chars stops at the first
  // character that cannot continue one, so "10-5" reads as 10 and -5.
  std::array<double, 4> numbers{};
  std::size_t read = 0;
  while (true) {
    while (!text.empty() && (is_blank(text.front()) || text.front() == ',')) text.remove_prefix(1);
    if (text.empty()) break;
    // Text left after four numbers refuses the whole box, and must do so before the next read
    // would index past the array.
    if (read == numbers.size()) return std::nullopt;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), numbers[read]);
    if (error != std::errc() || !std::isfinite(numbers[read])) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    ++read;
  }
  if (read != numbers.size() || !(numbers[2] > 0) || !(numbers[3] > 0)) return std::nullopt;
  return std::pair{numbers[2], numbers[3]};
}

// A side rounded half up, none below one pixel or past what a side can be.
std::optional<std::uint32_t> side(double pixels) {
  const double rounded = std::floor(pixels + 0.5);
  // Written as a negation so that a NaN, which fails every ordering, would be refused too. Both
  // limits are tested before the cast, which is undefined for a double outside the target's range.
  // A side of 0.5 becomes 1, one of 0.4 becomes 0 and is refused.
  if (!(rounded >= 1) || rounded > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace

std::optional<SvgDeclaredSize> svg_declared_size(const SvgRootSize& root) {
  const Length width = length_of(root.width);
  const Length height = length_of(root.height);
  // An unreadable side ends the reading even when the view box is good; only a missing side or a
  // percentage falls back to the box.
  if (width.kind == LengthKind::Unreadable || height.kind == LengthKind::Unreadable) {
    return std::nullopt;
  }
  const bool both_given = width.kind == LengthKind::Pixels && height.kind == LengthKind::Pixels;
  if (both_given && width.physical != height.physical) return std::nullopt;
  double w = width.pixels;
  double h = height.pixels;
  if (!both_given) {
    const std::optional<std::pair<double, double>> box = view_box_of(root.view_box);
    if (!box) return std::nullopt;
    const auto [box_width, box_height] = *box;
    if (width.kind == LengthKind::Pixels) {
      // A width of 48 with the box "0 0 24 12" gives a height of 48 * 12 / 24 = 24.
      h = w * box_height / box_width;
    } else if (height.kind == LengthKind::Pixels) {
      w = h * box_width / box_height;
    } else {
      w = box_width;
      h = box_height;
    }
  }
  // Rounding comes last, so a side derived from the box is scaled from the exact other side, not
  // from a rounded one.
  const std::optional<std::uint32_t> across = side(w);
  const std::optional<std::uint32_t> down = side(h);
  if (!across || !down) return std::nullopt;
  // Two given sides agree on the flag by now, and a missing or percentage side leaves it false, so
  // the "or" takes the flag of whichever side was given.
  return SvgDeclaredSize{{*across, *down}, width.physical || height.physical};
}

}  // namespace qor_toolkit_gtk
