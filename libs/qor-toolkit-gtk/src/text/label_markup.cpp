/*
 * Turns label text and its styled runs into one Pango markup string in a single forward pass. A
 * byte offset marks how far the text has been written: the gap before each run is escaped plain,
 * the run is wrapped in its tags, and the rest follows after the last run. Text and attribute
 * values go through the same escaping, so neither can break the markup.
 */
#include "text/label_markup.hpp"

#include <fmt/format.h>

#include <cmath>

#include "conversions/color_channel_impl.hpp"
#include "qor/num.hpp"
#include "qor/utf8.hpp"

namespace qor_toolkit_gtk {
namespace {

std::string hex_color(const qor_core::Rgba& c) {
  return fmt::format("#{:02x}{:02x}{:02x}", detail::channel_byte(c.red),
                     detail::channel_byte(c.green), detail::channel_byte(c.blue));
}

// Pango units (1/1024 pt) of the run's size: never below one point.
std::int64_t size_units(const qor_core::LabelRun& run, double base_size) {
  // An explicit font size wins over the label's size, and the scale applies to either: 12 points
  // at scale 1.5 gives 18 points, or 18432 units.
  const double points = run.style.font.explicit_size().value_or(base_size) * run.style.scale;
  const double at_least_one = std::isnan(points) ? 1.0 : std::fmax(points, 1.0);
  return qor::sat_cast<std::int64_t>(std::round(at_least_one * 1024.0));
}

// Unset is ruled out first, so it is not bold whatever its numeric value.
bool is_bold(qor_core::FontWeight weight) {
  // Semibold (600) and heavier.
  return weight != qor_core::FontWeight::Unset && weight >= qor_core::FontWeight::Semibold;
}

}  // namespace

void escape_markup_text(std::string_view text, std::string& out) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

std::string build_pango_markup(std::string_view text, std::span<const qor_core::LabelRun> runs,
                               double base_size) {
  std::string out;
  out.reserve(text.size() + 32 * runs.size());
  std::size_t written = 0;
  for (const qor_core::LabelRun& run : runs) {
    // Runs must come in text order. After a run 0 to 5, a run 3 to 8 is skipped and `written`
    // stays 5, so bytes 5 to 8 come out unstyled with the following text.
    if (run.start > run.end || run.end > text.size() || run.start < written ||
        !qor::is_char_boundary(text, run.start) || !qor::is_char_boundary(text, run.end)) {
      continue;
    }
    escape_markup_text(text.substr(written, run.start - written), out);
    if (run.link) {
      out += "<a";
      append_attribute(out, "href", *run.link);
      out += '>';
    }
    // A NaN scale also counts as scaled, and size_units turns it into one point.
    const bool scaled = !(run.style.scale == 1.0);
    const bool span = run.foreground || run.background || run.style.monospace || scaled;
    if (span) {
      out += "<span";
      if (run.foreground) append_attribute(out, "foreground", hex_color(*run.foreground));
      if (run.background) append_attribute(out, "background", hex_color(*run.background));
      if (run.style.monospace) append_attribute(out, "font_family", "monospace");
      if (scaled) append_attribute(out, "size", fmt::format("{}", size_units(run, base_size)));
      out += '>';
    }
    const bool bold = is_bold(run.style.weight);
    if (bold) out += "<b>";
    if (run.style.italic) out += "<i>";
    if (run.underline) out += "<u>";
    if (run.strike) out += "<s>";
    escape_markup_text(text.substr(run.start, run.end - run.start), out);
    // Tags close in the reverse of their opening order, as markup must nest; the link stays
    // outermost.
    if (run.strike) out += "</s>";
    if (run.underline) out += "</u>";
    if (run.style.italic) out += "</i>";
    if (bold) out += "</b>";
    if (span) out += "</span>";
    if (run.link) out += "</a>";
    written = run.end;
  }
  // `written` never exceeds the text's length, so this is valid even when the last run ends the
  // text. Without runs it copies everything.
  escape_markup_text(text.substr(written), out);
  return out;
}

void append_attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  // Escaping the quotes keeps a value, such as a link target, from ending the attribute early.
  escape_markup_text(value, out);
  out += '"';
}

}  // namespace qor_toolkit_gtk
