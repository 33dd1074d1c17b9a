#pragma once

// What drawing an SVG document from outside costs, read from its markup before the renderer sees
// it. The renderer draws every layer (group opacity, a mask, a clip path, a pattern tile) and
// every result of a filter into a surface as large as the whole drawing, and keeps them until
// the element that opened them is drawn; a chain of 24 blurs over a large drawing thus holds 24
// copies of it. The scan counts the most such surfaces one path through the document (its
// <use>, href and url(#…) references followed) can hold at once, and the drawing is made small
// enough for them to fit the decoder's memory. Images embedded as data are counted by their
// pixels. References to entities and characters are read as what they stand for, as the
// renderer's parser replaces them (`svg_entities.hpp`), so a filter or a reference hidden in an
// entity costs what it does written out. Documents that would draw more elements than the limit,
// or layers beyond it, are refused with the reason. The walk stops as soon as a limit is passed: what it holds grows with
// the elements and references read, never past the limits.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "qor/expected.hpp"

namespace qor_toolkit_gtk {

// More surfaces than this on one path is no ordinary drawing.
inline constexpr std::uint32_t kMaxSvgLayers = 64;
// Elements drawn, each copy a <use> or a reference makes counted.
inline constexpr std::uint64_t kMaxSvgDrawnElements = 1'000'000;
// Elements and references read, drawn or not. A reference that resolves draws at least the
// element it names, so a document within the drawn limit needs no more of either.
inline constexpr std::uint64_t kMaxSvgElements = kMaxSvgDrawnElements;
inline constexpr std::uint64_t kMaxSvgReferences = kMaxSvgDrawnElements;
// What the drawing's surfaces and the embedded images may take together: 2^24 pixels of 4 bytes.
inline constexpr std::uint64_t kSvgSurfacePixels = std::uint64_t{1} << 24;
// The CPU time the scan may take on its thread, what a decoder may take of it for the drawing.
// The scan reads each byte a bounded number of times (a document at the byte cap in well under
// a second) and keeps its ids under a per-process key, so only a machine far slower than any
// desktop reaches it. The time is read inside long elements and while references resolve too.
inline constexpr std::chrono::seconds kMaxSvgScanCpu{4};

struct SvgCost {
  // The most layers and filter results alive at once on one path, the drawing itself not counted.
  std::uint32_t layers = 0;
  std::uint64_t drawn_elements = 0;
  // Pixels of the raster images embedded as data: the renderer decodes each and keeps it.
  std::uint64_t image_pixels = 0;
  // The size in pixels the root declares (`svg_declared_size`), 0 x 0 when the scan cannot tell:
  // none declared that reads, or a stylesheet, a style attribute or an entity that may change it.
  std::uint32_t declared_width = 0;
  std::uint32_t declared_height = 0;
  // Whether the declared size is in physical units: at another resolution only its shape holds.
  bool declared_follows_resolution = false;
  friend bool operator==(const SvgCost&, const SvgCost&) = default;
};

// The cost of drawing the SVG markup, or why it is refused: more layers or drawn elements than
// the limits, entities that hold markup or stand for too much text, an element with two ids, embedded images that do not fit, an embedded image the
// image caps refuse, or a scan past its CPU time. Linear in the length read, which ends at the
// first limit passed; any thread but the main one for bytes from outside. Once `cancelled` (when
// given) is set, from any thread, the scan ends within a few thousand steps with
// kSvgScanCancelled.
qor::Expected<SvgCost> svg_cost(std::span<const std::uint8_t> bytes,
                                const std::atomic<bool>* cancelled = nullptr);

// The refusal of a cancelled scan.
inline constexpr std::string_view kSvgScanCancelled = "its scan was cancelled";

// The most pixels the drawing of a document of this cost may have (at least 1): its surfaces
// (the drawing, one per layer, and the copy the decoder makes of it) and its images within
// kSvgSurfacePixels, never more than an image without layers may have.
std::uint64_t svg_drawing_pixels(const SvgCost& cost) noexcept;

}  // namespace qor_toolkit_gtk
