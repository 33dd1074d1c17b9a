#pragma once
// Pictures compared by their shape: the pixels an SVG covers against the pixels a capture of a
// widget shows, for tests that check an icon is drawn and is the right one.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "qor_core/gobject.hpp"

namespace qorapp::test_support {

// The pixels a picture covers, row by row, in a square of `size`.
struct Mask {
  int size = 0;
  std::vector<bool> ink;
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < size && y < size && ink[static_cast<std::size_t>(y * size + x)];
  }
  int count() const { return static_cast<int>(std::count(ink.begin(), ink.end(), true)); }
};

// How much two masks agree: shared ink over all ink, the second moved by up to a pixel each way
// (the icon's place in its widget is rounded).
inline double overlap(const Mask& a, const Mask& b) {
  double best = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      int both = 0;
      int either = 0;
      for (int y = 0; y < a.size; ++y) {
        for (int x = 0; x < a.size; ++x) {
          const bool in_a = a.at(x, y);
          const bool in_b = b.at(x + dx, y + dy);
          both += in_a && in_b ? 1 : 0;
          either += in_a || in_b ? 1 : 0;
        }
      }
      if (either > 0) best = std::max(best, static_cast<double>(both) / either);
    }
  }
  return best;
}

inline Mask alpha_mask(GdkPixbuf* pixbuf, int size) {
  Mask mask{size, std::vector<bool>(static_cast<std::size_t>(size * size), false)};
  if (pixbuf == nullptr || !gdk_pixbuf_get_has_alpha(pixbuf)) return mask;
  const int width = std::min(size, gdk_pixbuf_get_width(pixbuf));
  const int height = std::min(size, gdk_pixbuf_get_height(pixbuf));
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const guchar* px = pixels + y * gdk_pixbuf_get_rowstride(pixbuf) + x * 4;
      mask.ink[static_cast<std::size_t>(y * size + x)] = px[3] > 127;
    }
  }
  return mask;
}

// The SVG drawn by gdk-pixbuf at `size` pixels.
inline Mask svg_mask(const std::filesystem::path& svg, int size) {
  const auto pixbuf = qor_core::GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file_at_scale(svg.c_str(), size, size, TRUE, nullptr));
  return alpha_mask(pixbuf.get(), size);
}

// What the capture shows in the square of `size` at (left, top): the pixels that stand out from
// the colour just left of it, both seen over white (the capture keeps transparency).
inline Mask drawn_mask(GdkPixbuf* capture, int left, int top, int size) {
  Mask mask{size, std::vector<bool>(static_cast<std::size_t>(size * size), false)};
  const int channels = gdk_pixbuf_get_n_channels(capture);
  const bool alpha = gdk_pixbuf_get_has_alpha(capture);
  const auto over_white = [&](int x, int y, int c) {
    const guchar* px =
        gdk_pixbuf_read_pixels(capture) + y * gdk_pixbuf_get_rowstride(capture) + x * channels;
    const int a = alpha ? px[3] : 255;
    return (px[c] * a + 255 * (255 - a)) / 255;
  };
  const int background_x = std::max(left - 1, 0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int distance = 0;
      for (int c = 0; c < 3; ++c) {
        distance += std::abs(over_white(left + x, top + y, c) - over_white(background_x, top, c));
      }
      mask.ink[static_cast<std::size_t>(y * size + x)] = distance > 90;
    }
  }
  return mask;
}

// Loom's picture sources (the program draws them from its own embedded copies).
inline std::filesystem::path images_dir() { return QOR_APP_IMAGES_DIR; }

// A captured PNG as a pixbuf; none when it does not decode.
inline qor_core::GRef<GdkPixbuf> decode_png(const std::vector<std::uint8_t>& png) {
  const auto loader = qor_core::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  if (!gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) ||
      !gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    return {};
  }
  return qor_core::GRef<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

}  // namespace qorapp::test_support
