#pragma once

// Picks out of the backend's lists, and the clean-up of its lists of windows. Each keeps the
// order of what it keeps. Main thread.

#include <gtk/gtk.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_core/label_runs.hpp"

namespace qor_toolkit_gtk {

// Copies of the runs with every link target dropped; measuring needs no link styling.
std::vector<qor_core::LabelRun> runs_without_links(std::span<const qor_core::LabelRun> runs);

// The targets whose tag equals `tag`.
template <class Target>
std::vector<Target> targets_with_tag(std::span<const std::pair<Target, std::uint8_t>> tagged,
                                     std::uint8_t tag) {
  std::vector<Target> targets;
  for (const auto& [target, own_tag] : tagged) {
    if (own_tag == tag) targets.push_back(target);
  }
  return targets;
}

// The pages at `indices`, in index order; an index past the end is skipped.
template <class Page>
std::vector<Page> pages_at_indices(std::span<const std::size_t> indices,
                                   std::span<const Page> pages) {
  std::vector<Page> picked;
  for (const std::size_t index : indices) {
    if (index < pages.size()) picked.push_back(pages[index]);
  }
  return picked;
}

struct PaneRolePage {
  GtkWidget* widget = nullptr;
  std::uint64_t node = 0;
};

// The nodes of the pages whose pane role is `role` (a page without a role counts as 2, content).
std::vector<std::uint64_t> pages_in_role(std::span<const PaneRolePage> pages, std::uint8_t role);

std::vector<std::string_view> non_empty_texts(std::span<const std::string> texts);

// Moves `tail` onto the end of `list`.
void append_arguments(std::vector<std::string>& list, std::vector<std::string> tail);

// A window the backend opened for a node, and that node's widget.
struct OwnedWindow {
  qor_core::GRef<GObject> window;
  qor_core::GRef<GObject> owner;
};

// Destroys and drops, in list order, every window that `owner` owns: each is forgotten by the
// widget registries, then destroyed. Answers how many went.
std::size_t destroy_owned_windows(std::vector<OwnedWindow>& windows, GtkWidget* owner);

// Drops the entries whose window no longer exists, releasing their records.
template <class Record>
void prune_dead_windows(
    std::vector<std::pair<qor_core::GWeak<GObject>, std::shared_ptr<Record>>>& windows) {
  std::erase_if(windows, [](const auto& entry) { return !entry.first.lock(); });
}

}  // namespace qor_toolkit_gtk
