/*
 * Turns localized text, optional text and toolbar icons into the forms that pieces and nodes take,
 * with an unset text or icon giving none.
 */
#include "qor_pieces/sources/text_source.hpp"

#include <utility>
#include <variant>

namespace qor_pieces {

Source<std::string> localized_source(qor_localization_ui::LocalizedText text) {
  return Source<std::string>(qor_localization_ui::label_from_text(std::move(text)));
}

std::optional<std::string> read_text_untracked(const TextSource& text) {
  if (!text) return std::nullopt;
  return text->read_untracked();
}

std::optional<std::string> read_text(const TextSource& text) {
  if (!text) return std::nullopt;
  return text->read();
}

std::optional<qor_core::ItemIcon> item_icon(ToolbarIcon icon) {
  if (!icon) return std::nullopt;
  if (const auto* symbol = std::get_if<std::uint8_t>(&*icon)) return qor_core::ItemIcon(*symbol);
  // `icon` is this call's own copy, so its string can be moved out.
  return qor_core::ItemIcon(std::get<std::string>(std::move(*icon)));
}

}  // namespace qor_pieces
