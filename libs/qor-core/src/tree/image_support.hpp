#pragma once
// What the installed tree's backend can do with images, asked once per thread.

namespace qor_core {

struct ImageFormatSupport {
  bool canvas_bitmap = false;
  bool canvas_pdf = false;
  bool png_decodable = false;
  friend bool operator==(const ImageFormatSupport&, const ImageFormatSupport&) = default;
};

// The stored answer; asks the installed tree the first time it is free. Without a free tree it
// answers all false and asks again next time.
ImageFormatSupport image_format_support();

}  // namespace qor_core
