/*
 * Shows a two-button alert and reports through a future whether the confirm button was chosen.
 * `Dialog` gathers the texts and style, `alert` turns them into a modal request, and `present`
 * hands that request to a `DialogRequest`. Nothing is presented until that future is first polled.
 * From then on its state moves from request to presentation and ends as finished or failed, after
 * which it must not be polled again.
 */
#include "qor_pieces/dialogs/dialog.hpp"

#include <memory>
#include <utility>
#include <variant>

#include "qor/panic.hpp"
#include "qor_core/presentation.hpp"
#include "qor_localization/localization.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// Position of the confirm button in the list that `Dialog::alert` fills: cancel is 0, confirm is
// 1. The two must change together.
constexpr std::uint64_t kConfirmButton = 1;

std::string translated(std::string_view key) {
  return qor_reactive::untracked([key] { return qor_localization::tr(key); });
}

// The pending request: the alert not yet presented, the presentation it waits on, or the end.
class DialogRequest final : public qor::LocalFuture<bool> {
 public:
  explicit DialogRequest(qor_core::ModalRequest alert) : state_(std::move(alert)) {}

  qor::Poll<bool> poll(const qor::Waker& waker) override {
    // Both end states are checked before the try block, so these panics never pass through the
    // handler below that sets `Failed`.
    if (std::holds_alternative<Finished>(state_)) {
      qor::panic("a dialog request was polled after it completed");
    }
    if (std::holds_alternative<Failed>(state_)) {
      qor::panic("a dialog request was polled after it failed");
    }
    try {
      if (auto* alert = std::get_if<qor_core::ModalRequest>(&state_)) {
        qor::BoxedFuture<qor_core::ModalAnswer> presentation =
            qor_core::begin_presentation(std::move(*alert));
        // Replaces the request with its presentation, so later polls skip this branch. The code
        // then goes straight on to poll it, which hands over the waker in the very first poll.
        state_ = std::move(presentation);
      }
      auto& presentation = std::get<qor::BoxedFuture<qor_core::ModalAnswer>>(state_);
      qor::Poll<qor_core::ModalAnswer> answer = presentation->poll(waker);
      if (!answer) return std::nullopt;
      // The answer is a local value, so it outlives the presentation that this assignment
      // destroys.
      state_ = Finished{};
      const auto* button = std::get_if<std::uint64_t>(&*answer);
      // Cancel (0), or an answer that holds no button index, gives false.
      return button != nullptr && *button == kConfirmButton;
    } catch (...) {
      // Dropping the presentation releases its share of the pending dialog.
      state_ = Failed{};
      throw;
    }
  }

 private:
  struct Finished {};
  struct Failed {};
  std::variant<qor_core::ModalRequest, qor::BoxedFuture<qor_core::ModalAnswer>, Finished, Failed>
      state_;
};

}  // namespace

// Reads the title once; a source that changes later does not alter this dialog. The labels start
// out translated and `confirm_label` can replace the confirm one.
Dialog::Dialog(Source<std::string> title)
    : title_(title.read_untracked()),
      confirm_label_(translated("qor_ok")),
      cancel_label_(translated("qor_cancel")) {}

Dialog Dialog::message(Source<std::string> text) && {
  message_ = text.read_untracked();
  return std::move(*this);
}

Dialog Dialog::confirm_label(Source<std::string> text) && {
  confirm_label_ = text.read_untracked();
  return std::move(*this);
}

Dialog Dialog::destructive(bool on) && {
  destructive_ = on;
  return std::move(*this);
}

qor_core::ModalRequest Dialog::alert() && {
  std::vector<qor_core::AlertButton> buttons;
  // Cancel goes first: the order decides the index that `DialogRequest` compares with
  // `kConfirmButton`.
  buttons.push_back({std::move(cancel_label_), qor_core::AlertButtonStyle::Cancel});
  buttons.push_back({std::move(confirm_label_), destructive_
                                                    ? qor_core::AlertButtonStyle::Destructive
                                                    : qor_core::AlertButtonStyle::Default});
  return qor_core::modal::Alert{std::move(title_), std::move(buttons), std::move(message_), 0};
}

qor::BoxedFuture<bool> Dialog::present() && {
  return std::make_unique<DialogRequest>(std::move(*this).alert());
}

}  // namespace qor_pieces
