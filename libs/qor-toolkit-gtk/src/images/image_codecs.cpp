// Decoding bytes into textures and encoding textures and pixbufs back into bytes.
#include "images/image_codecs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "images/gif_frames.hpp"
#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using Format = qor_core::ImageFormat;

// Null marks a format that is not encoded here. save_pixbuf passes the answer straight to
// gdk-pixbuf, so its callers let only these four formats through.
const char* pixbuf_type(Format format) {
  switch (format) {
    case Format::Png:
      return "png";
    case Format::Jpeg:
      return "jpeg";
    case Format::Bmp:
      return "bmp";
    case Format::Tiff:
      return "tiff";
    default:
      return nullptr;
  }
}

// The copy lets the result outlive the GBytes, which callers pass as a temporary that is released
// when the call ends.
qor_core::Bytes copy_bytes(const qor_core::GOwned<GBytes>& bytes) {
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes.get(), &size));
  return qor_core::Bytes(data, data + size);
}

// In an EncodeOutcome the string alternative is the failure, so every refusal below goes through
// this one text.
EncodeOutcome not_encodable() { return std::string(qor_core::kEncodeNotEncodable); }

EncodeOutcome save_pixbuf(GdkPixbuf* pixbuf, Format format, std::optional<double> quality) {
  // Declared out here because values[0] points into this string until the save call has returned.
  std::string quality_text;
  char* keys[] = {nullptr, nullptr};
  char* values[] = {nullptr, nullptr};
  // A NaN quality counts as none given: clamping would let it through, and converting it to int is
  // undefined. Without the option the JPEG encoder uses its own default.
  if (format == Format::Jpeg && quality && !std::isnan(*quality)) {
    quality_text = jpeg_quality_text(*quality);
    keys[0] = const_cast<char*>("quality");
    values[0] = quality_text.data();
  }
  qor_core::GOwned<gchar> buffer;
  gsize size = 0;
  qor_core::GOwned<GError> error;
  if (!gdk_pixbuf_save_to_bufferv(pixbuf, qor_core::out_param(buffer), &size, pixbuf_type(format),
                                  keys, values, qor_core::out_param(error))) {
    return not_encodable();
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(buffer.get());
  return qor_core::Bytes(data, data + size);
}

// The factor that fits (width, height) into the largest size, at most 1; a NaN quotient counts
// as no limit.
double fit_factor(double width, double height, const qor_core::ImageEncodeRequest::MaxSize& max) {
  // Starting from 1 means an image is never enlarged. For 4000 x 3000 into 1000 x 1000 the
  // quotients are 0.25 and 0.33, so the factor is 0.25 and the result 1000 x 750.
  double factor = 1.0;
  if (!(width > 0 && height > 0)) return factor;
  for (double quotient : {max.width / width, max.height / height}) {
    if (!std::isnan(quotient)) factor = std::min(factor, quotient);
  }
  return factor;
}

int scaled_side(double side, double factor) {
  const double rounded = std::round(side * factor);
  // Written as a negation so that NaN lands here along with zero and negative values. A side of 3
  // at factor 0.1 rounds to 0 and becomes 1, since a pixbuf needs at least one pixel each way.
  if (!(rounded >= 1)) return 1;
  return static_cast<int>(std::min(rounded, double{std::numeric_limits<int>::max()}));
}

// Decodes with gdk-pixbuf, whose loaders read every format GDK's texture loading reads here
// (GDK hands all but PNG, JPEG and TIFF to gdk-pixbuf itself, and its own PNG loader leaks on
// some corrupt files). A loader that reports a size above the caps is stopped before it
// allocates the pixels; so is one whose image disagrees with the header. A GIF is handed its
// first image and the trailer, so its other frames cost nothing.
GRef<GdkPixbuf> decode_pixbuf(std::span<const std::uint8_t> bytes, const DecodeBound& bound,
                              std::uint64_t max_pixels) {
  const ImageFormat format = bound.format;
  const bool svg = bound.svg;
  const std::uint64_t svg_pixels = svg ? std::min(bound.most_pixels, max_pixels) : 0;
  qor_core::GOwned<GError> error;
  const auto held = GRef<GdkPixbufLoader>::adopt(
      svg ? gdk_pixbuf_loader_new_with_type("svg", qor_core::out_param(error))
          : gdk_pixbuf_loader_new());
  if (!held) return nullptr;
  GdkPixbufLoader* loader = held.get();
  std::span<const std::uint8_t> read = bytes;
  if (format == ImageFormat::Gif) {
    const std::optional<GifFirstFrame> first = gif_first_frame(bytes);
    if (!first) return nullptr;
    read = bytes.first(first->end);
  }
  qor_core::connect(
      loader, "size-prepared",
      [size = bytes.size(), format, svg, svg_pixels, max_pixels](GdkPixbufLoader* l, int w,
                                                                  int h) {
        // An SVG has no fixed pixels, so one that is too large is drawn smaller instead of being
        // refused.
        if (svg) {
          const auto [width, height] = svg_drawing_size(w, h, svg_pixels);
          if (width != w || height != h) gdk_pixbuf_loader_set_size(l, width, height);
          return;
        }
        // The sides are tested for being positive first, since the casts to unsigned would turn a
        // negative side into a huge one. The caps are worked out from the full input length, even
        // when only the first part of a GIF is fed in.
        if (w < 1 || h < 1 ||
            !within_image_caps(size, format,
                               {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}) ||
            std::uint64_t(w) * std::uint64_t(h) > max_pixels) {
          gdk_pixbuf_loader_set_size(l, 0, 0);
        }
      });
  // The rows the loader filled: a cut-off file leaves some of them out.
  struct Rows {
    // These starting values describe no rows at all: if the loader never reports an area, top
    // stays above 0 and the check after decoding refuses the image.
    int top = std::numeric_limits<int>::max();
    int bottom = 0;
  };
  auto rows = std::make_shared<Rows>();
  qor_core::connect(loader, "area-updated", [rows](GdkPixbufLoader*, int, int y, int, int h) {
    rows->top = std::min(rows->top, y);
    rows->bottom = std::max(rows->bottom, y + h);
  });
  bool written =
      gdk_pixbuf_loader_write(loader, read.data(), read.size(), qor_core::out_param(error));
  if (written && format == ImageFormat::Gif) {
    // The bytes fed so far end with the first image, so the trailer is added to make them a
    // complete GIF.
    written = gdk_pixbuf_loader_write(loader, &kGifTrailer, 1, qor_core::out_param(error));
  }
  // Close runs even after a failed write, because a loader must be closed before its last
  // reference goes. It also finishes the decoding, so its own failure counts too.
  const bool closed = gdk_pixbuf_loader_close(loader, qor_core::out_param(error));
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf == nullptr) return nullptr;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  // With a height of 100 and rows filled only down to 60, the file was cut off and the image is
  // refused instead of being shown partly empty.
  if (!svg && (rows->top > 0 || rows->bottom < height)) return nullptr;
  // The caps are applied again to the pixbuf actually made, whose size may differ from the one
  // announced earlier.
  if (width < 1 || height < 1 ||
      !within_image_caps(bytes.size(), format,
                         {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})) {
    return nullptr;
  }
  // The loader owns the pixbuf it returns, so a reference of our own keeps it alive once the
  // loader is released.
  return GRef<GdkPixbuf>::retain(pixbuf);
}

}  // namespace

std::pair<int, int> svg_drawing_size(int width, int height, std::uint64_t pixels) {
  const double w = std::max(width, 1);
  const double h = std::max(height, 1);
  // The square root turns a pixel ratio into a ratio per side: 4000 x 2000 with 2,000,000 pixels
  // allowed gives sqrt(0.25) = 0.5, hence 2000 x 1000. The casts below round down, so rounding
  // does not push the drawing over the limit.
  const double factor = std::min({1.0, kMaxImageSide / w, kMaxImageSide / h,
                                  std::sqrt(static_cast<double>(pixels) / (w * h))});
  return {std::max(1, static_cast<int>(w * factor)), std::max(1, static_cast<int>(h * factor))};
}

std::string jpeg_quality_text(double quality) {
  // 0.5 gives "50" and 1.7 gives "100". NaN passes through the clamp, so callers must keep it out.
  return std::to_string(static_cast<int>(std::round(std::clamp(quality, 0.0, 1.0) * 100.0)));
}

qor_core::GRef<GdkPixbuf> decode_pixbuf_bytes(std::span<const std::uint8_t> bytes,
                                              const DecodeBound& bound) {
  return decode_pixbuf(bytes, bound, kMaxImagePixels);
}

DecodedImage decoded_from_pixbuf(qor_core::GRef<GdkPixbuf> pixbuf, ImageFormat format) {
  GdkPixbuf* decoded = pixbuf.get();
  DecodedImage image;
  // The texture shares the pixbuf's pixels.
  image.texture = GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(decoded));
  image.info.width = gdk_pixbuf_get_width(decoded);
  image.info.height = gdk_pixbuf_get_height(decoded);
  image.info.scale = 1.0;
  // The cast carries the number over unchanged, so both format enumerations must give the same
  // values to the same formats.
  image.info.format = static_cast<Format>(format);
  image.info.has_alpha = gdk_pixbuf_get_has_alpha(decoded) != FALSE;
  image.pixbuf = std::move(pixbuf);
  return image;
}

std::optional<DecodedImage> drawn_from_pixbuf(qor_core::GRef<GdkPixbuf> pixbuf,
                                              ImageFormat format) {
  DecodedImage image = decoded_from_pixbuf(std::move(pixbuf), format);
  const auto width = static_cast<std::size_t>(image.info.width);
  const auto height = static_cast<std::size_t>(image.info.height);
  const std::size_t stride = width * 4;
  // g_try_malloc answers null where g_malloc would abort the process. It also answers null for a
  // size of 0, hence the minimum of 1, which keeps null meaning failure.
  auto* pixels = static_cast<guchar*>(g_try_malloc(std::max<std::size_t>(stride * height, 1)));
  if (pixels == nullptr) return std::nullopt;
  // GDK's own conversion, into the format a download gives: what the renderers use.
  gdk_texture_download(image.texture.get(), pixels, stride);
  // The GBytes takes over the buffer and frees it. The new texture holds its own reference, so
  // this one may end with the function.
  const qor_core::GOwned<GBytes> bytes(g_bytes_new_take(pixels, stride * height));
  image.texture = GRef<GdkTexture>::adopt(
      gdk_memory_texture_new(image.info.width, image.info.height, GDK_MEMORY_DEFAULT,
                             bytes.get(), stride));
  // Without its pixbuf the image can still be encoded as PNG or TIFF at full size, but not as JPEG
  // or BMP, nor with a size limit.
  image.pixbuf = {};
  image.ready_to_draw = true;
  return image;
}

std::optional<DecodedImage> decode_image_bytes(std::span<const std::uint8_t> bytes,
                                               std::uint64_t max_pixels) {
  const qor::Expected<DecodeBound> bound = decode_bound(bytes);
  if (!bound.ok()) return std::nullopt;
  GRef<GdkPixbuf> held = decode_pixbuf(bytes, bound.value(), max_pixels);
  if (!held) return std::nullopt;
  return decoded_from_pixbuf(std::move(held), bound.value().format);
}

EncodeOutcome encode_decoded_image(const DecodedImage& image,
                                   const qor_core::ImageEncodeRequest& request) {
  const Format format = request.format;
  GdkPixbuf* pixbuf = image.pixbuf.get();
  // Without a size limit, PNG and TIFF are written from the texture and need no pixbuf. JPEG and
  // BMP, and every request with a limit, go through gdk-pixbuf.
  if (!request.max_size) {
    GdkTexture* texture = image.texture.get();
    switch (format) {
      case Format::Png:
        return copy_bytes(qor_core::GOwned<GBytes>(gdk_texture_save_to_png_bytes(texture)));
      case Format::Tiff:
        return copy_bytes(qor_core::GOwned<GBytes>(gdk_texture_save_to_tiff_bytes(texture)));
      case Format::Jpeg:
      case Format::Bmp:
        if (pixbuf == nullptr) return not_encodable();
        return save_pixbuf(pixbuf, format, request.quality);
      default:
        return not_encodable();
    }
  }
  // The format is checked before scaling, so no work is spent on an image that cannot be saved.
  if (pixbuf_type(format) == nullptr || pixbuf == nullptr) return not_encodable();
  const double factor = fit_factor(image.info.width, image.info.height, *request.max_size);
  if (factor < 1.0) {
    const auto scaled = GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_scale_simple(pixbuf, scaled_side(image.info.width, factor),
                                scaled_side(image.info.height, factor), GDK_INTERP_BILINEAR));
    if (!scaled) return not_encodable();
    return save_pixbuf(scaled.get(), format, request.quality);
  }
  // The image already fits, so it is saved at its own size without resampling.
  return save_pixbuf(pixbuf, format, request.quality);
}

}  // namespace qor_toolkit_gtk
