#pragma once

// The navigation menu: a sidebar list box of rows, reporting the user's row choice as kind 6.
// Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_core/update_records.hpp"

namespace qor_toolkit_gtk {

struct NavMenuRecord {
  qor_core::GRef<GObject> list_box;
  std::uint64_t node = 0;
  std::vector<std::string> keys;
  std::vector<qor_core::NavMenuRow> rows;
  std::shared_ptr<bool> suppress = std::make_shared<bool>(false);
  // The row last chosen or set; a choice of the same row again reports nothing.
  std::shared_ptr<std::optional<std::uint64_t>> selected =
      std::make_shared<std::optional<std::uint64_t>>();
  std::vector<std::string> page_titles;
  std::vector<std::optional<std::string>> page_icons;
  // By row: may be dragged (empty without an arrangement), and keeps its group's sorted order
  // (filled only while rows regroup). The list box offers no drag of its own yet; the flags are
  // kept with the rows they describe, refreshed by every content update.
  std::vector<bool> movable;
  std::vector<bool> sorted;
  std::uint8_t flag = 0;
  std::vector<std::optional<double>> progress;  // by row; shown again after each refill
};

// A scrolled window around the menu's list box, recorded in the navigation menus.
GtkWidget* build_nav_menu(const qor_core::NavMenuProps& props, std::uint64_t node);

// Empties the list box and appends one row per entry: a plain label, or a box of leading icon,
// label, badge and trailing icon; the section headers go above their rows.
void fill_nav_menu_rows(GtkListBox* list_box, const std::vector<qor_core::NavMenuRow>& rows);

// Shows the menu's new content, changing the existing rows in place where their shape allows,
// and selects its row, all without reporting; the tabs or view stack around the menu take its
// section keys, titles and icons. With `changed_rows`, only those rows are touched; without,
// or when the list no longer matches the rows shown, every row is.
void update_nav_menu(GtkWidget* menu, const qor_core::NavMenuProps& content,
                     const std::optional<std::vector<std::uint64_t>>& changed_rows = std::nullopt);

// A menu just attached under `parent` hands its sections to the page container around it;
// any other child is left alone.
void offer_attached_menu(GtkWidget* parent, GtkWidget* child);

// Shows or hides the whole menu, as its piece's shown state says.
void set_nav_menu_shown(GtkWidget* menu, bool shown);

// Each row shows the fraction given for its position as a bar at its end; rows given none, or
// not named, show no bar.
void set_nav_menu_progress(GtkWidget* menu, const qor_core::NavMenuProgress& progress);

// Selects the row (none: no row) without reporting it.
void select_nav_menu_row(GtkWidget* menu, std::optional<std::uint64_t> row);

}  // namespace qor_toolkit_gtk
