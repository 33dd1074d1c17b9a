#pragma once
// `DeleteAction`: a List's delete action as builder calls: a label (absent until `label` gives it
// a text that follows the language), the handler, which gets the deleted row's position, and the
// flag byte that lets rows be deleted (1 as made). It converts into the list's `DeleteConfig`,
// which `List::delete_rows` takes.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "qor_pieces/structure/list_options.hpp"

namespace qor_pieces {

class DeleteAction {
 public:
  template <class F>
  requires std::is_invocable_v<F&, std::uint64_t>
  explicit DeleteAction(F handler)
      : handler_(qor::share_fn<void(std::uint64_t)>(std::move(handler))) {}

  // Replaces (and releases) an earlier label.
  DeleteAction label(qor_localization_ui::LocalizedText text) && {
    label_ = localized_source(std::move(text));
    return std::move(*this);
  }

  std::uint8_t enabled() const noexcept { return enabled_; }

  // The flag byte becomes the config's fixed enabled source; the action gives no guard.
  operator DeleteConfig() && {
    return DeleteConfig{std::move(label_), std::move(handler_), std::nullopt,
                        Source<bool>(enabled_ != 0)};
  }

 private:
  std::optional<Source<std::string>> label_;
  qor::SharedFn<void(std::uint64_t)> handler_;
  std::uint8_t enabled_ = 1;
};

}  // namespace qor_pieces
