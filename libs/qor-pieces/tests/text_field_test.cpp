/*
 * Drives text fields with the events a native widget would report and checks both directions of
 * the flow. A typed text goes from the event through the field into its handle, which is a plain
 * signal, a note-taking handle or a field of a model store. A write to the handle goes back out as
 * a TextFieldUpdate, which the fixture records. Handles with grouped writes also need a commit
 * that ends the run of typing, and the later tests check when it comes and what undo then takes
 * back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "inputs_test_support.hpp"
#include "qor_core/commands.hpp"
#include "qor_model/model_store.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/note_record.hpp"

namespace qor_pieces_test::text_field_test {
namespace {

using qor_core::TextFieldUpdate;
using qor_core::TreeEvent;
using qor_pieces::Source;
using qor_pieces::TextField;
using Notes = std::shared_ptr<std::vector<std::string>>;

// A text handle that notes its grouped writes and commits, as a model field makes them.
struct NotedText {
  qor_reactive::Signal<std::string> text;
  // Shared by copies of the handle, so what the field writes through its own copy appears in the
  // test's list.
  Notes notes;
  std::string get() const { return text.get(); }
  std::string get_untracked() const { return text.get_untracked(); }
  // No test expects a "set" note. With this handle typing must go through set_text_grouped and
  // set_text, and a plain set would break the exact lists compared below.
  void set(std::string value) const {
    // The note is made first, because the next line moves the value away.
    notes->push_back("set " + value);
    text.set(std::move(value));
  }
  void set_text_grouped(std::string value) const {
    notes->push_back("group " + value);
    text.set(std::move(value));
  }
  void set_text(std::string value) const {
    notes->push_back("commit " + value);
    text.set(std::move(value));
  }
};

// The flag tells who already shows the text: true for a text the widget reported itself, false for
// one that has to be written into it.
TextFieldUpdate text_update(std::string text, bool from_widget) {
  return {TextFieldUpdate::Text{std::move(text), from_widget}};
}

class TextFields : public InputsTest {
 protected:
  NotedText noted(std::string initial) {
    return {qor_reactive::Signal<std::string>::create(std::move(initial)), notes};
  }
  Notes notes = std::make_shared<std::vector<std::string>>();
};

// The é takes two bytes in UTF-8, so "héllo" has 5 characters but 6 bytes. An empty optional means
// that nothing had to be cut, which is different from an empty string: "ab" cut to 0 gives "",
// while "" cut to 0 gives no result.
TEST(CutToCharacters, CountsCharactersNotBytes) {
  EXPECT_EQ(qor_pieces::cut_to_characters("héllo wörld", 5), "héllo");
  EXPECT_EQ(qor_pieces::cut_to_characters("héllo wörld", 5)->size(), 6U);
  EXPECT_EQ(qor_pieces::cut_to_characters("héllo", 5), std::nullopt);
  EXPECT_EQ(qor_pieces::cut_to_characters("ab", 0), "");
  EXPECT_EQ(qor_pieces::cut_to_characters("", 0), std::nullopt);
}

TEST_F(TextFields, ALongTextIsCutAtOnceAndTypingComesBackFromTheWidget) {
  auto text = qor_reactive::Signal<std::string>::create("");
  const NodeId field = build(TextField(text).max_length(5));
  // Eleven characters against a limit of five, so the handle receives only "héllo" and the widget,
  // which still shows the long text, must be corrected.
  dispatch(field, TreeEvent::TextChanged{"héllo wörld"});
  EXPECT_EQ(text.get_untracked(), "héllo");
  // The cut text at once, then the written value, which the widget reported itself.
  EXPECT_EQ(inputs().fields, (std::vector<TextFieldUpdate>{text_update("héllo", false),
                                                           text_update("héllo", true)}));

  dispatch(field, TreeEvent::TextChanged{"hé"});
  settle();
  EXPECT_EQ(inputs().fields.back(), text_update("hé", true)) << "typing is not written back";
  // Nine characters pass the limit of five whole: the limit cuts what is typed, not what code
  // writes to the signal.
  text.set("from code");
  settle();
  EXPECT_EQ(inputs().fields.back(), text_update("from code", false));
  // Two updates from the cut, one from "hé" and one from the write in code.
  EXPECT_EQ(inputs().fields.size(), 4U);
}

// A commit is made only while typing is pending. The first Enter commits "ab" before it submits,
// and the second only submits. Gaining focus writes nothing, the first loss commits "abc", and the
// second finds nothing left to commit.
TEST_F(TextFields, EnterCommitsThenSubmitsAndFocusLossCommits) {
  NotedText value = noted("");
  const NodeId field = build(TextField(value).on_submit(
      qor::share_fn<void()>([notes = notes] { notes->push_back("submit"); })));
  dispatch(field, TreeEvent::TextChanged{"a"});
  dispatch(field, TreeEvent::TextChanged{"ab"});
  dispatch(field, TreeEvent::Submitted{});
  dispatch(field, TreeEvent::Submitted{});
  dispatch(field, TreeEvent::TextChanged{"abc"});
  dispatch(field, TreeEvent::FocusChanged{true});
  dispatch(field, TreeEvent::FocusChanged{false});
  dispatch(field, TreeEvent::FocusChanged{false});
  EXPECT_EQ(*notes, (std::vector<std::string>{"group a", "group ab", "commit ab", "submit",
                                              "submit", "group abc", "commit abc"}));
}

// Disposing the owner must not lose typing that has been grouped but not committed, so it makes
// the commit itself. An event that arrives after that is ignored and the text stays "xy".
TEST_F(TextFields, DisposingTheOwnerCommitsAPendingRunOnAModelField) {
  NotedText value = noted("x");
  const NodeId field = build(TextField(value));
  dispatch(field, TreeEvent::TextChanged{"xy"});
  qor_reactive::dispose_owner(owner);
  // Replaced at once, because the field built further down needs a live owner.
  owner = qor_reactive::create_child_owner();
  EXPECT_EQ(*notes, (std::vector<std::string>{"group xy", "commit xy"}));
  dispatch(field, TreeEvent::TextChanged{"late"});
  EXPECT_EQ(value.text.get_untracked(), "xy");

  // A signal holds every keystroke already: nothing more is written.
  auto text = qor_reactive::Signal<std::string>::create("");
  dispatch(build(TextField(text)), TreeEvent::TextChanged{"kept"});
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  EXPECT_EQ(text.get_untracked(), "kept");
}

TEST_F(TextFields, EntryOptionsAreSentOnlyWhenSetAndFollowReactiveFlags) {
  auto text = qor_reactive::Signal<std::string>::create("");
  build(TextField(text));
  EXPECT_TRUE(calls_starting("text-field-options").empty());
  build(TextField(text).kind(qor_pieces::TextContentKind::Digits).secure(true));
  // Kind and secure travel together in one record. The prefix names no node, so this count covers
  // the fields built so far in the test, including the first one, which sent nothing.
  EXPECT_EQ(calls_starting("text-field-options").size(), 1U);

  auto hidden = qor_reactive::Signal<bool>::create(false);
  build(TextField(text).secure(Source<bool>::reactive([hidden] { return hidden.get(); })));
  // A reactive flag that starts as false equals the default, so building sends nothing. Only the
  // change to true adds the second record.
  EXPECT_EQ(calls_starting("text-field-options").size(), 1U);
  hidden.set(true);
  settle();
  EXPECT_EQ(calls_starting("text-field-options").size(), 2U);
}

TEST_F(TextFields, PlaceholderAndEnabledStateFollowTheirSources) {
  auto text = qor_reactive::Signal<std::string>::create("typed");
  auto hint = qor_reactive::Signal<std::string>::create("Name");
  auto enabled = qor_reactive::Signal<bool>::create(true);
  build(TextField(text)
            .placeholder(Source<std::string>::reactive([hint] { return hint.get(); }))
            .enabled(Source<bool>::reactive([enabled] { return enabled.get(); }))
            .padding(4));
  // The text and the placeholder are part of the properties the field is created with, while the
  // enabled state follows as a separate update.
  ASSERT_EQ(inputs().field_props.size(), 1U);
  EXPECT_EQ(inputs().field_props[0].text, "typed");
  EXPECT_EQ(inputs().field_props[0].placeholder, "Name");
  EXPECT_EQ(inputs().fields, (std::vector<TextFieldUpdate>{{TextFieldUpdate::Enabled{true}}}));
  hint.set("Title");
  enabled.set(false);
  settle();
  // The enabled update comes before the placeholder although hint was written first, so the order
  // of updates does not follow the order of the writes.
  EXPECT_EQ(inputs().fields,
            (std::vector<TextFieldUpdate>{{TextFieldUpdate::Enabled{true}},
                                          {TextFieldUpdate::Enabled{false}},
                                          {TextFieldUpdate::Placeholder{"Title"}}}));
}

using qor_testing::Note;
using qor_testing::RecordedDraft;

// A run of edits on the store's own field handle is one undo step, whether Enter, the loss of
// focus or the going of the editor (its owner) ends it.
TEST_F(TextFields, EditsBetweenTwoCommitsOfAModelFieldAreOneUndoStep) {
  enum class End { Enter, FocusLoss, OwnerGone };
  for (const End end : {End::Enter, End::FocusLoss, End::OwnerGone}) {
    // A new store and history for each ending, so the undo count starts afresh.
    RecordedDraft draft;
    auto& store = draft.store;
    auto& history = draft.history;
    auto title = store.field(1, "title", &Note::get_title, &Note::set_title);

    const NodeId field = build(TextField(title));
    for (const char* typed : {"draft 1", "draft 12", "draft 123"}) {
      dispatch(field, TreeEvent::TextChanged{typed});
      // Settling between the keystrokes shows that the group stays open across several rounds of
      // effects and is not closed by each one.
      settle();
    }
    if (end == End::Enter) dispatch(field, TreeEvent::Submitted{});
    if (end == End::FocusLoss) dispatch(field, TreeEvent::FocusChanged{false});
    if (end == End::OwnerGone) {
      qor_reactive::dispose_owner(owner);
      owner = qor_reactive::create_child_owner();
    }
    settle();
    // Closes a group that might still be open, so that the count below is final.
    history->commit_group();
    // A scoped enum has no stream output of its own, so the failure messages print its number.
    const int ending = static_cast<int>(end);
    EXPECT_EQ(title.get_untracked(), "draft 123") << ending;
    EXPECT_EQ(history->undo_count(), 1U) << ending;
    ASSERT_TRUE(history->undo()) << ending;
    // The one undo goes past "draft 12" and "draft 1" straight to the title the record started
    // with.
    EXPECT_EQ(title.get_untracked(), "draft") << ending;
  }
}

// Undo ends the edit being typed first, so it takes back that typing alone and redo brings it
// back; the field reporting back a text undo put in is no edit of the user's.
TEST_F(TextFields, UndoEndsTheEditBeingTypedAndTakesBackOnlyThatTyping) {
  RecordedDraft draft;
  auto& store = draft.store;
  auto& history = draft.history;
  auto title = store.field(1, "title", &Note::get_title, &Note::set_title);
  const NodeId field = build(TextField(title));
  // First step: "draft" becomes "milk", and Enter closes it. The later typing of "milkx" must
  // therefore form a second step.
  dispatch(field, TreeEvent::TextChanged{"milk"});
  dispatch(field, TreeEvent::Submitted{});
  settle();
  history->commit_group();
  qor_core::set_undo_redo_handler(qor::share_fn<void(bool)>([history](bool redo) {
    // Closing the group first makes the unfinished typing a step of its own. Without this the undo
    // would run while "milkx" was still an open edit.
    history->commit_group();
    if (redo) {
      history->redo();
    } else {
      history->undo();
    }
  }));

  dispatch(field, TreeEvent::TextChanged{"milkx"});
  settle();
  ASSERT_TRUE(qor_core::invoke_undo_redo(false));
  settle();
  EXPECT_EQ(title.get_untracked(), "milk");
  // This echo equals the handle's text and must not be recorded as an edit, since the redo below
  // still has to find "milkx".
  dispatch(field, TreeEvent::TextChanged{"milk"});  // the widget showing what undo put back
  settle();
  ASSERT_TRUE(qor_core::invoke_undo_redo(true));
  settle();
  EXPECT_EQ(title.get_untracked(), "milkx");
  dispatch(field, TreeEvent::TextChanged{"milkx"});
  settle();
  // Two undos lead from "milkx" over "milk" to "draft", which proves that neither echo added a
  // step.
  ASSERT_TRUE(qor_core::invoke_undo_redo(false));
  ASSERT_TRUE(qor_core::invoke_undo_redo(false));
  settle();
  EXPECT_EQ(title.get_untracked(), "draft");
  // The handler is set outside the fixture and holds on to this test's history, so it is cleared
  // before the next test.
  qor_core::set_undo_redo_handler({});
}

}  // namespace
}  // namespace qor_pieces_test::text_field_test
