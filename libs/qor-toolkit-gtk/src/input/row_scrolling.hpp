#pragma once

// Scrolling lists and tree views to a row once their content is laid out. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "qor/function.hpp"

namespace qor_toolkit_gtk {

// One scroll-to-row request of a list. The list keeps the id of its pending request in
// `pending` (0: none); a newer request replaces it, and an older one then stops by itself.
struct RowScrollRequest {
  std::shared_ptr<std::uint64_t> pending;
  std::uint64_t id = 0;
  std::uint64_t row = 0;
  // The adjustment value that shows the row at the request's alignment.
  qor::SharedFn<double(GtkAdjustment* adjustment, std::uint64_t row)> target_value;
  // With an anchor: once the row is bound and visible, how far it sits from where the alignment
  // wants it (none while it is not). Empty without an anchor.
  qor::SharedFn<std::optional<double>()> anchor_shift;
};

// A request for `row` that supersedes the view's pending one: `requests` counts the view's
// requests and `pending` is set to the new one's id. The closures are the caller's to fill.
RowScrollRequest next_row_scroll_request(const std::shared_ptr<std::uint64_t>& pending,
                                         std::uint64_t& requests, std::uint64_t row);

enum class RowScrollStep : std::uint8_t { Wait, Apply, GiveUp };

// What frame `frames` (counted from 1) of a request does: with rows, apply once the content is
// laid out (upper > page) or after 3 frames; without rows, give up after 59 frames.
RowScrollStep row_scroll_step(std::uint32_t frames, std::uint64_t rows, double upper, double page);

// Makes the first attempt at priority 0, then retries on the scrolled window's frames.
void start_scroll_to_row(GtkScrolledWindow* scrolled, RowScrollRequest request);

// The scroll value that brings row `index` of a tree view with `count` rows into view:
// upper / count × index, capped at max(upper − page, 0). None when there are no rows or the key
// has no row; a NaN input counts as 0.
std::optional<double> tree_row_scroll_value(double upper, double page, std::uint64_t count,
                                            std::optional<std::uint64_t> index);

}  // namespace qor_toolkit_gtk
