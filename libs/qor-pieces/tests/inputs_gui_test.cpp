// Text fields built through the GTK backend: a run of edits in the GtkEntry of one bound to a
// model field, ended by Enter, is stored and undone as one step; the entry options reach the
// GtkEntry and follow a reactive secure flag.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

#include "pieces_gui_support.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_model/model_store.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/note_record.hpp"

namespace inputs_gui_test {
namespace {

using qor_core::NodeId;

using qor_testing::Note;
using qor_testing::RecordedDraft;

class InputsGui : public qor_pieces_test::GtkTreeTest {};

TEST_F(InputsGui, EditsInTheEntryEndedByEnterAreOneUndoStep) {
  // The draft's record 1 starts with the title "draft". The closing undo must bring back that
  // text, both in the model and in the entry.
  RecordedDraft draft;
  auto& store = draft.store;
  auto& history = draft.history;
  auto title = store.field(1, "title", &Note::get_title, &Note::set_title);

  const NodeId field = qor_reactive::with_owner(owner_, [&] {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    return qor_pieces::TextField(title).build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* entry = widget_of(field);
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "draft");

  // Each call replaces the whole text, so the field sees three separate changes. No Enter comes
  // between them, which is what keeps them in one run.
  for (const char* typed : {"draft 1", "draft 12", "draft 123"}) {
    gtk_editable_set_text(GTK_EDITABLE(entry), typed);
  }
  // GtkEntry emits "activate" when Enter is pressed, so emitting it here ends the run without a
  // real key event.
  g_signal_emit_by_name(entry, "activate");
  ASSERT_TRUE(qor_testing::pump_until([&] { return title.get_untracked() == "draft 123"; }));
  // The condition is never true, so this runs the main loop for the full 50 ms. A late write from
  // the model back to the entry would land in that time and show up in the next check.
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "draft 123");

  // One undo goes from "draft 123" straight to "draft", past "draft 1" and "draft 12". The second
  // undo returns false because no step is left.
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(title.get_untracked(), "draft");
  EXPECT_FALSE(history->undo()) << "the three edits were one step";
  // The model changes within undo() itself, but the entry is given main loop turns to follow it,
  // so its text is awaited rather than read at once.
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))) == "draft"; }));
}

TEST_F(InputsGui, ASecureDigitsFieldIsAPinEntryUntilItIsNoLongerSecure) {
  auto text = qor_reactive::Signal<std::string>::create("1234");
  auto secure = qor_reactive::Signal<bool>::create(true);
  // The secure source reads its signal inside the closure, so a later set() reaches the built
  // entry. Digits together with secure gives the PIN purpose and hidden text, and Digits alone
  // gives the DIGITS purpose with visible text.
  const NodeId field = qor_reactive::with_owner(owner_, [&] {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    return qor_pieces::TextField(text)
        .kind(qor_pieces::TextContentKind::Digits)
        .max_length(4)
        .secure(qor_pieces::Source<bool>::reactive([secure] { return secure.get(); }))
        .build(root);
  });
  GtkWidget* entry = widget_of(field);
  ASSERT_TRUE(GTK_IS_ENTRY(entry));
  EXPECT_EQ(gtk_entry_get_input_purpose(GTK_ENTRY(entry)), GTK_INPUT_PURPOSE_PIN);
  EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(entry)));
  EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(entry)), 4);

  secure.set(false);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_entry_get_visibility(GTK_ENTRY(entry)); }));
  // The pointer is compared because a rebuilt entry could show the same properties while losing
  // its focus and cursor.
  EXPECT_EQ(widget_of(field), entry) << "the same entry, changed in place";
  EXPECT_EQ(gtk_entry_get_input_purpose(GTK_ENTRY(entry)), GTK_INPUT_PURPOSE_DIGITS);
}

}  // namespace
}  // namespace inputs_gui_test
