#pragma once

// What the fuzz targets that draw SVG share.
//
// How large they draw the image bytes they are given, so that an input takes milliseconds. The
// SVG renderer's work grows with the pixels of every surface it fills (the drawing, each layer
// and each filter result: a chain of 24 blurs fills 25 of them) and with the elements it draws.
// The decoder's caps bound what that holds in memory, not how long it takes, and leave a drawing
// seconds of work; here the surfaces share kFuzzSurfacePixels, and a document that draws more
// elements or embeds more image pixels than a fuzzer affords is parsed, not drawn.
//
// And the leak checks: what the renderer's libraries keep for the process, or never free, is not
// ours to report; and the first check that meets it starts the symbolizer, which takes hundreds
// of milliseconds of the input that met it unless started before the first input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include <sanitizer/common_interface_defs.h>

#include "images/image_codecs.hpp"
#include "images/svg_cost.hpp"

namespace qor_fuzz {

// 256 x 256: enough for every path of the loaders, small enough to decode and encode at once.
inline constexpr std::uint64_t kFuzzImagePixels = std::uint64_t{1} << 16;
// What the surfaces of one drawing share, 64 x 64 pixels: the renderer takes the same paths at any
// size.
inline constexpr std::uint64_t kFuzzSurfacePixels = std::uint64_t{1} << 12;
inline constexpr std::uint64_t kFuzzDrawnElements = 10'000;

// The most pixels a fuzz target decodes these bytes at: kFuzzImagePixels for bytes other than
// SVG markup, the drawing's share of kFuzzSurfacePixels for a document, none for a document that
// is parsed but not drawn (the decoders refuse those the scan refuses anyway).
inline std::optional<std::uint64_t> fuzz_drawing_pixels(std::span<const std::uint8_t> bytes) {
  if (!qor_toolkit_gtk::is_svg_markup(bytes)) return kFuzzImagePixels;
  const qor::Expected<qor_toolkit_gtk::SvgCost> cost = qor_toolkit_gtk::svg_cost(bytes);
  if (!cost.ok() || cost.value().drawn_elements > kFuzzDrawnElements ||
      cost.value().image_pixels > kFuzzSurfacePixels) {
    return std::nullopt;
  }
  // The drawing, its layers and the copy made of it.
  const std::uint64_t surfaces = std::uint64_t{cost.value().layers} + 2;
  return std::max<std::uint64_t>(1, kFuzzSurfacePixels / surfaces);
}

// The longest side a drawing of at most `pixels` may be asked for, at most `side`.
inline std::int32_t fuzz_drawing_side(std::uint64_t pixels, std::int32_t side) {
  const auto fitting = static_cast<std::int32_t>(std::sqrt(static_cast<double>(pixels)));
  return std::clamp(fitting, 1, side);
}

// For __lsan_default_suppressions. Text reaches fontconfig through Pango, whose caches live for
// the process. An entity a document declares is parsed by libxml2 for the SVG library, which
// never frees its value (none of our code reads XML).
inline constexpr const char* kSvgRendererLeaks =
    "leak:libfontconfig.so\n"
    "leak:xmlParseEntityValue\n";

// Starts the symbolizer that leak reports and their suppressions use; for LLVMFuzzerInitialize.
inline void start_symbolizer() {
  char frame[256];
  __sanitizer_symbolize_pc(__builtin_return_address(0), "%F", frame, sizeof frame);
}

}  // namespace qor_fuzz
