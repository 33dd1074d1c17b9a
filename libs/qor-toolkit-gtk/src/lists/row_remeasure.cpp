// Every list's rows laid out again after a change of fonts or styles.
#include "lists/row_remeasure.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "frames/frame_coordinator.hpp"
#include "lists/list_records.hpp"
#include "lists/list_views.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_lists.hpp"
#include "widgets/style_generation.hpp"

namespace qor_toolkit_gtk {
namespace {

// The style generation a list's rows were last measured again in, kept with its view: of the
// tasks several changes post before a frame, the first does the work.
constexpr const char* kMeasuredInKey = "qor-rows-measured-in";

struct RowRemeasure {
  bool following = false;
};
thread_local constinit qor::ThreadSlot<RowRemeasure> t_row_remeasure{"row remeasure"};

// The row cells of the list that show one of `items`.
std::vector<GtkWidget*> cells_showing(ListViewState& state,
                                      const std::vector<std::uint64_t>& items) {
  std::vector<GtkWidget*> cells;
  auto tracked = state.tracked.borrow();
  for (const auto& [cell, item] : *tracked) {
    const std::uint64_t key = qor_core::item_key_of(G_OBJECT(cell));
    if (std::find(items.begin(), items.end(), key) != items.end()) cells.push_back(cell);
  }
  return cells;
}

// Runs in the layout of the list's frame, after GTK's: the rows' labels have their new fonts by
// then. A row whose height changed asks GTK for its size again, and GTK lays the window out again
// before it draws the frame.
void remeasure_rows(ListViewState& state) {
  const qor_core::GRef<GObject> view = state.view.lock();
  if (!view) return;
  const std::uint64_t generation = style_generation();
  if (GPOINTER_TO_SIZE(g_object_get_data(view.get(), kMeasuredInKey)) == generation) return;
  const qor_core::NodeId list = qor_core::NodeId::from_bits(state.node);
  std::vector<std::uint64_t> changed;
  if (!qor_core::try_with_tree([&](qor_core::Tree& tree) {
        changed = qor_core::TreeLists(tree).remeasure_list_rows(list);
      })) {
    return;
  }
  g_object_set_data(view.get(), kMeasuredInKey, GSIZE_TO_POINTER(generation));
  for (GtkWidget* cell : cells_showing(state, changed)) gtk_widget_queue_resize(cell);
  if (state.pinned) {
    for (const std::uint64_t item : changed) {
      if (GtkWidget* cell = pinned_cell_for_key(state, item)) gtk_widget_queue_resize(cell);
    }
  }
}

void post_remeasures() {
  for (const auto& [outer, state] : list_records().list_states.entries()) {
    const qor_core::GRef<GObject> view = state->view.lock();
    if (!view || !gtk_widget_get_realized(GTK_WIDGET(view.get()))) continue;
    post_frame_step(GTK_WIDGET(view.get()), FrameStep::RowRemeasure,
                    [weak = std::weak_ptr<ListViewState>(state)] {
                      if (const std::shared_ptr<ListViewState> held = weak.lock()) {
                        remeasure_rows(*held);
                      }
                    });
  }
}

}  // namespace

void follow_style_for_rows() {
  if (std::exchange(t_row_remeasure.get().following, true)) return;
  follow_style_changes(qor::share_fn<void()>([] { post_remeasures(); }));
}

}  // namespace qor_toolkit_gtk
