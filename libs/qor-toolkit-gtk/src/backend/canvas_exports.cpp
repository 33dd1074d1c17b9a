// Canvas images and PDF documents, both drawn by the canvas interpreter, and the backend
// operations that answer them with image events to the window root.
#include "backend/canvas_exports.hpp"

#include <cairo-pdf.h>
#include <fmt/format.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "backend/gtk_owned.hpp"
#include "images/background_decode.hpp"
#include "images/image_codecs.hpp"
#include "images/image_records.hpp"
#include "input/cross_thread_tasks.hpp"
#include "qor/expected.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "shell/capture_scale.hpp"
#include "vector/canvas_drawing.hpp"
#include "vector/canvas_encoding.hpp"

namespace qor_toolkit_gtk {
namespace {

// The node id with all 64 bits set. Both operations send their answers to it, so the request
// number is what tells one answer from another.
constexpr std::uint64_t kExportsRootNode = ~std::uint64_t{0};

using EntryResult = qor::Expected<ImageEntry>;
using PdfResult = qor::Expected<qor_core::Bytes>;

std::string cairo_text(cairo_status_t status) { return cairo_status_to_string(status); }

// The bytes cairo writes, in order.
struct PdfStream {
  qor_core::Bytes bytes;
};

// Cairo calls this whenever it has output ready, up to and including the finish of the surface, so
// the PdfStream must outlive the surface. The insert may throw, and an exception must not pass
// through cairo's C frames, hence the guard.
cairo_status_t append_to_stream(void* closure, const unsigned char* data,
                                unsigned int length) noexcept {
  return qor::ffi_guard(CAIRO_STATUS_WRITE_ERROR, [&] {
    auto* stream = static_cast<PdfStream*>(closure);
    stream->bytes.insert(stream->bytes.end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
  });
}

// Ends the surface whose pixels a texture held.
void release_surface(gpointer surface) noexcept {
  qor::ffi_guard([&] { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); });
}

// Cairo takes the metadata as C strings, which end at the first NUL: "a\0b" would be stored as
// "a". An absent text holds none.
bool holds_nul(const std::optional<std::string>& text) {
  return text && text->find('\0') != std::string::npos;
}

// Draws one page; a failure text when cairo failed.
std::optional<std::string> draw_page(cairo_surface_t* surface, const qor_core::PdfPage& page) {
  // The size applies to the current page and has to be set before anything is drawn on it; this is
  // how pages of different sizes share one document.
  cairo_pdf_surface_set_size(surface, page.width, page.height);
  if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS)
    return cairo_text(status);
  const qor_core::GOwned<cairo_t> cr(cairo_create(surface));
  if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS)
    return cairo_text(status);
  draw_canvas(cr.get(), encode_canvas(page.items));
  // Emits the page and leaves a blank one for the next call. Errors are sticky in cairo, so the
  // one check after it also covers the drawing above.
  cairo_show_page(cr.get());
  if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS)
    return cairo_text(status);
  return std::nullopt;
}

}  // namespace

// Does everything that can be refused cheaply, in order: the size limits first, then the encoding.
// The result holds all that render_prepared_canvas needs, so the drawing can happen on another
// thread without going back to the request.
qor::Expected<CanvasRender> prepare_canvas_render(const qor_core::CanvasImageRequest& request) {
  using Prepared = qor::Expected<CanvasRender>;
  const PixelSize size = scaled_pixel_size(request.width, request.height, request.scale);
  constexpr auto kI32Max = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  // This bound is what makes the casts to int at the end lossless.
  if (size.width > kI32Max || size.height > kI32Max) {
    return Prepared::failure("number too large to fit in target type");
  }
  if (size.width > kMaxCanvasImageSide || size.height > kMaxCanvasImageSide) {
    return Prepared::failure(cairo_text(CAIRO_STATUS_INVALID_SIZE));
  }
  if (size.width == 0 || size.height == 0) {
    return Prepared::failure("gtk: a canvas image needs at least one pixel each way");
  }
  // As many pixels as a decoded image may have (256 MiB of them), refused before allocating.
  if (std::uint64_t{size.width} * size.height > kMaxImagePixels) {
    return Prepared::failure(
        fmt::format("gtk: a canvas image of {} x {} pixels is more than the {} pixels an image "
                    "may have",
                    size.width, size.height, kMaxImagePixels));
  }
  EncodedCanvas canvas = encode_canvas(request.items);
  // The pictures the canvas draws are gathered here, on the calling thread, and travel with the
  // encoded records.
  CanvasImages images = canvas_images(canvas);
  return CanvasRender{static_cast<int>(size.width), static_cast<int>(size.height), request.scale,
                      std::move(canvas), std::move(images)};
}

// Works from the prepared render alone and registers nothing; the caller decides where the entry
// goes.
EntryResult render_prepared_canvas(const CanvasRender& render) {
  const int width = render.width;
  const int height = render.height;
  const qor_core::GOwned<cairo_surface_t> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  if (const cairo_status_t status = cairo_surface_status(surface.get());
      status != CAIRO_STATUS_SUCCESS) {
    return EntryResult::failure(cairo_text(status));
  }
  {
    // The inner scope destroys the context before the surface's pixels are read.
    const qor_core::GOwned<cairo_t> cr(cairo_create(surface.get()));
    if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
      return EntryResult::failure(cairo_text(status));
    }
    // Maps drawing units to pixels: at scale 2 the point (10, 5) lands on pixel (20, 10).
    cairo_scale(cr.get(), render.scale, render.scale);
    draw_canvas(cr.get(), render.canvas, render.images);
    if (const cairo_status_t status = cairo_status(cr.get()); status != CAIRO_STATUS_SUCCESS) {
      return EntryResult::failure(cairo_text(status));
    }
  }
  // Cairo may hold back drawing; the flush completes it before the memory is read directly.
  cairo_surface_flush(surface.get());
  const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
  if (pixels == nullptr) {
    return EntryResult::failure(cairo_text(cairo_surface_status(surface.get())));
  }
  // The row length is cairo's to choose, so it is asked for and used both for the byte count and
  // for the texture.
  const int stride = cairo_image_surface_get_stride(surface.get());
  // The texture reads the surface's own pixels, which live as long as it does; its pixbuf is
  // made only when drawing or encoding asks for one.
  cairo_surface_t* pixels_owner = cairo_surface_reference(surface.get());
  // The extra reference belongs to these bytes and is dropped by release_surface once their last
  // user is gone; the local owner drops only its own at return.
  const qor_core::GOwned<GBytes> shared(
      g_bytes_new_with_free_func(pixels, static_cast<gsize>(stride) * static_cast<gsize>(height),
                                 &release_surface, pixels_owner));
  ImageEntry entry;
  // Cairo's ARGB32 is a premultiplied 32-bit word in native byte order, which on a little-endian
  // machine lies in memory as B, G, R, A.
  entry.texture = qor_core::GRef<GdkTexture>::adopt(gdk_memory_texture_new(
      width, height, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, shared.get(), static_cast<gsize>(stride)));
  // The size is in pixels, with the scale beside it, not in drawing units.
  entry.info = qor_core::ImageInfo{static_cast<double>(width), static_cast<double>(height),
                                   render.scale, qor_core::ImageFormat::Unrecognised, true};
  return entry;
}

// Both steps in one go on the calling thread, for callers that can wait for the pixels.
EntryResult render_canvas_entry(const qor_core::CanvasImageRequest& request) {
  qor::Expected<CanvasRender> prepared = prepare_canvas_render(request);
  if (!prepared.ok()) return EntryResult::failure(prepared.error());
  return render_prepared_canvas(prepared.value());
}

PdfResult write_pdf(const qor_core::PdfExportRequest& request) {
  const qor_core::PdfMetadata& metadata = request.metadata;
  if (holds_nul(metadata.title) || holds_nul(metadata.author)) {
    return PdfResult::failure("PDF metadata contains a NUL character");
  }
  // Declared outside the block below, because the surface writes into it until it is destroyed, on
  // the early returns too.
  PdfStream stream;
  // Cairo wants a size at creation. The first page's serves, or 1 by 1 without pages; draw_page
  // sets the size again for each page.
  const double first_width = request.pages.empty() ? 1.0 : request.pages.front().width;
  const double first_height = request.pages.empty() ? 1.0 : request.pages.front().height;
  std::optional<std::string> failure;
  {
    const qor_core::GOwned<cairo_surface_t> surface(
        cairo_pdf_surface_create_for_stream(&append_to_stream, &stream, first_width, first_height));
    cairo_status_t status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) return PdfResult::failure(cairo_text(status));
    if (metadata.title) {
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE,
                                     metadata.title->c_str());
    }
    if (metadata.author) {
      cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR,
                                     metadata.author->c_str());
    }
    status = cairo_surface_status(surface.get());
    if (status != CAIRO_STATUS_SUCCESS) return PdfResult::failure(cairo_text(status));
    for (const qor_core::PdfPage& page : request.pages) {
      failure = draw_page(surface.get(), page);
      if (failure) break;  // the remaining pages are skipped
    }
    // Finishing writes the end of the document into the stream, so the bytes are complete, and the
    // status final, only after this call.
    cairo_surface_finish(surface.get());
    status = cairo_surface_status(surface.get());
    // A page's failure came first and is kept over whatever the finish reports.
    if (!failure && status != CAIRO_STATUS_SUCCESS) failure = cairo_text(status);
  }
  if (failure) return PdfResult::failure(std::move(*failure));
  return std::move(stream.bytes);
}

void GtkBackend::render_canvas_image(std::uint64_t request,
                                     const qor_core::CanvasImageRequest& drawing) {
  // Refusals are answered at once, before any worker is involved.
  qor::Expected<CanvasRender> prepared = prepare_canvas_render(drawing);
  if (!prepared.ok()) {
    emit_event(kExportsRootNode, qor_core::TreeEvent::CanvasRendered{request, prepared.error()});
    return;
  }
  // Drawing every pixel takes long for a large image: a worker draws, the main loop registers.
  run_on_image_worker(
      [render = std::move(prepared).value(), request, handle = drawing.handle]() mutable {
        std::optional<EntryResult> rendered;
        try {
          rendered.emplace(render_prepared_canvas(render));
        } catch (const std::exception& error) {
          rendered.emplace(EntryResult::failure(std::string("gtk: ") + error.what()));
        }
        // Lets go of the pictures as soon as the drawing is done, before the answer is posted.
        render.images.clear();
        post_from_any_thread([rendered = std::move(*rendered), request, handle]() mutable {
          if (!rendered.ok()) {
            emit_event(kExportsRootNode,
                       qor_core::TreeEvent::CanvasRendered{request, rendered.error()});
            return;
          }
          // Copied out first, since the next line moves the entry away.
          const qor_core::ImageInfo info = rendered.value().info;
          // Registered before the event goes out, so a receiver that uses the handle at once finds
          // the image.
          insert_image_entry(handle, std::move(rendered).value());
          emit_event(kExportsRootNode, qor_core::TreeEvent::CanvasRendered{request, info});
        });
      });
}

// Unlike the canvas image, the document is written on the calling thread, and the answer is
// emitted before this returns.
void GtkBackend::export_pdf(std::uint64_t request, const qor_core::PdfExportRequest& what) {
  PdfResult written = write_pdf(what);
  if (!written.ok()) {
    emit_event(kExportsRootNode, qor_core::TreeEvent::PdfExported{written.error(), request});
    return;
  }
  emit_event(kExportsRootNode,
             qor_core::TreeEvent::PdfExported{std::move(written).value(), request});
}

}  // namespace qor_toolkit_gtk
