#pragma once
// The texts and icons that toolbar items, menu entries and choice options show. A `TextSource` is
// absent, a fixed text, or a closure (made from a localized text, so it follows the language); a
// `ToolbarIcon` is absent, a built-in symbol's byte, or an icon name.

#include <optional>
#include <string>

#include "qor_core/props.hpp"
#include "qor_core/toolbar_items.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

using TextSource = std::optional<Source<std::string>>;
// A built-in symbol code or an icon name; none shows the label alone.
using ToolbarIcon = std::optional<qor_core::ButtonIcon>;

// A reactive text that follows the language.
Source<std::string> localized_source(qor_localization_ui::LocalizedText text);

// The text now: a fixed text copied, a closure called untracked, absent as none.
std::optional<std::string> read_text_untracked(const TextSource& text);
// The same with a closure's reads tracked.
std::optional<std::string> read_text(const TextSource& text);

// The icon as the core's menu and toolbar records carry it.
std::optional<qor_core::ItemIcon> item_icon(ToolbarIcon icon);

}  // namespace qor_pieces
