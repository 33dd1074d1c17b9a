// A preferences window of 3 pages of 20 rows (switches, pickers and text fields) opened to its
// first painted frame: through the settings panel in a tree, filling the preferences window the
// backend hands out for a registered dialog, against an AdwPreferencesWindow with the same rows
// and controls built by hand.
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
#include "qor_core/tree_access.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_toolkit_gtk/dialogs.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "settings_tree.hpp"

namespace {

// Times a 60-row window (3 pages of 20) from its construction to its first painted frame, built in
// two ways, and counts rows as items for both. The panel version describes its pages once; each
// iteration then registers a dialog under the tree root's id, builds the panel below that root and
// asks for the window under the same id. The hand version creates the widgets directly and needs
// no tree. Both destroy their window with the timer paused.
constexpr int kPages = 3;
constexpr int kRowsPerPage = 20;
constexpr int kWidth = 640;
constexpr int kHeight = 720;

using qor_bench::have_adwaita_display;

using qor_bench::kind_of;
using qor_bench::RowKind;

// Presents the window and runs the main loop until its first frame has been painted.
void present_until_painted(GtkWindow* window) {
  // Presenting comes first because it realizes the window, and an unrealized widget has no frame
  // clock to connect to.
  gtk_window_present(window);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
  bool painted = false;
  // The handler writes to a local variable, so it must be disconnected before the function
  // returns, or a later frame would write to a dead stack slot. The loop blocks until a source is
  // ready, so the wait does not spin.
  const gulong handler =
      qor_core::connect(clock, "after-paint", [&painted](GdkFrameClock*) { painted = true; });
  while (!painted) g_main_context_iteration(nullptr, true);
  g_signal_handler_disconnect(clock, handler);
}

void preferences_through_panel(benchmark::State& state) {
  if (!have_adwaita_display()) {
    state.SkipWithError("no display");
    return;
  }
  qor_bench::SettingsTree tree = qor_bench::install_settings_tree(
      {qor_piece_settings::settings_row_renderer(), qor_piece_settings::settings_panel_renderer(),
       qor_piece_settings::settings_slot_renderer()},
      kWidth, kHeight);
  const qor_core::GRef<GtkWidget>& content = tree.content;
  const qor_core::NodeId root = tree.root;

  // Rows of one kind share a signal. All three are made outside the per-iteration owner, because
  // the description that holds them is shown again after that owner is disposed.
  auto flag = qor_reactive::Signal<bool>::create(false);
  auto choice = qor_reactive::Signal<std::uint64_t>::create(0);
  auto text = qor_reactive::Signal<std::string>::create("text");
  qor_piece_settings::Preferences description;
  for (int page = 0; page < kPages; ++page) {
    qor_piece_settings::SettingsSection section("page" + std::to_string(page),
                                                qor_piece_settings::TextSource("Page"));
    for (int i = 0; i < kRowsPerPage; ++i) {
      const std::string title = "Row " + std::to_string(i);
      // The kind is chosen from the index within the page, so the three pages repeat one sequence
      // of kinds.
      switch (kind_of(i)) {
        case RowKind::Toggle:
          // row() consumes the section it is called on, so the result is assigned back before the
          // next row is added.
          section = std::move(section).row({qor_piece_settings::row_kind::Toggle{flag}, title});
          break;
        case RowKind::Choice:
          section = std::move(section).row({qor_piece_settings::row_kind::Choice{
                                                {std::string("One"), std::string("Two")}, choice},
                                            title});
          break;
        case RowKind::TextField:
          section = std::move(section).row(
              {qor_piece_settings::row_kind::TextField{std::nullopt, text}, title});
          break;
      }
    }
    description = std::move(description).section(std::move(section));
  }
  const qor_piece_settings::SharedPreferences prefs =
      std::move(description).own_providers_only().install();

  // The parent is painted before the loop, which keeps its own first frame out of the measurement.
  GtkWidget* parent = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(parent), content.get());
  present_until_painted(GTK_WINDOW(parent));
  for (auto _ : state) {
    // The tree's root stands for the dialog's window root.
    (void)qor_toolkit_gtk::register_dialog(root.bits(), "Preferences", parent, kWidth, kHeight);
    const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
    const qor_core::NodeId panel = qor_reactive::with_owner(owner, [&] {
      return qor_core::build_any(*qor_piece_settings::preferences_panel_content(prefs), root);
    });
    qor_core::relayout();
    // Uses the id registered above, after the panel has been built and laid out. A null result
    // ends the run with an error.
    AdwPreferencesWindow* window = qor_toolkit_gtk::configure_preferences_dialog(root.bits());
    if (window == nullptr) {
      state.SkipWithError("no preferences window");
      break;
    }
    present_until_painted(GTK_WINDOW(window));
    state.PauseTiming();
    // The panel leaves the tree before its owner is disposed and the window destroyed, so the next
    // iteration starts from a root without it.
    qor_core::detach_and_relayout(panel);
    qor_reactive::dispose_owner(owner);
    gtk_window_destroy(GTK_WINDOW(window));
    // Runs what the teardown left pending, without blocking, so that it is not charged to the next
    // iteration.
    while (g_main_context_iteration(nullptr, false)) {
    }
    state.ResumeTiming();
  }
  gtk_window_set_child(GTK_WINDOW(parent), nullptr);
  gtk_window_destroy(GTK_WINDOW(parent));
  state.SetItemsProcessed(state.iterations() * kPages * kRowsPerPage);
  // Drops the tree and this thread's state so that a benchmark run later on the same thread does
  // not inherit them.
  qor_core::install_tree(nullptr);
  qor::reset_thread_state_for_tests();
}
BENCHMARK(preferences_through_panel)->Unit(benchmark::kMillisecond);

void preferences_by_hand(benchmark::State& state) {
  if (!have_adwaita_display()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) {
    // GTK itself holds a top-level window, so the gtk_window_destroy below is what releases it,
    // along with the pages and rows added to it.
    GtkWidget* window = adw_preferences_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), kWidth, kHeight);
    for (int page_index = 0; page_index < kPages; ++page_index) {
      GtkWidget* page = adw_preferences_page_new();
      const std::string name = "page" + std::to_string(page_index);
      adw_preferences_page_set_name(ADW_PREFERENCES_PAGE(page), name.c_str());
      adw_preferences_page_set_title(ADW_PREFERENCES_PAGE(page), "Page");
      GtkWidget* group = adw_preferences_group_new();
      for (int i = 0; i < kRowsPerPage; ++i) {
        GtkWidget* row = qor_bench::hand_built_row(i, 180);
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(group), row);
      }
      adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(group));
      adw_preferences_window_add(ADW_PREFERENCES_WINDOW(window), ADW_PREFERENCES_PAGE(page));
    }
    adw_preferences_window_set_search_enabled(ADW_PREFERENCES_WINDOW(window), true);
    present_until_painted(GTK_WINDOW(window));
    state.PauseTiming();
    gtk_window_destroy(GTK_WINDOW(window));
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kPages * kRowsPerPage);
}
BENCHMARK(preferences_by_hand)->Unit(benchmark::kMillisecond);

}  // namespace
