#pragma once
// `DeleteAction`: a List's delete action as builder calls. The handler gets the deleted row's
// position; the label is absent until `label` gives it a text that follows the language. It
// converts into the list's `DeleteConfig`, which `List::delete_rows` takes.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_pieces/structure/list_options.hpp"

namespace qor_pieces {

class DeleteAction {
 public:
  template <class F>
  requires std::is_invocable_v<F&, std::uint64_t>
  explicit DeleteAction(F handler) {
    config_.handler = qor::share_fn<void(std::uint64_t)>(std::move(handler));
  }

  // Replaces (and releases) an earlier label.
  DeleteAction label(qor_localization_ui::LocalizedText text) && {
    config_.label = localized_source(std::move(text));
    return std::move(*this);
  }

  operator DeleteConfig() && { return std::move(config_); }

 private:
  DeleteConfig config_;
};

}  // namespace qor_pieces
