#pragma once
// `Dialog`: a confirmation asked of the user. Presenting it shows a two-button alert (cancel,
// then confirm) through the core's presentation service and answers, when awaited, whether the
// user chose the confirming button. Scripted dialogs are answered by automation the same way.

#include <optional>
#include <string>

#include "qor/async.hpp"
#include "qor_core/modal_request.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

class Dialog {
 public:
  // Every text is resolved now, without tracking. The buttons read "qor_ok" and "qor_cancel" in
  // the current language; no message; not destructive.
  explicit Dialog(Source<std::string> title);

  Dialog message(Source<std::string> text) &&;
  Dialog confirm_label(Source<std::string> text) &&;
  // Styles the confirming button as destructive.
  Dialog destructive(bool on = true) &&;

  // Presents the alert at its first poll and completes with true exactly when the answer is the
  // confirming button (index 1); a cancel, a text or a list answer gives false. Awaited once:
  // polling it after it completed or failed is a programming error.
  qor::BoxedFuture<bool> present() &&;

 private:
  // The alert as the presentation service receives it: the cancel button (style 1), then the
  // confirming one (style 2 when destructive, else 0).
  qor_core::ModalRequest alert() &&;

  std::string title_;
  std::string confirm_label_;
  std::string cancel_label_;
  std::optional<std::string> message_;
  bool destructive_ = false;
};

}  // namespace qor_pieces
