#pragma once

// GLib, GIO, GDK, Pango and GTK objects turned into the backend's own values. Every list keeps
// the order of its input and none drops duplicates. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conversions/native_values.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/transfer_payload.hpp"

namespace qor_toolkit_gtk {

// The item at `position` of `model`, held; empty past the end.
qor_core::GRef<GObject> list_model_item(GListModel* model, guint position);

// The local paths of the GFile items at [begin, end) of `model`; items that are no GFile or
// have no local path are skipped.
std::vector<std::filesystem::path> selected_file_paths(GListModel* model, guint begin, guint end);

// Paths as UTF-8 texts; bytes that are not UTF-8 become U+FFFD.
std::vector<std::string> paths_as_texts(const std::vector<std::filesystem::path>& paths);

std::vector<std::string> file_uris(std::span<GFile* const> files);

std::vector<std::string> font_family_names(std::span<PangoFontFamily* const> families);

// The texts of a NULL-terminated string array (such as a drop's MIME types); null gives none.
std::vector<std::string> mime_type_texts(const char* const* strings);

// A dropped thing with one representation: the MIME type and a copy of the bytes.
TransferItem single_representation(std::string_view mime_type, std::span<const std::uint8_t> bytes);

// What list_monitors reads of one monitor.
struct MonitorReading {
  std::optional<std::string> connector;
  std::string description;
  std::string model;
  GdkRectangle geometry{};
  int scale_factor = 1;
};

// One MonitorInfo per reading: the id is the connector, else the index in decimal; the name the
// description, else the model; only the first is primary.
std::vector<MonitorInfo> monitor_infos(const std::vector<MonitorReading>& readings);

// Strong references to the list items still alive among weak ones; dead references stay where
// they are.
template <class WeakItems>
std::vector<qor_core::GRef<GObject>> live_list_items(const WeakItems& weak_items) {
  std::vector<qor_core::GRef<GObject>> items;
  for (const auto& [key, weak] : weak_items) {
    if (qor_core::GRef<GObject> item = weak.lock()) items.push_back(std::move(item));
  }
  return items;
}

struct RectF {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const RectF&) const = default;
};

// A row on screen: its bounds and its child's, both relative to the list widget.
struct VisibleListRow {
  RectF row;
  std::uint32_t position = 0;
  RectF child;
};

// The row of one list item, when the item has a position and a child whose row is shown and
// both bounds can be computed relative to `list`.
std::optional<VisibleListRow> visible_list_row(GtkListItem* item, GtkWidget* list);

template <class WeakItems>
std::vector<VisibleListRow> visible_list_rows(const WeakItems& weak_items, GtkWidget* list) {
  std::vector<VisibleListRow> rows;
  for (const auto& [key, weak] : weak_items) {
    const qor_core::GRef<GObject> item = weak.lock();
    if (!item || !GTK_IS_LIST_ITEM(item.get())) continue;
    if (auto row = visible_list_row(GTK_LIST_ITEM(item.get()), list)) rows.push_back(*row);
  }
  return rows;
}

struct AcceptedRow {
  const VisibleListRow* row = nullptr;  // none: `position` is the starting best
  std::uint32_t position = 0;
};

// Among rows after `after` that `accept` takes, the one with the smallest position below
// `best`; on a tie the earlier row.
template <class Accept>
AcceptedRow next_accepted_row(std::span<const VisibleListRow> rows, std::uint32_t after,
                              Accept&& accept, std::uint32_t best) {
  AcceptedRow found{nullptr, best};
  for (const VisibleListRow& row : rows) {
    if (row.position > after && row.position < found.position && accept(row)) {
      found = {&row, row.position};
    }
  }
  return found;
}

}  // namespace qor_toolkit_gtk
