// Confirmation dialogs: the alert they present, the answer they resolve to, scripted answers from
// automation, and the rule that a request is awaited once.
#include "qor_pieces/dialogs/dialog.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/presentation.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::dialog_test {
namespace {

using qor_core::AlertButton;
using qor_core::ModalAnswer;
using qor_pieces::Dialog;
using qor_pieces::Source;

// Both parameters are taken by value because a coroutine keeps them in its frame, where they last
// while the caller is long gone. The shared slot stays an empty optional until the dialog is
// answered.
qor::Async<qor::Unit> await_dialog(Dialog dialog, std::shared_ptr<std::optional<bool>> result) {
  *result = co_await std::move(dialog).present();
  co_return qor::Unit{};
}

// Answers the panic's text, or "no panic" when the body returns normally. Exceptions of other
// types pass through and fail the test.
std::string panic_text_of(const std::function<void()>& body) {
  try {
    body();
  } catch (const qor::Panic& panic) {
    return panic.what();
  }
  return "no panic";
}

// The tests with a waker poll by hand, so a wake-up has nothing to do.
void no_wake(std::uint64_t) {}

class Dialogs : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    // The expected button texts, such as "Cancel", are English, so the language is fixed before a
    // dialog is made.
    qor_localization::set_locale("en");
    // In scripted mode a request is kept as the pending presentation and answered through
    // respond_to_dialog; the backend shows nothing.
    ASSERT_TRUE(qor_core::set_dialog_mode(true).ok());
  }

  // Presents the dialog on a presentation task; the result fills in once it is answered.
  std::shared_ptr<std::optional<bool>> spawn(Dialog dialog) {
    // Three states matter here: empty means not answered yet, false means not confirmed, true
    // means confirmed.
    auto result = std::make_shared<std::optional<bool>>();
    // The task reaches its first poll inside this call, which is why tests can read the pending
    // alert or the backend calls right after spawn.
    EXPECT_NE(
        qor_core::spawn_presentation_task(qor::boxed(await_dialog(std::move(dialog), result))), 0U);
    return result;
  }

  static qor_core::modal::Alert pending_alert() {
    const std::optional<qor_core::PendingPresentation> pending = qor_core::pending_presentation();
    // The flag byte of these stand-ins is one no dialog sends.
    if (!pending) return {"nothing pending", {}, std::nullopt, 255};
    const auto* alert = std::get_if<qor_core::modal::Alert>(&pending->request);
    if (alert == nullptr) return {"not an alert", {}, std::nullopt, 255};
    return *alert;
  }
};

TEST_F(Dialogs, TheAlertHasCancelThenConfirmAndStylesTheConfirmingButtonWhenDestructive) {
  auto first = spawn(Dialog("Reset?"));
  EXPECT_EQ(pending_alert(),
            (qor_core::modal::Alert{"Reset?",
                                    {AlertButton{"Cancel", qor_core::AlertButtonStyle::Cancel},
                                     AlertButton{"OK", qor_core::AlertButtonStyle::Default}},
                                    {},
                                    0}));
  // Button 0 is Cancel. Answering the first dialog clears it away, so the next pending alert is
  // the second one.
  ASSERT_TRUE(qor_core::respond_to_dialog(qor_core::pending_presentation()->id, std::uint64_t{0}));
  settle();

  auto title = qor_reactive::Signal<std::string>::create("Delete all?");
  auto second = spawn(Dialog(Source<std::string>::reactive([title] { return title.get(); }))
                          .message(std::string("This cannot be undone."))
                          .confirm_label(std::string("Delete"))
                          .destructive());
  // Texts are resolved when the dialog is made: a later write changes nothing.
  title.set("changed");
  EXPECT_EQ(pending_alert(), (qor_core::modal::Alert{
                                 "Delete all?",
                                 {AlertButton{"Cancel", qor_core::AlertButtonStyle::Cancel},
                                  AlertButton{"Delete", qor_core::AlertButtonStyle::Destructive}},
                                 std::string("This cannot be undone."),
                                 0}));
  EXPECT_TRUE(calls().empty()) << "a scripted dialog shows nothing";
}

TEST_F(Dialogs, TheButtonsFollowTheLanguageAtTheTimeTheDialogIsMade) {
  // The language has to change before the Dialog is constructed, because that is when the button
  // texts are chosen.
  qor_localization::set_locale("fr");
  spawn(Dialog("Réinitialiser ?"));
  EXPECT_EQ(pending_alert().buttons,
            (std::vector<AlertButton>{AlertButton{"Annuler", qor_core::AlertButtonStyle::Cancel},
                                      AlertButton{"OK", qor_core::AlertButtonStyle::Default}}));
}

// An answer confirms only if it is the integer index 1, the second button. The text "1" is not
// converted, index 2 lies beyond the two buttons, and a list or a dismissal counts as declining.
TEST_F(Dialogs, OnlyTheConfirmingButtonAnswersTrue) {
  const struct {
    const char* name;
    ModalAnswer answer;
    bool confirmed;
  } cases[] = {
      {"confirm", std::uint64_t{1}, true},
      {"cancel", std::uint64_t{0}, false},
      {"another button", std::uint64_t{2}, false},
      {"text", std::string("1"), false},
      {"list", std::vector<std::string>{"/tmp/a"}, false},
      {"dismissed", std::monostate{}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = spawn(Dialog("Sure?"));
    const std::optional<qor_core::PendingPresentation> pending = qor_core::pending_presentation();
    ASSERT_TRUE(pending);
    // Shows that the value checked below comes from the answer and was not there beforehand.
    EXPECT_FALSE(result->has_value());
    ASSERT_TRUE(qor_core::respond_to_dialog(pending->id, c.answer));
    // The answer alone does not fill the slot; the waiting task has to run again to store it.
    settle();
    EXPECT_EQ(*result, std::optional<bool>(c.confirmed));
    EXPECT_FALSE(qor_core::pending_presentation());
  }
}

TEST_F(Dialogs, AnInteractiveDialogIsPresentedOnTheBackendAtTheFirstPoll) {
  ASSERT_TRUE(qor_core::set_dialog_mode(false).ok());
  // Making a request does no work until it is polled. This one never is, so the dialog spawned
  // below is the first to be presented and gets id 1.
  qor::BoxedFuture<bool> request = Dialog("Quit?").present();
  EXPECT_TRUE(calls().empty()) << "nothing is presented before the request is awaited";
  auto result = spawn(Dialog("Quit?"));
  EXPECT_EQ(calls(), (Calls{"present-modal 1 kind 0"}));
  // A dialog shown by the backend is finished by its presentation id, here 1, with the index of
  // the confirming button.
  qor_core::complete_presentation(1, std::uint64_t{1});
  settle();
  EXPECT_EQ(*result, std::optional<bool>(true));
}

TEST_F(Dialogs, ARequestIsAwaitedOnce) {
  const qor::Waker waker(1, no_wake);
  qor::BoxedFuture<bool> request = Dialog("Once").present();
  EXPECT_FALSE(request->poll(waker).has_value());
  // A repeated poll while the dialog is open just reports that it is still waiting.
  EXPECT_FALSE(request->poll(waker).has_value()) << "still waiting";
  ASSERT_TRUE(qor_core::respond_to_dialog(qor_core::pending_presentation()->id, std::uint64_t{1}));
  // This poll hands the answer over and completes the request, so the one after it has to panic.
  EXPECT_EQ(request->poll(waker), std::optional<bool>(true));
  EXPECT_EQ(panic_text_of([&] { request->poll(waker); }),
            "a dialog request was polled after it completed");
}

TEST_F(Dialogs, ARequestThatFailedWhileRunningReleasesItsDialogAndMayNotBePolledAgain) {
  ASSERT_TRUE(qor_core::set_dialog_mode(false).ok());
  const qor::Waker waker(1, no_wake);
  qor::BoxedFuture<bool> request = Dialog("Busy").present();
  // Presenting needs the tree, which is in use here.
  qor_core::with_tree([&](qor_core::Tree&) {
    // The poll happens inside with_tree, so it panics while presenting. The text belongs to the
    // tree, not to the dialog, so only the fact of a panic is checked.
    EXPECT_NE(panic_text_of([&] { request->poll(waker); }), "no panic");
  });
  EXPECT_FALSE(qor_core::pending_presentation());
  // The request remembers that it failed and says so, with a text different from the one for a
  // completed request. The tree is free again here, so this panic comes from the request itself.
  EXPECT_EQ(panic_text_of([&] { request->poll(waker); }),
            "a dialog request was polled after it failed");
}

TEST_F(Dialogs, DroppingAWaitingRequestLeavesNoDialogPending) {
  const qor::Waker waker(1, no_wake);
  qor::BoxedFuture<bool> request = Dialog("Gone").present();
  EXPECT_FALSE(request->poll(waker).has_value());
  ASSERT_TRUE(qor_core::pending_presentation());
  // Destroying the request has to withdraw its dialog; otherwise automation would still see one
  // that nobody awaits.
  request.reset();
  EXPECT_FALSE(qor_core::pending_presentation());
}

}  // namespace
}  // namespace qor_pieces_test::dialog_test
