#pragma once

// What a picture shows by name: its image name, tint and whether the image is symbolic (drawn in
// the theme's foreground colour). A change of tint or name hands back what the picture must be
// reloaded from; a change of colour scheme reloads the symbolic pictures without a tint. Main
// thread.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qor_contract/widget_records.hpp"
#include "qor_core/color.hpp"
#include "qor_core/gobject.hpp"

namespace qor_contract {

struct ImageSourceRecord {
  std::optional<qor_core::Color> tint;
  std::string name;
  qor_core::GWeak<GtkWidget> picture;  // the registry holds no reference on its keys
  bool symbolic = false;
};

namespace image_change {
struct Tint {
  std::optional<qor_core::Color> tint;
};
struct Name {
  std::string name;
};
}  // namespace image_change
using ImageSourceChange = std::variant<image_change::Tint, image_change::Name>;

// This thread's image sources, keyed by picture widget.
WidgetRecords<ImageSourceRecord>& image_source_registry();

// Replaces the tint or the name of the picture's record and answers a copy of the record (with
// its own weak reference to the picture) to reload the picture from; nothing without a record.
std::optional<ImageSourceRecord> registry_weak_update(
    const WidgetRecords<ImageSourceRecord>& registry, GtkWidget* picture,
    const ImageSourceChange& change);

struct SymbolicPicture {
  qor_core::GRef<GtkWidget> picture;  // a new strong reference
  std::string name;
};

// The pictures still alive whose record is symbolic and untinted, with their image names: what a
// change of colour scheme reloads.
std::vector<SymbolicPicture> symbolic_pictures(const WidgetRecords<ImageSourceRecord>& registry);

}  // namespace qor_contract
