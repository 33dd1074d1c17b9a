// The press of a button row, and the confirmation it may ask for first.
#include <optional>
#include <string>
#include <utility>

#include "qor/async.hpp"
#include "qor_core/presentation.hpp"
#include "qor_piece_settings/pref_rows.hpp"

namespace qor_piece_settings {
namespace {

// Everything is taken by value so the coroutine's frame owns it: the dialog can still be open
// after settings_row_action has returned and its references are gone.
qor::Async<qor::Unit> confirm_then_run(std::string title, std::string message,
                                       std::optional<std::string> confirm_label,
                                       qor::SharedFn<void()> action) {
  qor_pieces::Dialog dialog = confirm_dialog_spec(std::move(title)).message(std::move(message));
  if (confirm_label) dialog = std::move(dialog).confirm_label(std::move(*confirm_label));
  dialog = std::move(dialog).destructive();
  const bool confirmed = co_await std::move(dialog).present();
  // An unset action still shows the dialog, but confirming it then runs nothing.
  if (confirmed && action) (*action)();
  co_return qor::Unit{};
}

}  // namespace

qor_pieces::Dialog confirm_dialog_spec(std::string title) {
  return qor_pieces::Dialog(std::move(title));
}

void settings_row_action(const TextSource& title, const std::optional<TextSource>& message,
                         const std::optional<TextSource>& confirm_label,
                         const qor::SharedFn<void()>& action) {
  // Only a missing message skips the question, and the action then runs at once inside the caller;
  // a message that is set but empty still asks first.
  if (!message) {
    if (action) (*action)();
    return;
  }
  std::optional<std::string> label;
  // The texts are read once, untracked, at the press, so the press handler does not come to depend
  // on them.
  if (confirm_label) label = confirm_label->read_untracked();
  qor_core::spawn_presentation_task(qor::boxed(confirm_then_run(
      title.read_untracked(), message->read_untracked(), std::move(label), action)));
}

}  // namespace qor_piece_settings
