/*
 * Filters and joins the backend's lists, and takes an owner's windows out of a list before
 * destroying them. Most of it returns new lists and leaves its input alone; append_arguments and
 * destroy_owned_windows change the list they are given.
 */
#include "conversions/list_selections.hpp"

#include "qor_contract/widget_records.hpp"
#include "structure/structure_records.hpp"

namespace qor_toolkit_gtk {

std::vector<qor_core::LabelRun> runs_without_links(std::span<const qor_core::LabelRun> runs) {
  std::vector<qor_core::LabelRun> copies(runs.begin(), runs.end());
  for (qor_core::LabelRun& run : copies) run.link.reset();
  return copies;
}

std::vector<std::uint64_t> pages_in_role(std::span<const PaneRolePage> pages, std::uint8_t role) {
  std::vector<std::uint64_t> nodes;
  for (const PaneRolePage& page : pages) {
    if (structure_records().pane_roles.lookup(page.widget).value_or(2) == role)
      nodes.push_back(page.node);
  }
  return nodes;
}

std::vector<std::string_view> non_empty_texts(std::span<const std::string> texts) {
  std::vector<std::string_view> views;
  for (const std::string& text : texts) {
    // The views point into the caller's strings, which must outlive the result unchanged.
    if (!text.empty()) views.emplace_back(text);
  }
  return views;
}

void append_arguments(std::vector<std::string>& list, std::vector<std::string> tail) {
  list.insert(list.end(), std::make_move_iterator(tail.begin()),
              std::make_move_iterator(tail.end()));
}

std::size_t destroy_owned_windows(std::vector<OwnedWindow>& windows, GtkWidget* owner) {
  std::vector<OwnedWindow> kept;
  std::vector<OwnedWindow> removed;
  for (OwnedWindow& entry : windows) {
    (entry.owner.get() == G_OBJECT(owner) ? removed : kept).push_back(std::move(entry));
  }
  windows = std::move(kept);
  // The list is consistent before any window's destruction can reach back into it.
  for (OwnedWindow& entry : removed) {
    GtkWidget* window = GTK_WIDGET(entry.window.get());
    // The registries forget the window while it still exists, and destruction follows. The entry
    // in `removed` holds its reference until the function returns, so the pointer stays good
    // through both calls.
    qor_contract::forget_widget(window);
    gtk_window_destroy(GTK_WINDOW(window));
  }
  return removed.size();
}

}  // namespace qor_toolkit_gtk
