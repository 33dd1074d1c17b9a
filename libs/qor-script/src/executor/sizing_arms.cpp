// Size classes: forcing the classes the layout sees, and waiting until the window reports the
// class of the size the driver gave it.
#include <fmt/format.h>

#include <array>
#include <span>
#include <string_view>

#include "executor/arms.hpp"
#include "executor/message_forms.hpp"
#include "executor/size_class_names.hpp"

namespace qor_script {
namespace {

// Classes travel as small indices into one word table: parsing turns a step's word into an index,
// width_class_of derives one from a width, and the name helpers turn an index back into text for
// failures. size_class validates both words before it touches the host, so a rejected step leaves
// the current forcing in place. resize sets no window size itself: it drops any forcing, then
// compares the class the window reports with the one the width implies. A mismatch is a retryable
// failure, so the same step can succeed later.
constexpr std::array<std::string_view, 5> kWidthWords = {"compact", "medium", "expanded", "large",
                                                         "extra-large"};
// Must keep the order of kWidthWords, because one class number indexes both tables.
constexpr std::array<std::string_view, 5> kWidthNames = {"Compact", "Medium", "Expanded", "Large",
                                                         "ExtraLarge"};
constexpr std::uint8_t kExpanded = 2;

std::optional<std::uint8_t> index_of(std::string_view text,
                                     std::span<const std::string_view> words) {
  for (std::size_t at = 0; at < words.size(); ++at) {
    if (words[at] == text) return static_cast<std::uint8_t>(at);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> parse_size_class(std::string_view text) {
  return index_of(text, kWidthWords);
}

std::optional<std::uint8_t> parse_height_class(std::string_view text) {
  // Heights use only the first three words, so "large" is 3 as a width but nullopt as a height.
  return index_of(text, std::span(kWidthWords).first(3));
}

std::uint8_t width_class_of(double width) {
  // Tested from the largest bound down, each inclusive: 840 gives 2, while 839.5 fails three tests
  // and gives 1. Negative and NaN widths fall through to 0.
  if (width >= 1600) return 4;
  if (width >= 1200) return 3;
  if (width >= 840) return 2;
  if (width >= 600) return 1;
  return 0;
}

std::string size_class_name(std::uint8_t width_class) {
  // A number past the table is printed as digits, so 7 gives "7" instead of reading out of bounds.
  if (width_class < kWidthNames.size()) return std::string(kWidthNames[width_class]);
  return fmt::format("{}", width_class);
}

std::string optional_size_classes(const std::optional<qor_core::SizeClass>& classes) {
  if (!classes) return "None";
  return fmt::format("Some(SizeClass {{ width: {}, height: {} }})", size_class_name(classes->width),
                     size_class_name(classes->height));
}

namespace arms {

Response size_class(AutomationHost& host, const step::SizeClass& force) {
  // Returns before the height is parsed, so a height given along with "auto" is ignored, even an
  // unknown one.
  if (force.width == "auto") {
    host.clear_forced_size_class();
    host.drain_effects();
    return plain_success();
  }
  const std::optional<std::uint8_t> width = parse_size_class(force.width);
  if (!width) {
    return failure_reply(
        fmt::format("size_class: unknown width {} (auto|compact|medium|expanded|large|extra-large)",
                    quote_text(force.width)),
        false);
  }
  const std::optional<std::uint8_t> height =
      force.height ? parse_height_class(*force.height) : std::optional<std::uint8_t>(kExpanded);
  if (!height) {
    return failure_reply(fmt::format("size_class: unknown height {} (compact|medium|expanded)",
                                     quote_text(*force.height)),
                         false);
  }
  // Height comes first here. Both arguments are std::uint8_t, so swapping them would still
  // compile.
  host.force_size_class(*height, *width);
  host.drain_effects();
  return plain_success();
}

Response resize(AutomationHost& host, const step::Resize& resize) {
  if (!host.transitions_settled()) return failure_reply("ui transitions still settling", true);
  host.clear_forced_size_class();
  host.drain_effects();
  if (!resize.width || !resize.height) return plain_success();
  const std::uint8_t expected = width_class_of(*resize.width);
  const std::optional<qor_core::SizeClass> current = host.window_size_classes();
  // Only the width decides; the height serves the failure text alone.
  if (current && current->width == expected) return plain_success();
  return failure_reply(
      fmt::format("resize to {}x{} wants width {}, window reports {} (a width within a few points "
                  "of a breakpoint can fall the other side of it once safe-area insets come out "
                  "\u2014 aim for mid-bucket)",
                  number_text(*resize.width), number_text(*resize.height),
                  size_class_name(expected), optional_size_classes(current)),
      true);
}

}  // namespace arms
}  // namespace qor_script
