// Decoding bytes into textures and encoding textures and pixbufs back into bytes.
#include "images/image_codecs.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using Format = qor_core::ImageFormat;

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

qor_core::Bytes copy_bytes(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size));
  qor_core::Bytes out(data, data + size);
  g_bytes_unref(bytes);
  return out;
}

EncodeOutcome not_encodable() { return std::string(qor_core::kEncodeNotEncodable); }

EncodeOutcome save_pixbuf(GdkPixbuf* pixbuf, Format format, std::optional<double> quality) {
  std::string quality_text;
  char* keys[] = {nullptr, nullptr};
  char* values[] = {nullptr, nullptr};
  if (format == Format::Jpeg && quality && !std::isnan(*quality)) {
    quality_text = jpeg_quality_text(*quality);
    keys[0] = const_cast<char*>("quality");
    values[0] = quality_text.data();
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  if (!gdk_pixbuf_save_to_bufferv(pixbuf, &buffer, &size, pixbuf_type(format), keys, values,
                                  &error)) {
    g_clear_error(&error);
    g_free(buffer);
    return not_encodable();
  }
  const auto* data = reinterpret_cast<const std::uint8_t*>(buffer);
  qor_core::Bytes out(data, data + size);
  g_free(buffer);
  return out;
}

// The factor that fits (width, height) into the largest size, at most 1; a NaN quotient counts
// as no limit.
double fit_factor(double width, double height, const qor_core::ImageEncodeRequest::MaxSize& max) {
  double factor = 1.0;
  if (!(width > 0 && height > 0)) return factor;
  for (double quotient : {max.width / width, max.height / height}) {
    if (!std::isnan(quotient)) factor = std::min(factor, quotient);
  }
  return factor;
}

int scaled_side(double side, double factor) {
  const double rounded = std::round(side * factor);
  if (!(rounded >= 1)) return 1;
  return static_cast<int>(std::min(rounded, double{std::numeric_limits<int>::max()}));
}

// Decodes with gdk-pixbuf, whose loaders read every format GDK's texture loading reads here
// (GDK hands all but PNG, JPEG and TIFF to gdk-pixbuf itself, and its own PNG loader leaks on
// some corrupt files). A loader that reports a size above the caps is stopped before it
// allocates the pixels; so is one whose image disagrees with the header.
GdkPixbuf* decode_pixbuf(std::span<const std::uint8_t> bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  const GRef held = GRef::adopt(G_OBJECT(loader));
  qor_core::connect(
      loader, "size-prepared", [size = bytes.size()](GdkPixbufLoader* l, int w, int h) {
        if (w < 1 || h < 1 ||
            !within_image_caps(size,
                               {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)})) {
          gdk_pixbuf_loader_set_size(l, 0, 0);
        }
      });
  // The rows the loader filled: a cut-off file leaves some of them out.
  struct Rows {
    int top = std::numeric_limits<int>::max();
    int bottom = 0;
  };
  auto rows = std::make_shared<Rows>();
  qor_core::connect(loader, "area-updated", [rows](GdkPixbufLoader*, int, int y, int, int h) {
    rows->top = std::min(rows->top, y);
    rows->bottom = std::max(rows->bottom, y + h);
  });
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  g_clear_error(&error);
  const bool closed = gdk_pixbuf_loader_close(loader, &error);
  g_clear_error(&error);
  if (!written || !closed) return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf == nullptr) return nullptr;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (rows->top > 0 || rows->bottom < height) return nullptr;
  if (width < 1 || height < 1 ||
      !within_image_caps(bytes.size(),
                         {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)})) {
    return nullptr;
  }
  return GDK_PIXBUF(g_object_ref(pixbuf));
}

}  // namespace

std::string jpeg_quality_text(double quality) {
  return std::to_string(static_cast<int>(std::round(std::clamp(quality, 0.0, 1.0) * 100.0)));
}

std::optional<DecodedImage> decode_image_bytes(std::span<const std::uint8_t> bytes) {
  const std::optional<ImageSize> declared = declared_image_size(bytes);
  if (!declared || !within_image_caps(bytes.size(), *declared)) return std::nullopt;
  GdkPixbuf* decoded = decode_pixbuf(bytes);
  if (decoded == nullptr) return std::nullopt;
  DecodedImage image;
  image.pixbuf = GRef::adopt(G_OBJECT(decoded));
  // The texture shares the pixbuf's pixels.
  image.texture = GRef::adopt(G_OBJECT(gdk_texture_new_for_pixbuf(decoded)));
  image.info.width = gdk_pixbuf_get_width(decoded);
  image.info.height = gdk_pixbuf_get_height(decoded);
  image.info.scale = 1.0;
  image.info.format = static_cast<Format>(sniff_image_format(bytes));
  image.info.has_alpha = gdk_pixbuf_get_has_alpha(decoded) != FALSE;
  return image;
}

EncodeOutcome encode_decoded_image(const DecodedImage& image,
                                   const qor_core::ImageEncodeRequest& request) {
  const Format format = request.format;
  GdkPixbuf* pixbuf = image.pixbuf ? GDK_PIXBUF(image.pixbuf.get()) : nullptr;
  if (!request.max_size) {
    GdkTexture* texture = GDK_TEXTURE(image.texture.get());
    switch (format) {
      case Format::Png:
        return copy_bytes(gdk_texture_save_to_png_bytes(texture));
      case Format::Tiff:
        return copy_bytes(gdk_texture_save_to_tiff_bytes(texture));
      case Format::Jpeg:
      case Format::Bmp:
        if (pixbuf == nullptr) return not_encodable();
        return save_pixbuf(pixbuf, format, request.quality);
      default:
        return not_encodable();
    }
  }
  if (pixbuf_type(format) == nullptr || pixbuf == nullptr) return not_encodable();
  const double factor = fit_factor(image.info.width, image.info.height, *request.max_size);
  if (factor < 1.0) {
    GdkPixbuf* scaled =
        gdk_pixbuf_scale_simple(pixbuf, scaled_side(image.info.width, factor),
                                scaled_side(image.info.height, factor), GDK_INTERP_BILINEAR);
    if (scaled == nullptr) return not_encodable();
    const GRef held = GRef::adopt(G_OBJECT(scaled));
    return save_pixbuf(scaled, format, request.quality);
  }
  return save_pixbuf(pixbuf, format, request.quality);
}

}  // namespace qor_toolkit_gtk
