#pragma once
// `ListItem`: one row of a list: a title, and optionally a leading icon, a subtitle under the
// title, a trailing detail text, a check mark (or, in their place, one accessory that is either),
// a tint and insets. Where the backend has native list rows (`Cap::ListItem` at level 0) the item
// is one "qor.list_item" node whose reactive options follow their sources through watchers that
// send only real changes; elsewhere it is built from stacks, labels and images.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "qor_core/color.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/symbols.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

// A list item's icon: none, a built-in symbol, the name of an image or icon (fixed or
// reactive), or a closure that may yield either a symbol or a name.
using ListItemIconSource = std::variant<std::monostate, qor_core::Symbol, Source<std::string>,
                                        Source<qor_core::ListItemIcon>>;

// The icon now as the props carry it; a reactive name read tracked.
std::optional<qor_core::ListItemIcon> resolve_list_item_icon(const ListItemIconSource& icon);

class ListItem : public Decoratable<ListItem> {
 public:
  explicit ListItem(Source<std::string> title) : title_(std::move(title)) {}

  ListItem subtitle(Source<std::string> text) && {
    subtitle_ = std::move(text);
    return std::move(*this);
  }
  ListItem detail(Source<std::string> text) && {
    detail_ = std::move(text);
    return std::move(*this);
  }
  ListItem icon(ListItemIconSource icon) && {
    icon_ = std::move(icon);
    return std::move(*this);
  }
  ListItem tint(Source<qor_core::Rgba> color) && {
    tint_ = std::move(color);
    return std::move(*this);
  }
  ListItem check_mark(Source<bool> checked) && {
    check_mark_ = std::move(checked);
    return std::move(*this);
  }
  // The trailing part as one option, a text or a check-mark flag; it takes the place of the
  // detail and the check mark.
  ListItem accessory(Source<qor_core::ListItemAccessory> accessory) && {
    accessory_ = std::move(accessory);
    return std::move(*this);
  }
  // The space around the content; without it the native row keeps its own.
  ListItem insets(Source<qor_core::ListItemInsets> insets) && {
    insets_ = std::move(insets);
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  qor_core::NodeId build_native(qor_core::NodeId parent) &&;
  qor_core::NodeId build_composite(qor_core::NodeId parent) &&;

  std::optional<Source<bool>> check_mark_;
  std::optional<Source<qor_core::Rgba>> tint_;
  Source<std::string> title_;
  std::optional<Source<std::string>> subtitle_;
  std::optional<Source<std::string>> detail_;
  ListItemIconSource icon_;
  std::optional<Source<qor_core::ListItemAccessory>> accessory_;
  std::optional<Source<qor_core::ListItemInsets>> insets_;
};

}  // namespace qor_pieces
