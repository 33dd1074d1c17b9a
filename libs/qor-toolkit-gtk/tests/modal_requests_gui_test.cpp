// Modal requests on real widgets: alerts and prompts answered by their key bindings and
// responses, file choosers answered through "response", each request answering once.

#include <adwaita.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "backend/modal_requests.hpp"
#include "delivered_events.hpp"
#include "dialog_test_support.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/modal_request.hpp"
#include "qor_core/node_id.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qor_toolkit_gtk::modal_requests_gui_test {
namespace {

using qor_core::AlertButton;
using qor_core::GRef;
using qor_core::PresentationAnswer;
using qor_core::TreeEvent;
namespace modal = qor_core::modal;

// Fixture for requests answered through real widgets. present() hands a request to the backend
// under a fresh id, the test drives the dialog found by shown_alert() or pending_file_chooser(),
// and answers_to() reads the result back from the events recorded since SetUp. Ids are not reused
// within a test, so answers to several requests stay apart.
class ModalRequests : public testing::Test {
 protected:
  void SetUp() override {
    parent_ = gtk_window_new();
    gtk_window_present(GTK_WINDOW(parent_));
    events_ = capture_delivered_events();
  }
  void TearDown() override {
    // Ids run from 1 to next_id_, so this also dismisses requests that were already answered; with
    // no request presented the loop does nothing.
    for (std::uint64_t id = 1; id <= next_id_; ++id) dismiss_modal_request(id);
    for (GtkWidget* dialog : message_dialogs()) gtk_window_destroy(GTK_WINDOW(dialog));
    gtk_window_destroy(GTK_WINDOW(parent_));
    // The predicate is never true, so the loop is pumped for the full timeout and work queued by
    // the destroyed windows runs before the next test.
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(20));
  }

  // Returns a snapshot, because destroying a window changes GTK's live toplevel list; TearDown can
  // therefore destroy while it iterates. The pointers are borrowed.
  static std::vector<GtkWidget*> message_dialogs() {
    std::vector<GtkWidget*> found;
    GListModel* toplevels = gtk_window_get_toplevels();  // owned by GTK
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      // g_list_model_get_item returns a new reference; adopting it releases it at the end of each
      // pass.
      auto window = GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
      // The visibility check leaves out a closed dialog that something still holds a reference to.
      if (ADW_IS_MESSAGE_DIALOG(window.get()) && gtk_widget_get_visible(GTK_WIDGET(window.get())))
        found.push_back(GTK_WIDGET(window.get()));
    }
    return found;
  }

  // Presents the request under a new id and answers that id.
  std::uint64_t present(const qor_core::ModalRequest& request) {
    const std::uint64_t id = ++next_id_;
    present_modal_request(id, request, GTK_WINDOW(parent_));
    return id;
  }
  // Expects exactly one visible alert, which also shows that earlier ones have closed. The check
  // is non-fatal and the result may be null, so callers assert on it before use.
  AdwMessageDialog* shown_alert() {
    const std::vector<GtkWidget*> dialogs = message_dialogs();
    EXPECT_EQ(dialogs.size(), 1u);
    return dialogs.empty() ? nullptr : ADW_MESSAGE_DIALOG(dialogs.back());
  }
  // Scans the whole log without consuming it. Repeated calls are harmless, and a request answered
  // twice yields two elements, which the comparisons with one-element vectors would catch.
  std::vector<PresentationAnswer> answers_to(std::uint64_t id) const {
    std::vector<PresentationAnswer> answers;
    for (const auto& [node, event] : *events_) {
      const auto* answered = event.get_if<TreeEvent::PresentationAnswered>();
      if (answered == nullptr) continue;
      // Checked before the id is compared, so it covers answers to other requests too: all must
      // arrive on the window root.
      EXPECT_EQ(node, qor_core::kWindowRootBits);
      if (answered->presentation == id) answers.push_back(answered->answer);
    }
    return answers;
  }
  // A button activated by a key clicks a moment later.
  void answered(std::uint64_t id) {
    // Waits for the first answer, then keeps pumping so that a late second one would also be
    // recorded.
    EXPECT_TRUE(qor_testing::pump_until([&] { return !answers_to(id).empty(); }));
    settle();
  }
  void settle() {
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(30));
  }

  // Button order matters: the tests expect OK to answer as 0 and Cancel as 1, their positions in
  // this list.
  static modal::Alert ok_cancel() {
    return modal::Alert{"Delete?",
                        {AlertButton{"OK", qor_core::AlertButtonStyle::Default},
                         AlertButton{"Cancel", qor_core::AlertButtonStyle::Cancel}},
                        "Gone for good"};
  }

  GtkWidget* parent_ = nullptr;
  std::shared_ptr<Delivered> events_;
  std::uint64_t next_id_ = 0;
};

// The empty alternative of the answer: no button, text or path was given.
const PresentationAnswer kDismissed = std::monostate{};

TEST_F(ModalRequests, AnAlertAnswersEnterWithTheDefaultAndEscapeWithTheCancelButton) {
  const std::uint64_t entered = present(ok_cancel());
  AdwMessageDialog* dialog = shown_alert();
  ASSERT_NE(dialog, nullptr);
  EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "Delete?");
  EXPECT_STREQ(adw_message_dialog_get_body(dialog), "Gone for good");
  ASSERT_TRUE(press_bound_key(GTK_WIDGET(dialog), GDK_KEY_Return));
  answered(entered);
  // The explicit std::uint64_t selects the variant's button alternative; a plain int would not
  // name it clearly.
  EXPECT_EQ(answers_to(entered), std::vector<PresentationAnswer>{std::uint64_t{0}});
  EXPECT_FALSE(alert_pending(entered));
  EXPECT_TRUE(message_dialogs().empty()) << "answered alerts close";

  const std::uint64_t escaped = present(ok_cancel());
  ASSERT_NE(dialog = shown_alert(), nullptr);
  ASSERT_TRUE(press_bound_key(GTK_WIDGET(dialog), GDK_KEY_Escape));
  settle();
  // Escape counts as pressing the Cancel button, so the answer is its index, 1, and not
  // kDismissed.
  EXPECT_EQ(answers_to(escaped), std::vector<PresentationAnswer>{std::uint64_t{1}});
  EXPECT_TRUE(message_dialogs().empty());
}

TEST_F(ModalRequests, EscapeWithoutACancelButtonDismisses) {
  const std::uint64_t id = present(
      modal::Alert{"Note", {AlertButton{"OK", qor_core::AlertButtonStyle::Default}}, std::nullopt});
  AdwMessageDialog* dialog = shown_alert();
  ASSERT_NE(dialog, nullptr);
  // An absent message shows as an empty body, not as a null string.
  EXPECT_STREQ(adw_message_dialog_get_body(dialog), "");
  ASSERT_TRUE(press_bound_key(GTK_WIDGET(dialog), GDK_KEY_Escape));
  settle();
  EXPECT_EQ(answers_to(id), std::vector<PresentationAnswer>{kDismissed});
}

TEST_F(ModalRequests, ButtonStylesGiveAppearancesTheDefaultAndTheCloseResponse) {
  (void)present(modal::Alert{"Styles",
                             {AlertButton{"A", qor_core::AlertButtonStyle::Default},
                              AlertButton{"B", qor_core::AlertButtonStyle::Destructive},
                              AlertButton{"C", qor_core::AlertButtonStyle::Default},
                              AlertButton{"D", qor_core::AlertButtonStyle::Cancel}},
                             std::nullopt});
  AdwMessageDialog* dialog = shown_alert();
  ASSERT_NE(dialog, nullptr);
  // Response ids are the button positions written as text. Mind the names: a button of style
  // Default gets the SUGGESTED appearance, while the Cancel button keeps ADW_RESPONSE_DEFAULT.
  const std::pair<const char*, AdwResponseAppearance> cases[] = {{"0", ADW_RESPONSE_SUGGESTED},
                                                                 {"1", ADW_RESPONSE_DESTRUCTIVE},
                                                                 {"2", ADW_RESPONSE_SUGGESTED},
                                                                 {"3", ADW_RESPONSE_DEFAULT}};
  for (const auto& [response, appearance] : cases) {
    EXPECT_EQ(adw_message_dialog_get_response_appearance(dialog, response), appearance) << response;
  }
  EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "1"), "B");
  // A (0) and C (2) both have the Default style, and the later one takes Enter.
  EXPECT_STREQ(adw_message_dialog_get_default_response(dialog), "2") << "the last default wins";
  // The close response is what Escape triggers; here it is D, the Cancel button at position 3.
  EXPECT_STREQ(adw_message_dialog_get_close_response(dialog), "3");
}

TEST_F(ModalRequests, AnAlertAnswersOnceWhateverComesAfter) {
  const std::uint64_t id = present(ok_cancel());
  AdwMessageDialog* dialog = shown_alert();
  ASSERT_NE(dialog, nullptr);
  // Keeps the widget valid after the first response closes it, since the second response and the
  // final visibility check still use it.
  const auto held = GRef<GtkWidget>::retain(GTK_WIDGET(dialog));
  // The first response settles the answer as 1; the later "0" and the dismissal must add nothing.
  adw_message_dialog_response(dialog, "1");
  adw_message_dialog_response(dialog, "0");
  dismiss_modal_request(id);
  settle();
  EXPECT_EQ(answers_to(id), std::vector<PresentationAnswer>{std::uint64_t{1}});
  EXPECT_FALSE(gtk_widget_get_visible(held.get()));
}

TEST_F(ModalRequests, DismissingAnOpenAlertAnswersDismissedAndClosesIt) {
  const std::uint64_t id = present(ok_cancel());
  ASSERT_NE(shown_alert(), nullptr);
  dismiss_modal_request(id);
  settle();
  EXPECT_EQ(answers_to(id), std::vector<PresentationAnswer>{kDismissed});
  EXPECT_TRUE(message_dialogs().empty());
}

TEST_F(ModalRequests, APromptAnswersTheTypedTextOnEnterAndNothingOnEscapeOrCancel) {
  // As checked below, the second field is the placeholder, the third the initial text, and the
  // fourth and fifth the labels of "ok" and "cancel".
  const modal::Prompt prompt{"Rename", "Name", "draft", "Rename", "Keep", std::nullopt};
  const std::uint64_t entered = present(prompt);
  AdwMessageDialog* dialog = shown_alert();
  ASSERT_NE(dialog, nullptr);
  GtkWidget* entry = adw_message_dialog_get_extra_child(dialog);
  ASSERT_TRUE(entry != nullptr && GTK_IS_ENTRY(entry));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(entry)), "draft");
  EXPECT_STREQ(gtk_entry_get_placeholder_text(GTK_ENTRY(entry)), "Name");
  EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "ok"), "Rename");
  EXPECT_STREQ(adw_message_dialog_get_response_label(dialog, "cancel"), "Keep");
  // Differs from the initial "draft", so the answer proves that the text is read when the prompt
  // is answered.
  gtk_editable_set_text(GTK_EDITABLE(entry), "final name");
  // Enter in the entry: its text activates the window's default.
  g_signal_emit_by_name(gtk_editable_get_delegate(GTK_EDITABLE(entry)), "activate");
  answered(entered);
  EXPECT_EQ(answers_to(entered), std::vector<PresentationAnswer>{std::string("final name")});

  const std::uint64_t escaped = present(prompt);
  ASSERT_NE(dialog = shown_alert(), nullptr);
  ASSERT_TRUE(press_bound_key(GTK_WIDGET(dialog), GDK_KEY_Escape));
  // Presented without pumping in between, so shown_alert() finds a single dialog only if Escape
  // has already hidden the previous one.
  const std::uint64_t cancelled = present(prompt);
  ASSERT_NE(dialog = shown_alert(), nullptr);
  adw_message_dialog_response(dialog, "cancel");
  settle();
  EXPECT_EQ(answers_to(escaped), std::vector<PresentationAnswer>{kDismissed});
  EXPECT_EQ(answers_to(cancelled), std::vector<PresentationAnswer>{kDismissed});
}

// Adds a real file in its own temporary directory, so that a chooser has an existing path to
// select.
class FileRequests : public ModalRequests {
 protected:
  void SetUp() override {
    ModalRequests::SetUp();
    // mkdtemp replaces the X characters in place, so this must be a writable array.
    char dir_template[] = "/tmp/qor-files-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    dir_ = dir_template;
    file_ = dir_ + "/chosen.txt";
    ASSERT_TRUE(g_file_set_contents(file_.c_str(), "x", 1, nullptr));
  }
  void TearDown() override {
    // Requests are closed before their file goes away; the file is then removed first because
    // rmdir only takes an empty directory.
    ModalRequests::TearDown();
    (void)unlink(file_.c_str());
    (void)rmdir(dir_.c_str());
  }
  // Emits the signal directly, as a native chooser may be a platform dialog with no widgets to
  // press. Handlers run before the emission returns, so answers can be read without pumping.
  static void respond(GtkFileChooserNative* chooser, int response) {
    g_signal_emit_by_name(chooser, "response", response);
  }
  std::string dir_;
  std::string file_;
  qor_testing::LeaksUnchecked leaks_unchecked_;
};

TEST_F(FileRequests, OpeningOneFileAnswersItsPathAndCancellingDismisses) {
  const std::uint64_t chosen = present(modal::OpenFile{"Open", {}, false});
  // The chooser can be looked up as soon as the request is presented, before it is visible.
  GtkFileChooserNative* chooser = pending_file_chooser(chosen);
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_OPEN);
  EXPECT_FALSE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  EXPECT_TRUE(qor_testing::pump_until([&] {
    return gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(chooser));
  })) << "shown at idle";
  const auto file = GRef<GFile>::adopt(g_file_new_for_path(file_.c_str()));
  ASSERT_TRUE(gtk_file_chooser_set_file(GTK_FILE_CHOOSER(chooser), file.get(), nullptr));
  // Setting the file may take effect only after the chooser has loaded its folder, so wait until
  // it reports that file; until then the result can be null.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    const auto current = GRef<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(chooser)));
    return current && g_file_equal(current.get(), file.get());
  }));
  respond(chooser, GTK_RESPONSE_ACCEPT);
  // Even a single selection is answered as a list of paths.
  EXPECT_EQ(answers_to(chosen), std::vector<PresentationAnswer>{std::vector<std::string>{file_}});
  EXPECT_EQ(pending_file_chooser(chosen), nullptr);

  const std::uint64_t cancelled = present(modal::OpenFile{"Open", {}, false});
  ASSERT_NE(chooser = pending_file_chooser(cancelled), nullptr);
  respond(chooser, GTK_RESPONSE_CANCEL);
  EXPECT_EQ(answers_to(cancelled), std::vector<PresentationAnswer>{kDismissed});
}

TEST_F(FileRequests, ADismissedRequestIgnoresItsLateResponseAndIsNeverShown) {
  const std::uint64_t id = present(modal::SelectFolder{"Folder"});
  // Holds the chooser beyond the dismissal, so that its visibility can be checked and a late
  // response sent.
  const auto chooser = GRef<GtkFileChooserNative>::retain(pending_file_chooser(id));
  ASSERT_TRUE(chooser);
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser.get())),
            GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  // Dismissed before the loop runs, so the showing scheduled for idle has not happened yet;
  // settle() then gives it the chance to happen wrongly.
  dismiss_modal_request(id);
  settle();
  EXPECT_FALSE(gtk_native_dialog_get_visible(GTK_NATIVE_DIALOG(chooser.get())));
  respond(chooser.get(), GTK_RESPONSE_ACCEPT);
  // Unlike a dismissed alert, which answers kDismissed, a dismissed file request delivers nothing.
  EXPECT_TRUE(answers_to(id).empty());
}

TEST_F(FileRequests, SavingOffersOneFilterPerEntryWithAPatternPerExtension) {
  const std::uint64_t id =
      present(modal::SaveFile{"Save", "Untitled.png", {{"Images", {"png", "jpg"}}}});
  GtkFileChooserNative* chooser = pending_file_chooser(id);
  ASSERT_NE(chooser, nullptr);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  EXPECT_EQ(gtk_file_chooser_get_action(files), GTK_FILE_CHOOSER_ACTION_SAVE);
  qor_core::GOwned<gchar> name(gtk_file_chooser_get_current_name(files));
  EXPECT_STREQ(name.get(), "Untitled.png");
  const auto filters = GRef<GListModel>::adopt(gtk_file_chooser_get_filters(files));
  ASSERT_EQ(g_list_model_get_n_items(filters.get()), 1u);
  auto filter =
      GRef<GtkFileFilter>::adopt(GTK_FILE_FILTER(g_list_model_get_item(filters.get(), 0)));
  EXPECT_STREQ(gtk_file_filter_get_name(filter.get()), "Images");
  // ref_sink yields a reference owned here whether or not the variant was floating.
  qor_core::GOwned<GVariant> form(g_variant_ref_sink(gtk_file_filter_to_gvariant(filter.get())));
  qor_core::GOwned<gchar> printed(g_variant_print(form.get(), FALSE));
  // Each 0 marks a glob pattern; "png" and "jpg" become "*.png" and "*.jpg" in the order given.
  EXPECT_STREQ(printed.get(), "('Images', [(0, '*.png'), (0, '*.jpg')])");
}

TEST_F(FileRequests, NoFiltersForAnEmptyList) {
  const std::uint64_t id = present(modal::OpenFile{"Open", {}, true});
  GtkFileChooserNative* chooser = pending_file_chooser(id);
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(chooser)));
  const auto filters =
      GRef<GListModel>::adopt(gtk_file_chooser_get_filters(GTK_FILE_CHOOSER(chooser)));
  // With no filters the chooser still returns a list model, just an empty one.
  EXPECT_EQ(g_list_model_get_n_items(filters.get()), 0u);
}

}  // namespace
}  // namespace qor_toolkit_gtk::modal_requests_gui_test
