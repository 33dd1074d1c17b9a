#pragma once
// What the tree hands the backend to turn drawing items into an image or a PDF document.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/canvas_items.hpp"

namespace qor_core {

// `Tree::render_canvas_image`: the items drawn at `scale` into an image of width × height
// layout units, registered under `handle`.
struct CanvasImageRequest {
  std::uint64_t handle = 0;
  std::vector<CanvasItem> items;
  double width = 0;
  double height = 0;
  double scale = 1.0;
};

// One page of a PDF export: its items and its size in PDF points.
struct PdfPage {
  std::vector<CanvasItem> items;
  double width = 0;
  double height = 0;
};

struct PdfMetadata {
  std::optional<std::string> title;
  std::optional<std::string> author;
};

// `Tree::export_pdf`: the pages in order, and the document's metadata.
struct PdfExportRequest {
  std::vector<PdfPage> pages;
  PdfMetadata metadata;
};

}  // namespace qor_core
