// Canvas records and texts from an application: drawn on a 64 × 64 surface. No crash, no leak,
// bounded time, and the context handed back at the save depth it came in with.
//
// Input: one byte of record count, then per record a kind byte, a byte of flags and eight
// operands of two bytes each (a flag bit puts an extreme value in place of the operand); what
// is left is the texts, separated by newlines.

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "vector/canvas_drawing.hpp"

namespace {

constexpr int kSide = 64;
constexpr std::size_t kMaxRecords = 128;
// The largest text size the harness asks for: glyphs are rasterized whole.
constexpr double kMaxTextSize = 256;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool has(std::size_t n) const { return size_ - at_ >= n; }
  std::uint8_t byte() { return data_[at_++]; }
  std::int16_t word() {
    const auto low = static_cast<std::uint16_t>(data_[at_]);
    const auto high = static_cast<std::uint16_t>(data_[at_ + 1]);
    at_ += 2;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  std::string rest() {
    std::string text(reinterpret_cast<const char*>(data_ + at_), size_ - at_);
    at_ = size_;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

constexpr std::array<double, 8> kExtremes{std::numeric_limits<double>::quiet_NaN(),
                                          std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity(),
                                          1e300,
                                          -1e300,
                                          -0.0,
                                          4294967295.0,
                                          1e-300};

}  // namespace

// Text reaches fontconfig and cairo's font caches through Pango; both live for the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libcairo.so\n";
}

// The first text drawn starts Pango's font map, which reads the font configuration, and loads a
// font: done here, before the first input, whose time it would otherwise take.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const double text[] = {7, 4, 32, 0, 0, 12, 0, 0, 4278190080.0};
  const std::string texts[] = {"Hello"};
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  qor_toolkit_gtk::draw_canvas(cr, text, texts);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader reader(data, size);
  if (!reader.has(1)) return 0;
  const std::size_t count = reader.byte() % (kMaxRecords + 1);
  std::vector<double> records;
  for (std::size_t i = 0; i < count && reader.has(18); ++i) {
    const int kind = static_cast<int>(reader.byte() % 26) - 1;  // -1 to 24
    const std::uint8_t extremes = reader.byte();
    records.push_back(kind);
    for (int operand = 0; operand < 8; ++operand) {
      const std::int16_t word = reader.word();
      double value = word / 16.0;
      if (extremes & (1u << operand)) value = kExtremes[static_cast<std::uint16_t>(word) % 8];
      if (operand == 7) value = static_cast<std::uint16_t>(word) * 65537.0;  // a colour
      if (kind == 7 && operand == 4)
        value = std::isfinite(value) ? std::fmod(std::fabs(value), kMaxTextSize) : 12;
      records.push_back(value);
    }
  }
  std::vector<std::string> texts;
  std::string rest = reader.rest();
  std::size_t start = 0;
  while (start <= rest.size()) {
    const std::size_t end = rest.find('\n', start);
    texts.push_back(rest.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(surface);
  cairo_save(cr);
  cairo_translate(cr, 1, 1);
  qor_toolkit_gtk::draw_canvas(cr, records, texts);
  cairo_matrix_t matrix;
  cairo_get_matrix(cr, &matrix);
  // Whatever the records did, the caller's state is still on top (or cairo failed).
  if (cairo_status(cr) == CAIRO_STATUS_SUCCESS && (matrix.x0 != 1 || matrix.y0 != 1)) std::abort();
  cairo_restore(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return 0;
}
