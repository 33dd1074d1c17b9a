// The SVG paintable and the SVG rasteriser.
#include "vector/svg_paintable.hpp"

#include <librsvg/rsvg.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "backend/gtk_owned.hpp"
#include "images/image_codecs.hpp"
#include "images/svg_cost.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/utf8.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kVectorTarget = "qor_toolkit_gtk::vector";
constexpr std::string_view kDrawTarget = "qor_toolkit_gtk::vector::imp";
constexpr const char* kTypeName = "QorSvgPaintable";

// The size here is the document's own times load_svg's factor. It serves both as the intrinsic
// size and as the viewport that render() stretches onto the requested box. Without a handle,
// paintable_snapshot draws nothing.
struct Document {
  qor_core::GRef<RsvgHandle> handle;
  double width = 0;
  double height = 0;
  std::optional<qor_core::Rgba> tint;
};

// The last drawing, kept as its render node: an icon is drawn again and again at one box and
// tint, and rsvg walking the document each time costs more than replaying what it drew. The node
// records vector operations, so the renderer still rasterises it at whatever scale it draws.
// One entry per paintable keeps memory bounded.
struct Drawing {
  qor_core::GOwned<GskRenderNode> node;
  double width = 0;
  double height = 0;
  std::optional<qor_core::Rgba> tint;

  // The sizes are compared exactly, so the slightest change of box means a new node. The null test
  // covers the first draw.
  bool matches(double w, double h, const std::optional<qor_core::Rgba>& t) const {
    return node != nullptr && width == w && height == h && tint == t;
  }
};

// Lives in the GObject's private instance memory, which GLib allocates but does not construct:
// paintable_init builds it in place and paintable_finalize destroys it.
struct PaintableData {
  qor::BorrowCell<std::string> path;
  qor::BorrowCell<Document> document;
  qor::BorrowCell<Drawing> drawing;
};

// Provisional after registration; paintable_class_init turns it into the real offset from the
// instance pointer. data_of() depends on that, and it holds by the time an instance exists.
gint g_private_offset = 0;
gpointer g_parent_class = nullptr;

PaintableData& data_of(gpointer paintable) {
  return *static_cast<PaintableData*>(G_STRUCT_MEMBER_P(paintable, g_private_offset));
}

// Rounds up so that a fractional size is not cut off: 24.2 gives 25. NaN becomes 0, and values
// beyond int are clamped first because converting them would be undefined behaviour.
int intrinsic_side(double side) {
  if (std::isnan(side)) return 0;
  const double up = std::ceil(side);
  if (up >= double{std::numeric_limits<int>::max()}) return std::numeric_limits<int>::max();
  if (up <= double{std::numeric_limits<int>::min()}) return std::numeric_limits<int>::min();
  return static_cast<int>(up);
}

// The document drawn into a new cairo node of `width` × `height`.
qor_core::GOwned<GskRenderNode> render(const Document& doc, double width, double height) {
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  qor_core::GOwned<GskRenderNode> node(gsk_cairo_node_new(&bounds));
  cairo_t* cr = gsk_cairo_node_get_draw_context(node.get());
  cairo_save(cr);
  // The viewport below is in document units, so this scale fits it to the box: a 24 × 12 document
  // drawn at 48 × 48 is scaled by 2 across and 4 down. The aspect ratio is therefore up to whoever
  // chooses the box.
  cairo_scale(cr, width / doc.width, height / doc.height);
  const RsvgRectangle viewport{0, 0, doc.width, doc.height};
  qor_core::GOwned<GError> error;
  // A failed render is only logged; the node is still returned with whatever was drawn by then,
  // and the caller keeps it like any other.
  if (!rsvg_handle_render_document(doc.handle.get(), cr, &viewport, qor_core::out_param(error)) &&
      error != nullptr) {
    qor::log(qor::Level::Warn, kDrawTarget, "SVG render failed: {}", error->message);
  }
  cairo_restore(cr);
  // A tint keeps only the drawing's coverage: the tint colour replaces what was drawn, inside
  // the same cairo drawing, rather than through a colour-matrix node that the renderer would
  // apply pixel by pixel on an offscreen copy.
  if (doc.tint) {
    // IN multiplies the source by the alpha already there: a tint of alpha 0.5 over an edge pixel
    // covered by half ends at alpha 0.25, and untouched areas stay transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_IN);
    cairo_set_source_rgba(cr, doc.tint->red, doc.tint->green, doc.tint->blue, doc.tint->alpha);
    cairo_paint(cr);
  }
  // The draw context belongs to the caller and has to be released here; the recorded drawing stays
  // with the node.
  cairo_destroy(cr);
  return node;
}

void paintable_snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width,
                        double height) noexcept {
  qor::ffi_guard([&] {
    if (!GTK_IS_SNAPSHOT(snapshot)) return;
    PaintableData& data = data_of(paintable);
    auto doc = data.document.borrow();
    // Written as !(x > 0) so that NaN is turned away along with zero and negative sizes.
    if (!doc->handle || !(width > 0) || !(height > 0)) return;
    auto drawing = data.drawing.borrow_mut();
    // A tint changed by set_svg_tint shows up here as a mismatch, which is why the setter leaves
    // the stored node alone.
    if (!drawing->matches(width, height, doc->tint)) {
      drawing->node = render(*doc, width, height);
      drawing->width = width;
      drawing->height = height;
      drawing->tint = doc->tint;
    }
    // The snapshot takes its own reference, so the stored node remains available for the next
    // draw.
    if (drawing->node != nullptr)
      gtk_snapshot_append_node(GTK_SNAPSHOT(snapshot), drawing->node.get());
  });
}

// Only the size is promised to stay fixed: load_svg sets it before handing the paintable out. The
// contents are not declared static, since the tint can change later.
GdkPaintableFlags paintable_flags(GdkPaintable*) noexcept { return GDK_PAINTABLE_STATIC_SIZE; }

int paintable_width(GdkPaintable* paintable) noexcept {
  return qor::ffi_guard(
      0, [&] { return intrinsic_side(data_of(paintable).document.borrow()->width); });
}

int paintable_height(GdkPaintable* paintable) noexcept {
  return qor::ffi_guard(
      0, [&] { return intrinsic_side(data_of(paintable).document.borrow()->height); });
}

// Uses the unrounded sizes, so the ratio is not skewed by the rounding up of width and height. A
// height that is not above zero, as in a paintable without a document, gives 1.
double paintable_aspect(GdkPaintable* paintable) noexcept {
  return qor::ffi_guard(0.0, [&] {
    auto doc = data_of(paintable).document.borrow();
    return doc->height > 0 ? doc->width / doc->height : 1.0;
  });
}

void paintable_iface_init(gpointer iface, gpointer) noexcept {
  auto* paintable = static_cast<GdkPaintableInterface*>(iface);
  paintable->snapshot = &paintable_snapshot;
  paintable->get_flags = &paintable_flags;
  paintable->get_intrinsic_width = &paintable_width;
  paintable->get_intrinsic_height = &paintable_height;
  paintable->get_intrinsic_aspect_ratio = &paintable_aspect;
}

// GLib frees the instance memory without running C++ destructors, so the data is destroyed
// explicitly, after its node and document handle are released. The parent's finalize comes last,
// as GObject requires.
void paintable_finalize(GObject* object) noexcept {
  qor::ffi_guard([&] {
    PaintableData& data = data_of(object);
    { data.drawing.borrow_mut()->node.reset(); }
    { data.document.borrow_mut()->handle.reset(); }
    data.~PaintableData();
  });
  G_OBJECT_CLASS(g_parent_class)->finalize(object);
}

// Runs once, before the first instance is made. It keeps the parent class for finalize to chain to
// and settles the private offset that paintable_init and data_of() use.
void paintable_class_init(gpointer klass, gpointer) noexcept {
  g_parent_class = g_type_class_peek_parent(klass);
  if (g_private_offset != 0) g_type_class_adjust_private_offset(klass, &g_private_offset);
  G_OBJECT_CLASS(klass)->finalize = &paintable_finalize;
}

void paintable_init(GTypeInstance* instance, gpointer) noexcept {
  new (G_STRUCT_MEMBER_P(instance, g_private_offset)) PaintableData();
}

// Must run only once, which the static in qor_svg_paintable_get_type() ensures. Type names are
// shared by the whole process, so a name already taken panics. The private data and the interface
// are added before the type is returned, hence before the class can be initialised through it.
GType register_paintable_type() {
  if (g_type_from_name(kTypeName) != 0) qor::panic("a type named QorSvgPaintable already exists");
  const GType type = g_type_register_static_simple(
      G_TYPE_OBJECT, g_intern_static_string(kTypeName), sizeof(GObjectClass), &paintable_class_init,
      sizeof(GObject), &paintable_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the QorSvgPaintable type");
  g_private_offset = g_type_add_instance_private(type, sizeof(PaintableData));
  const GInterfaceInfo paintable{&paintable_iface_init, nullptr, nullptr};
  g_type_add_interface_static(type, GDK_TYPE_PAINTABLE, &paintable);
  return type;
}

// The document's size in pixels, else its view box; none without either.
std::optional<std::pair<double, double>> document_size(RsvgHandle* handle) {
  double width = 0;
  double height = 0;
  // Fails when the size depends on a surrounding viewport: a document with width and height of
  // 100% and a view box of 0 0 24 24 falls through and yields 24 × 24.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &width, &height)) {
    return std::pair(width, height);
  }
  gboolean has_width = FALSE;
  gboolean has_height = FALSE;
  gboolean has_view_box = FALSE;
  RsvgLength w{};
  RsvgLength h{};
  RsvgRectangle view_box{};
  rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &w, &has_height, &h, &has_view_box,
                                       &view_box);
  if (!has_view_box) return std::nullopt;
  return std::pair(view_box.width, view_box.height);
}

// Rounds to the nearest pixel but keeps at least 1, so the short side of a thin image does not
// vanish: 100 × 1 fitted to 16 gives 16 × 0.16, which becomes 16 × 1.
int loader_side(double side) {
  const double rounded = std::round(side);
  if (std::isnan(rounded)) return 0;
  if (rounded < 1) return 1;
  return rounded >= double{std::numeric_limits<int>::max()} ? std::numeric_limits<int>::max()
                                                            : static_cast<int>(rounded);
}

}  // namespace

GType qor_svg_paintable_get_type() {
  static const GType type = register_paintable_type();
  return type;
}

// Has to pass before data_of() is used on a foreign pointer: in an object of another type the
// private offset would lead to unrelated memory.
bool is_qor_svg_paintable(gpointer object) noexcept {
  return object != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(object, qor_svg_paintable_get_type());
}

std::optional<qor_core::GRef<GdkPaintable>> load_svg(const std::filesystem::path& path,
                                                     std::optional<qor_core::Rgba> tint, bool fit,
                                                     double target) {
  const std::string& text = path.native();
  // The NUL test matters because c_str() would end at it and name a different file.
  if (!qor::utf8_valid(text) || text.find('\0') != std::string::npos) return std::nullopt;
  qor_core::GOwned<GError> error;
  auto handle = qor_core::GRef<RsvgHandle>::adopt(
      rsvg_handle_new_from_file(text.c_str(), qor_core::out_param(error)));
  if (!handle) {
    if (error != nullptr) {
      qor::log(qor::Level::Warn, kVectorTarget, "SVG load failed for {}: {}", text, error->message);
    }
    return std::nullopt;
  }
  const std::optional<std::pair<double, double>> size = document_size(handle.get());
  if (!size || !(size->first > 0) || !(size->second > 0)) return std::nullopt;
  const auto [width, height] = *size;
  const double largest = std::isnan(height) ? width : std::max(width, height);
  // With fit, a 24 × 12 document and a target of 48 give a factor of 2 and a size of 48 × 24.
  // Without fit, target is ignored.
  const double factor = fit ? target / largest : 1.0;
  auto paintable = qor_core::GRef<GdkPaintable>::adopt(
      GDK_PAINTABLE(g_object_new(qor_svg_paintable_get_type(), nullptr)));
  PaintableData& data = data_of(paintable.get());
  *data.path.borrow_mut() = qor::utf8_lossy(text);
  {
    auto doc = data.document.borrow_mut();
    doc->handle = std::move(handle);
    doc->width = width * factor;
    doc->height = height * factor;
    doc->tint = tint;
  }
  return paintable;
}

// Compares path text only and never looks at the file, so a file rewritten under the same path
// still counts as current.
bool is_current_svg(GdkPaintable* paintable, const std::filesystem::path& path) {
  if (!is_qor_svg_paintable(paintable)) return false;
  return *data_of(paintable).path.borrow() == qor::utf8_lossy(path.native());
}

void set_svg_tint(GdkPaintable* paintable, std::optional<qor_core::Rgba> tint) {
  if (!is_qor_svg_paintable(paintable)) return;
  data_of(paintable).document.borrow_mut()->tint = tint;
}

// None can mean either that no tint is set or that the object is not a QorSvgPaintable.
std::optional<qor_core::Rgba> svg_tint(GdkPaintable* paintable) {
  if (!is_qor_svg_paintable(paintable)) return std::nullopt;
  return data_of(paintable).document.borrow()->tint;
}

std::optional<qor_core::GRef<GdkPixbuf>> load_svg_pixbuf(std::span<const std::uint8_t> bytes,
                                                         std::int32_t target) {
  // The cheap length checks come first, so svg_cost only sees input within the size limit, and no
  // loader is created for bytes it rejects.
  if (bytes.empty() || bytes.size() > kMaxImageBytes || !svg_cost(bytes).ok()) return std::nullopt;
  qor_core::GOwned<GError> error;
  const auto held = qor_core::GRef<GdkPixbufLoader>::adopt(
      gdk_pixbuf_loader_new_with_type("svg", qor_core::out_param(error)));
  if (!held) return std::nullopt;
  GdkPixbufLoader* loader = held.get();
  // Connected before any byte is written, because the loader emits this signal while it processes
  // input and only then accepts a new size. For a target of 64, a 200 × 100 image gets scale 0.32
  // and becomes 64 × 32.
  qor_core::connect(loader, "size-prepared", [target](GdkPixbufLoader* l, int w, int h) {
    if (w < 1 || h < 1) return;
    const double scale = static_cast<double>(target) / std::max(w, h);
    gdk_pixbuf_loader_set_size(l, loader_side(w * scale), loader_side(h * scale));
  });
  const bool written =
      gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), qor_core::out_param(error));
  // Closed even when the write failed, since a GdkPixbufLoader has to be closed before its last
  // reference is dropped. Closing also finishes the decoding, so the pixbuf is fetched only
  // afterwards.
  const bool closed = gdk_pixbuf_loader_close(loader, qor_core::out_param(error));
  if (!written || !closed) return std::nullopt;
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  if (pixbuf == nullptr) return std::nullopt;
  // The loader owns the pixbuf and goes away when this function returns, so the result needs a
  // reference of its own.
  return qor_core::GRef<GdkPixbuf>::retain(pixbuf);
}

}  // namespace qor_toolkit_gtk
