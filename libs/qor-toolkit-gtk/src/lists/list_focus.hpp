#pragma once

// Where the keyboard focus goes in a list view, decided in one place for every way it comes back
// to a list: a change of the rows taking out the focused row, the focus coming back after the
// focused widget went, Escape in the search field that searches the list. The selected row goes
// first; else the row in the place of rows the change being drawn took out (the last row when
// they ended the list); else where GTK puts it. A row not built yet takes the focus in the layout
// that builds it, the list holding it meanwhile. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "corrections/gtk_corrections.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/lists.hpp"

namespace qor_toolkit_gtk {

struct ListViewState;

// What a list keeps for its focus, in its record.
struct ListFocusMarks {
  // Where the change being drawn took rows out, until the frame that draws it is painted.
  std::optional<std::uint64_t> rows_left_at;
  // Counts the notes of rows_left_at: a frame painted clears only the note it was asked for.
  std::uint64_t rows_left_notes = 0;
  // The row that takes the focus once the list's layout builds it.
  std::optional<std::uint64_t> awaited_row;
};

// What a change of the rows leaves for the focus, from the changes in order and the position the
// focused row had before them when they take it out.
struct SplicedFocus {
  // Where the change took rows out for good: the focused row's place when it went, else the
  // place of the first rows taken out when the change takes out more rows than it puts in.
  std::optional<std::uint64_t> rows_left_at;
  // Where the focused row is now when the change put it back (a move, as a drag makes).
  std::optional<std::uint64_t> focused_moved_to;
};
SplicedFocus spliced_focus(const std::vector<qor_core::ListUpdate::Splice>& splices,
                           std::optional<std::uint64_t> focused);

// The row of a list of `count` rows that takes the focus: the selected row, else the row at the
// place rows left (the last row when they ended the list); none leaves the choice to GTK.
std::optional<std::uint64_t> row_taking_focus(std::optional<std::uint64_t> selected,
                                              std::optional<std::uint64_t> rows_left_at,
                                              std::uint64_t count);

// Notes where a change took rows out, for a focus coming back to the list while the frame that
// draws the change runs; the note goes once that frame is painted.
void note_rows_left(ListViewState& state, std::uint64_t place);

// A row of the list was bound at `position`: when it is the row awaited, it takes the focus once
// the layout binding it is done.
void row_built(ListViewState& state, std::uint64_t position);

// The row awaited is forgotten: the rows are about to move under it.
void forget_awaited_row(ListViewState& state);

// The position of the row holding the window's focus in the list; none when the focus is
// elsewhere (or on the list itself).
std::optional<std::uint64_t> focused_row(ListViewState& state);

// Keeps the keyboard focus in the list across a change that takes out the focused row. That row
// going would leave GTK to move the focus on to the window's first control (a header button), so
// the focus is let go before the change and given back after it.
class KeptFocus {
 public:
  // `goes` answers whether the change takes out the row at a position.
  template <class Goes>
  KeptFocus(ListViewState& state, Goes goes) {
    if (!correction_needed(GtkCorrection::ListRowFocus)) return;
    const std::optional<std::uint64_t> focused = focused_row(state);
    if (focused && goes(*focused)) hold(state, *focused);
  }
  KeptFocus(const KeptFocus&) = delete;
  KeptFocus& operator=(const KeptFocus&) = delete;

  // The position the focused row had before the change took it out; none when it stays.
  std::optional<std::uint64_t> taken_from() const { return taken_from_; }

  // After a change of the rows that leaves `count` in the model: notes where it took rows out,
  // and gives the focus back to the focused row where it moved, else where the list puts it.
  void give_back(ListViewState& state, std::uint64_t count, const SplicedFocus& after);
  // After a reload that took out the focused row, its place at `left_at`.
  void give_back(ListViewState& state, std::uint64_t count, std::uint64_t left_at);

 private:
  void hold(ListViewState& state, std::uint64_t position);

  qor_core::GWeak<GtkWidget> view_;
  std::optional<std::uint64_t> taken_from_;
};

// Gives the keyboard focus to `view` (a list view) where the user can go on from, with the
// changes waiting for the list applied first: the row the list's focus choice names, scrolled to;
// else where GTK puts it. False when nothing took the focus.
bool focus_list_view(GtkWidget* view);

// The first shown list view at or under `top`, depth first, leaving out the part under
// `searched` (a part looked through already).
GtkWidget* shown_list_view(GtkWidget* top, GtkWidget* searched = nullptr);

// Gives the focus to the nearest shown list around a place, `around` holding the widgets around
// it innermost first. False when none took it.
bool focus_nearest_list(const std::vector<qor_core::GRef<GtkWidget>>& around);

// While it lives, the text of `search` is being changed by the user: a list whose rows change
// meanwhile is the list the field searches.
class SearchEdit {
 public:
  explicit SearchEdit(GtkWidget* search);
  ~SearchEdit();
  SearchEdit(const SearchEdit&) = delete;
  SearchEdit& operator=(const SearchEdit&) = delete;

 private:
  qor_core::GWeak<GtkWidget> previous_;
};

// A list's rows are changing: while a search is being edited, the list is the one it searches.
void rows_changing(const std::shared_ptr<ListViewState>& state);

// Gives the focus to the list `search` searches: the last list its text changed, while shown;
// until its text has changed one, the nearest shown list around the field. False when none took
// it.
bool focus_searched_list(GtkWidget* search);

}  // namespace qor_toolkit_gtk
