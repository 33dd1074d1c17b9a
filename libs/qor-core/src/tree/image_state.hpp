#pragma once
// The thread's record of image work: pending image requests and the handles waiting to be
// released.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "tree/image_requests.hpp"

namespace qor_core {

struct ImageState {
  std::uint64_t decode_counter = 1;
  std::uint64_t render_counter = 1;
  std::uint8_t canvas_bitmap = 2;  // 2: not asked yet
  std::uint8_t canvas_pdf = 2;
  std::uint8_t png_decodable = 2;
  std::vector<std::uint64_t> releases;  // arrival order
  std::unordered_map<std::uint64_t, PendingImageRequest<DecodeResult>> decodes;
  std::unordered_map<std::uint64_t, PendingImageRequest<EncodeResult>> encodes;
  std::unordered_map<std::uint64_t, PendingImageRequest<RenderResult>> renders;
  std::unordered_map<std::uint64_t, PendingImageRequest<ExportResult>> exports;
};

qor::BorrowCell<ImageState>& image_state();

}  // namespace qor_core
