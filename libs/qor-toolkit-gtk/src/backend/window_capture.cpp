// Window captures through the widget's own renderer.
#include "backend/window_capture.hpp"

#include <adwaita.h>

#include <optional>

#include "backend/gtk_owned.hpp"
#include "qor_core/gobject.hpp"
#include "shell/capture_scale.hpp"

namespace qor_toolkit_gtk {
namespace {

using Result = qor::Expected<qor_core::Bytes>;

constexpr GdkRGBA kLightBackground{250.0f / 255.0f, 250.0f / 255.0f, 251.0f / 255.0f, 1.0f};
constexpr GdkRGBA kDarkBackground{34.0f / 255.0f, 34.0f / 255.0f, 38.0f / 255.0f, 1.0f};

bool appearance_is_dark() {
  AdwStyleManager* manager = adw_style_manager_get_default();
  return manager != nullptr && adw_style_manager_get_dark(manager);
}

// The widget's picture as it was last drawn, at its own size.
qor_core::GOwned<GskRenderNode> widget_node(GtkWidget* widget, int width, int height) {
  const auto paintable = qor_core::GRef<GdkPaintable>::adopt(gtk_widget_paintable_new(widget));
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable.get(), GDK_SNAPSHOT(snapshot), width, height);
  return qor_core::GOwned<GskRenderNode>(gtk_snapshot_free_to_node(snapshot));
}

// `node` scaled by `scale` over an opaque background the size of the widget.
qor_core::GOwned<GskRenderNode> scaled_on_background(GskRenderNode* node, int width, int height,
                                                     double scale) {
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
  const graphene_rect_t area =
      GRAPHENE_RECT_INIT(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  const GdkRGBA background = appearance_is_dark() ? kDarkBackground : kLightBackground;
  gtk_snapshot_append_color(snapshot, &background, &area);
  gtk_snapshot_append_node(snapshot, node);
  return qor_core::GOwned<GskRenderNode>(gtk_snapshot_free_to_node(snapshot));
}

}  // namespace

Result capture_window_png(GtkWidget* widget) {
  const int width = gtk_widget_get_width(widget);
  const int height = gtk_widget_get_height(widget);
  if (width <= 0 || height <= 0) return Result::failure("zero-size window");
  qor_core::GOwned<GskRenderNode> node = widget_node(widget, width, height);
  if (!node) return Result::failure("empty render node");

  // The picture covers the widget's whole area: left to itself the renderer would keep only
  // the drawn part, so a widget whose lower part is transparent came out shorter than it is.
  graphene_rect_t viewport =
      GRAPHENE_RECT_INIT(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height));
  if (const std::optional<double> scale = capture_scale()) {
    node = scaled_on_background(node.get(), width, height, *scale);
    if (!node) return Result::failure("empty render node");
    viewport = GRAPHENE_RECT_INIT(0.0f, 0.0f, static_cast<float>(width * *scale),
                                  static_cast<float>(height * *scale));
  }

  GtkNative* native = gtk_widget_get_native(widget);
  if (native == nullptr) return Result::failure("no native");
  GskRenderer* renderer = gtk_native_get_renderer(native);
  if (renderer == nullptr) return Result::failure("no renderer");

  const auto texture = qor_core::GRef<GdkTexture>::adopt(
      gsk_renderer_render_texture(renderer, node.get(), &viewport));
  const qor_core::GOwned<GBytes> png(gdk_texture_save_to_png_bytes(texture.get()));
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(png.get(), &size));
  return qor_core::Bytes(data, data + size);
}

}  // namespace qor_toolkit_gtk
