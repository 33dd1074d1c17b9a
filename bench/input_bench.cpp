// One keystroke in a text field bound to a model field, on the recording backend: the event, the
// text handler, the grouped write, the text effect and its update of the node, for a 10- and a
// 1,000-character text. Each iteration alternates between adding a character and taking it away.
// The yardstick, under the display: the same edits made with gtk_editable_insert_text and
// gtk_editable_delete_text on a GtkEntry holding the same text.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "headless_tree.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/note_record.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/recording_backend.hpp"

namespace {

using qor_core::NodeId;

using qor_testing::Note;

using qor_bench::HeadlessTree;

// Argument: the length of the text in characters.
void text_field_keystroke(benchmark::State& state) {
  HeadlessTree tree;
  const std::string base(static_cast<std::size_t>(state.range(0)), 'a');
  const std::string longer = base + "b";
  auto store = qor_model::ModelStore<Note>::create();
  store.push(Note{1, base});
  auto title = store.field(1, "title", &Note::get_title, &Note::set_title);
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  const NodeId field = qor_reactive::with_owner(
      owner, [&] { return qor_pieces::TextField(title).build(tree.root()); });
  bool grow = true;
  for (auto _ : state) {
    qor_core::dispatch_event(field.bits(), qor_core::TreeEvent::TextChanged{grow ? longer : base});
    qor_reactive::drain_effects();
    grow = !grow;
    if (tree.log().size() > 4096) {
      state.PauseTiming();
      tree.log().clear();
      state.ResumeTiming();
    }
  }
  // The last keystroke reached the record.
  if (title.get_untracked() != (grow ? base : longer)) state.SkipWithError("keystrokes were lost");
  qor_reactive::dispose_owner(owner);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(text_field_keystroke)->Arg(10)->Arg(1000)->Unit(benchmark::kNanosecond);

bool have_display() {
  static const bool display = gtk_init_check();
  return display;
}

void gtk_entry_keystroke(benchmark::State& state) {
  if (!have_display()) {
    state.SkipWithError("no display");
    return;
  }
  const std::string base(static_cast<std::size_t>(state.range(0)), 'a');
  const auto held = qor_core::GRef<GtkWidget>::retain(gtk_entry_new());
  GtkWidget* entry = held.get();
  gtk_editable_set_text(GTK_EDITABLE(entry), base.c_str());
  const int length = static_cast<int>(base.size());
  bool grow = true;
  for (auto _ : state) {
    if (grow) {
      int position = length;
      gtk_editable_insert_text(GTK_EDITABLE(entry), "b", 1, &position);
    } else {
      gtk_editable_delete_text(GTK_EDITABLE(entry), length, length + 1);
    }
    grow = !grow;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(gtk_entry_keystroke)->Arg(10)->Arg(1000)->Unit(benchmark::kNanosecond);

}  // namespace
