// A button's label and icon, the icon drawn in the button's content colour.
#include <gtk/gtk.h>

#include <filesystem>

#include "backend/backend_lookups.hpp"
#include "images/icons.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "vector/assets.hpp"
#include "widgets/button_style.hpp"
#include "widgets/leaf_records.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr int kIconPixels = 20;

// An image file as an icon paintable: a symbolic one is drawn in the button's foreground
// colour, which the style's classes and tint rule set to the content colour.
GtkWidget* image_of_file(const std::filesystem::path& path) {
  const auto file = qor_core::GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
  const auto icon = qor_core::GRef<GtkIconPaintable>::adopt(
      gtk_icon_paintable_new_for_file(file.get(), kIconPixels, 1));
  return gtk_image_new_from_paintable(GDK_PAINTABLE(icon.get()));
}

// An icon name of the theme, or a path to an image file.
GtkWidget* image_of_name(const std::string& name) {
  if (name.empty()) return nullptr;
  if (name.find('/') == std::string::npos && icon_theme_has(name)) {
    return gtk_image_new_from_icon_name(name.c_str());
  }
  std::error_code error;
  if (std::filesystem::is_regular_file(name, error)) return image_of_file(name);
  if (auto found = find_icon_file(name)) return image_of_file(found->path);
  return nullptr;
}

GtkWidget* image_of_symbol(std::uint8_t code) {
  if (auto name = symbol_icon_name(code)) {
    const std::string owned(*name);
    if (icon_theme_has(owned)) return gtk_image_new_from_icon_name(owned.c_str());
  }
  if (auto path = write_symbol_svg(static_cast<qor_core::Symbol>(code))) {
    return image_of_file(*path);
  }
  return nullptr;
}

GtkWidget* icon_image(const qor_core::ButtonIcon& icon) {
  if (const auto* code = std::get_if<std::uint8_t>(&icon)) return image_of_symbol(*code);
  return image_of_name(std::get<std::string>(icon));
}

}  // namespace

void set_button_content(GtkWidget* button, const std::string& label,
                        const std::optional<qor_core::ButtonIcon>& icon, bool icon_only) {
  GtkWidget* image = icon ? icon_image(*icon) : nullptr;
  (void)leaf_records().button_contents.insert(button, ButtonContent{label, icon, icon_only});
  if (image == nullptr) {
    gtk_button_set_label(GTK_BUTTON(button), label.c_str());
    gtk_widget_set_tooltip_text(button, nullptr);
  } else {
    gtk_image_set_pixel_size(GTK_IMAGE(image), kIconPixels);
    if (icon_only) {
      gtk_button_set_child(GTK_BUTTON(button), image);
      gtk_widget_set_tooltip_text(button, label.c_str());
    } else {
      GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
      gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
      gtk_box_append(GTK_BOX(box), image);
      gtk_box_append(GTK_BOX(box), gtk_label_new(label.c_str()));
      gtk_button_set_child(GTK_BUTTON(button), box);
      gtk_widget_set_tooltip_text(button, nullptr);
    }
  }
  gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 label.c_str(), -1);
}

}  // namespace qor_toolkit_gtk
