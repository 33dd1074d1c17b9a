// A settings page of 50 rows (switches, pickers and text fields) built and laid out through the
// settings row renderer, against the same 50 action rows with the same GTK controls built and
// allocated by hand.
#include <adwaita.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "hand_built_rows.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "settings_tree.hpp"

namespace {

// Compares two ways of producing a 50-row page, up to the point where GTK has allocated it; no
// window is presented and no frame is painted. The renderer version keeps one tree and one set of
// row descriptions, and in each iteration turns them into pieces, builds these under a fresh owner
// and lays out the tree. The hand version makes a plain vertical box of widgets. Both finish
// through allocate() and release their page with the timer paused.
constexpr int kRows = 50;
constexpr int kPageWidth = 600;
constexpr int kPageHeight = 3000;

using qor_bench::have_adwaita_display;

using qor_bench::kind_of;
using qor_bench::RowKind;

// GTK expects a widget to be measured before it is allocated. The natural height for a width of
// 600 is used when it exceeds kPageHeight: 3400 stays 3400, while 2500 is raised to 3000.
void allocate(GtkWidget* widget) {
  int height = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, kPageWidth, nullptr, &height, nullptr,
                     nullptr);
  gtk_widget_allocate(widget, kPageWidth, std::max(height, kPageHeight), -1, nullptr);
}

void settings_page_through_renderer(benchmark::State& state) {
  if (!have_adwaita_display()) {
    state.SkipWithError("no display");
    return;
  }
  qor_bench::SettingsTree tree = qor_bench::install_settings_tree(
      {qor_piece_settings::settings_row_renderer(), qor_piece_settings::settings_slot_renderer()},
      kPageWidth, kPageHeight);
  const qor_core::GRef<GtkWidget>& content = tree.content;
  const qor_core::NodeId root = tree.root;

  // Made once, outside the per-iteration owner, since the rows that refer to these signals are
  // built again in each iteration.
  auto flag = qor_reactive::Signal<bool>::create(false);
  auto choice = qor_reactive::Signal<std::uint64_t>::create(0);
  auto text = qor_reactive::Signal<std::string>::create("text");
  std::vector<qor_piece_settings::SettingsRow> rows;
  for (int i = 0; i < kRows; ++i) {
    const std::string title = "Row " + std::to_string(i);
    switch (kind_of(i)) {
      case RowKind::Toggle:
        rows.emplace_back(qor_piece_settings::row_kind::Toggle{flag}, title);
        break;
      case RowKind::Choice:
        rows.emplace_back(
            qor_piece_settings::row_kind::Choice{{std::string("One"), std::string("Two")}, choice},
            title);
        break;
      case RowKind::TextField:
        rows.emplace_back(qor_piece_settings::row_kind::TextField{std::nullopt, text}, title);
        break;
    }
  }
  for (auto _ : state) {
    // The stack takes its pieces by move, so they are made anew from the rows each time, and that
    // cost is part of the measurement.
    std::vector<qor_core::AnyPiece> pieces;
    for (const qor_piece_settings::SettingsRow& row : rows) {
      pieces.push_back(*qor_piece_settings::native_settings_row(nullptr, row, false));
    }
    const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
    const qor_core::NodeId page = qor_reactive::with_owner(owner, [&] {
      return qor_core::build_any(
          qor_core::box_piece(
              qor_pieces::VStack(std::move(pieces), 0, qor_pieces::CrossAlignment::Start)
                  .fill(true, false)),
          root);
    });
    // The tree's own layout runs first; GTK then allocates the fixed container that the tree draws
    // into.
    qor_core::relayout();
    allocate(content.get());
    state.PauseTiming();
    // The nodes are detached before the owner behind them is disposed, which leaves the root ready
    // for the next page.
    qor_core::detach_and_relayout(page);
    qor_reactive::dispose_owner(owner);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  qor_core::install_tree(nullptr);
  qor::reset_thread_state_for_tests();
}
BENCHMARK(settings_page_through_renderer)->Unit(benchmark::kMillisecond);

void settings_page_by_hand(benchmark::State& state) {
  if (!have_adwaita_display()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    // No window holds this box, so this reference is what keeps it and its rows alive.
    auto page = qor_core::GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    for (int i = 0; i < kRows; ++i) {
      GtkWidget* row = qor_bench::hand_built_row(i, 160);
      // Each row gets a list box of its own, so the page holds 50 lists of one row, not one list
      // of 50.
      GtkWidget* list = gtk_list_box_new();
      gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
      gtk_list_box_append(GTK_LIST_BOX(list), row);
      gtk_box_append(GTK_BOX(page.get()), list);
    }
    allocate(page.get());
    state.PauseTiming();
    // Released here explicitly, because at the end of the scope the timer would be running again
    // and freeing the widgets would be counted.
    page.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(settings_page_by_hand)->Unit(benchmark::kMillisecond);

}  // namespace
