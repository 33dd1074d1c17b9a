#pragma once
// Menus drawn as pieces, for nodes the native context menu cannot serve. `build_menu_panel` draws
// the records as a column of 220-wide rows on a rounded panel; `MenuPopover` presents such a
// panel through a cover over the window, where a context-menu request on its anchor happened,
// over a backdrop that closes it when tapped. The presentation signal holds "menu" while the
// panel shows; taps on the backdrop, the panel or a row clear it, and a row's tap then activates
// the row's command. The panel goes once the backend reports the cover dismissed.

#include <optional>
#include <string>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/color.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/structure/floating_panel.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

// None: no popover is open.
using PresentationSignal = qor_reactive::Signal<std::optional<std::string>>;
// Given the request position, the records of the menu to show; an empty list opens nothing.
using MenuProducer = qor::SharedFn<std::vector<qor_core::MenuItem>(double, double)>;

// The keyed declaration of drawn rows without ids of their own.
extern const qor_core::ElementIdDecl kMenuItemIdDecl;

inline constexpr double kMenuRowWidth = 220.0;
inline constexpr double kMenuPanelRadius = 8.0;
inline constexpr double kDisabledRowOpacity = 0.45;
inline constexpr double kMenuTitleOpacity = 0.55;
inline constexpr qor_core::Color kMenuPanelLight{0.97, 0.97, 0.97, 1.0};
inline constexpr qor_core::Color kMenuPanelDark{0.22, 0.22, 0.24, 1.0};

// The text a drawn row shows: "✓" and an en space when checked, two en spaces when unchecked.
std::string menu_row_text(const qor_core::menu::Action& action);

qor_core::AnyPiece build_menu_panel(std::vector<qor_core::MenuItem> records,
                                    PresentationSignal presentation, PanelPosition position);

class MenuPopover {
 public:
  // Opens on context-menu requests of `anchor` that no native menu serves; the popover's cover
  // is built under `parent`, and its node is the answer.
  static qor_core::NodeId build(qor_core::NodeId anchor, qor_core::NodeId parent,
                                MenuProducer producer);
};

}  // namespace qor_pieces
