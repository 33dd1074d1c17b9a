/*
 * Turns what GTK, GIO and Pango hand out into plain values: paths, texts, monitor facts and the
 * place of a list row. Strings and object references that the libraries give away are taken into
 * owning types at once, so early exits release them too. Entries without a usable value are left
 * out in some conversions and become empty texts in others, so results do not always line up with
 * their input by index.
 */
#include "conversions/native_conversions.hpp"

#include "qor/utf8.hpp"

namespace qor_toolkit_gtk {
namespace {

// Copies the text and frees the GLib string on return; null becomes an empty text.
std::string take_text(qor_core::GOwned<gchar> owned) {
  return owned != nullptr ? std::string(owned.get()) : std::string();
}

// The bounds are in `target`'s coordinates. GTK fails when the two widgets share no common
// ancestor, and the answer is then empty.
std::optional<RectF> bounds_in(GtkWidget* widget, GtkWidget* target) {
  graphene_rect_t bounds;
  if (!gtk_widget_compute_bounds(widget, target, &bounds)) return std::nullopt;
  return RectF{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

}  // namespace

// g_list_model_get_item returns a new reference, so it is adopted; retaining it would leak one. A
// position past the end gives an empty reference.
qor_core::GRef<GObject> list_model_item(GListModel* model, guint position) {
  return qor_core::GRef<GObject>::adopt(
      static_cast<GObject*>(g_list_model_get_item(model, position)));
}

std::vector<std::filesystem::path> selected_file_paths(GListModel* model, guint begin, guint end) {
  std::vector<std::filesystem::path> paths;
  if (model == nullptr) return paths;
  // `end` itself is not included: 2 and 5 read positions 2, 3 and 4.
  for (guint index = begin; index < end; ++index) {
    const qor_core::GRef<GObject> item = list_model_item(model, index);
    if (!item || !G_IS_FILE(item.get())) continue;
    qor_core::GOwned<gchar> path(g_file_get_path(G_FILE(item.get())));
    // A file without a local path, as on some remote locations, gives null and is left out.
    if (path != nullptr) paths.emplace_back(take_text(std::move(path)));
  }
  return paths;
}

std::vector<std::string> paths_as_texts(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> texts;
  texts.reserve(paths.size());
  // File names on Linux need not be valid UTF-8, hence the conversion instead of a plain copy.
  for (const std::filesystem::path& path : paths) texts.push_back(qor::utf8_lossy(path.native()));
  return texts;
}

std::vector<std::string> file_uris(std::span<GFile* const> files) {
  std::vector<std::string> uris;
  uris.reserve(files.size());
  for (GFile* file : files)
    uris.push_back(take_text(qor_core::GOwned<gchar>(g_file_get_uri(file))));
  return uris;
}

std::vector<std::string> font_family_names(std::span<PangoFontFamily* const> families) {
  std::vector<std::string> names;
  names.reserve(families.size());
  for (PangoFontFamily* family : families) names.emplace_back(pango_font_family_get_name(family));
  return names;
}

std::vector<std::string> mime_type_texts(const char* const* strings) {
  std::vector<std::string> texts;
  // The array ends at its first null pointer; a null array counts as empty.
  for (; strings != nullptr && *strings != nullptr; ++strings) texts.emplace_back(*strings);
  return texts;
}

TransferItem single_representation(std::string_view mime_type,
                                   std::span<const std::uint8_t> bytes) {
  return {TransferRepresentation{
      std::string(mime_type),
      std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end())}};
}

std::vector<MonitorInfo> monitor_infos(const std::vector<MonitorReading>& readings) {
  std::vector<MonitorInfo> monitors;
  monitors.reserve(readings.size());
  for (std::size_t index = 0; index < readings.size(); ++index) {
    const MonitorReading& reading = readings[index];
    MonitorInfo info;
    // Without a connector name the position serves as id, so the second monitor becomes "1" and
    // its id depends on the order of the readings.
    info.id = reading.connector ? *reading.connector : std::to_string(index);
    info.name = !reading.description.empty() ? reading.description : reading.model;
    // The work area is set to the monitor's full geometry.
    info.x = info.work_x = reading.geometry.x;
    info.y = info.work_y = reading.geometry.y;
    info.width = info.work_width = reading.geometry.width;
    info.height = info.work_height = reading.geometry.height;
    info.scale = reading.scale_factor;
    // The first reading counts as the primary monitor.
    info.primary = index == 0;
    monitors.push_back(std::move(info));
  }
  return monitors;
}

// Answers only for an item that is bound and whose row is shown. The row is the parent of the
// item's child, and both rectangles are in the list's coordinates.
std::optional<VisibleListRow> visible_list_row(GtkListItem* item, GtkWidget* list) {
  const guint position = gtk_list_item_get_position(item);
  GtkWidget* child = gtk_list_item_get_child(item);
  if (position == GTK_INVALID_LIST_POSITION || child == nullptr) return std::nullopt;
  GtkWidget* row = gtk_widget_get_parent(child);
  // Child visibility is asked as well, since a parent can keep a row unmapped through it while the
  // row's own visible flag stays set.
  if (row == nullptr || !gtk_widget_get_visible(row) || !gtk_widget_get_child_visible(row)) {
    return std::nullopt;
  }
  const auto row_bounds = bounds_in(row, list);
  if (!row_bounds) return std::nullopt;
  const auto child_bounds = bounds_in(child, list);
  if (!child_bounds) return std::nullopt;
  return VisibleListRow{*row_bounds, position, *child_bounds};
}

}  // namespace qor_toolkit_gtk
