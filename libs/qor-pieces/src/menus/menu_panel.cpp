/*
 * Draws a menu as a floating panel and opens it on a context menu request. MenuPopover::build puts
 * a handler on the anchor and builds a cover under the parent; the two share the records, the
 * position and a presentation signal. A request fills the shared data and sets the signal, and the
 * cover then builds its content through build_menu_panel. Clearing the signal, from a row, the
 * panel or the backdrop, closes the menu.
 */
#include "qor_pieces/menus/menu_panel.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "qor_core/appearance.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_pieces/nav/cover.hpp"

namespace qor_pieces {

const qor_core::ElementIdDecl kMenuItemIdDecl{"qor_menu_item", "qor-pieces", "0.6.4", {}, 0, true};

namespace {

using qor_core::AnyPiece;
using qor_core::MenuItem;
using qor_core::NodeId;

constexpr double kRowInset = 12.0;
constexpr double kRowPadding = 5.0;
constexpr qor_core::Color kClear{0, 0, 0, 0};
// The signal holds this text while a menu is open. The cover's callbacks ignore it, so what counts
// is that the signal is set.
constexpr std::string_view kMenuPresentation = "menu";
constexpr std::string_view kCheckPrefix = "\u2713\u2002";
// Two en spaces stand in for the check mark and its space, which keeps unchecked labels roughly in
// line with checked ones.
constexpr std::string_view kNoCheckPrefix = "\u2002\u2002";

// Passed by reference through the recursion of add_rows, so nested submenus append to one flat
// list and go on with the same item count.
struct PanelRows {
  std::vector<AnyPiece> rows;
  std::uint64_t next_item = 0;
  PresentationSignal presentation;
};

EdgeInsets row_insets(double indent) {
  // An indent of 12 gives 12 + 12 = 24 for the second and fourth inset; the other two stay at 5.
  return EdgeInsets{kRowPadding, indent + kRowInset, kRowPadding, indent + kRowInset};
}

void add_rows(PanelRows& panel, std::vector<MenuItem> records, double indent) {
  for (MenuItem& record : records) {
    if (std::holds_alternative<qor_core::menu::Separator>(record.entry)) {
      panel.rows.push_back(Divider().padding(EdgeInsets{4, 0, 4, 0}).into_any());
      continue;
    }
    if (auto* submenu = std::get_if<qor_core::menu::Submenu>(&record.entry)) {
      panel.rows.push_back(Label(std::move(submenu->label))
                               .padding(row_insets(indent))
                               .frame(FrameSpec{kMenuRowWidth, std::nullopt, false})
                               .opacity(kMenuTitleOpacity)
                               .into_any());
      // A submenu does not open separately: its entries follow its title row, one step of 12
      // further in, so a second level sits at 24.
      add_rows(panel, std::move(submenu->entries), indent + kRowInset);
      continue;
    }
    auto& action = std::get<qor_core::menu::Action>(record.entry);
    // Counted for an action with its own id too. If the first action has an id and the second has
    // none, the second is encoded with number 1.
    const std::uint64_t number = panel.next_item++;
    qor_core::ElementId id = action.element_id
                                 ? qor_core::ElementId{std::move(*action.element_id)}
                                 : qor_core::encode_element_key(kMenuItemIdDecl, number);
    auto row = Label(menu_row_text(action))
                   .id(std::move(id))
                   .padding(row_insets(indent))
                   .frame(FrameSpec{kMenuRowWidth, std::nullopt, false});
    // A disabled action, or one with command 0, gets a faded row without a tap handler.
    if (action.enabled && action.command != 0) {
      panel.rows.push_back(
          std::move(row)
              .background(kClear)
              .on_tap([presentation = panel.presentation, command = action.command] {
                // Cleared before the command runs, so a presentation that the command itself sets
                // is not wiped afterwards.
                presentation.set(std::nullopt);
                qor_core::menu_activate(command);
              })
              .into_any());
    } else {
      panel.rows.push_back(std::move(row).opacity(kDisabledRowOpacity).into_any());
    }
  }
}

}  // namespace

// An unset check gives the bare label; true and false each put their prefix before it.
std::string menu_row_text(const qor_core::menu::Action& action) {
  if (!action.checked) return action.label;
  return std::string(*action.checked ? kCheckPrefix : kNoCheckPrefix) + action.label;
}

AnyPiece build_menu_panel(std::vector<MenuItem> records, PresentationSignal presentation,
                          PanelPosition) {
  PanelRows panel{{}, 0, presentation};
  add_rows(panel, std::move(records), 0);
  // Reads the appearance inside the closure, so the surface colour can follow a change of dark
  // mode while the panel is up.
  const ColorSource surface = ColorSource::reactive(
      [] { return qor_core::is_dark_mode() ? kMenuPanelDark : kMenuPanelLight; });
  return VStack<std::vector<AnyPiece>>(std::move(panel.rows), 0, CrossAlignment::Start)
      .padding(EdgeInsets{kRowPadding, 0, kRowPadding, 0})
      .background(surface)
      .corner_radius(kMenuPanelRadius)
      .background(kClear)
      .on_tap([presentation] { presentation.set(std::nullopt); })
      .into_any();
}

namespace {

// The request's point, given in the anchor, in the window the cover spans.
PanelPosition window_point(NodeId anchor, double x, double y) {
  // Adds each node's frame origin on the way up, leaving out the root's. A request at (3, 4) in an
  // anchor at (10, 20), whose parent sits at (100, 50) under the root, gives (113, 74). A node
  // without a frame counts as a default Rect.
  return qor_core::with_tree([&](qor_core::Tree& tree) {
    PanelPosition point{x, y};
    for (NodeId node = anchor;;) {
      const std::optional<NodeId> up = qor_core::TreeStructure(tree).parent(node);
      if (!up) return point;
      const qor_core::Rect frame =
          qor_core::TreeLayout(tree).frame(node).value_or(qor_core::Rect{});
      point.x += frame.x;
      point.y += frame.y;
      node = *up;
    }
  });
}

}  // namespace

NodeId MenuPopover::build(NodeId anchor, NodeId parent, MenuProducer producer) {
  struct Shown {
    std::vector<MenuItem> records;
    PanelPosition position;
  };
  auto presentation = PresentationSignal::create(std::nullopt);
  auto shown = std::make_shared<Shown>();

  add_node_handler_for<qor_core::TreeEvent::ContextMenuRequested>(
      anchor, [=](const qor_core::TreeEvent::ContextMenuRequested& request) {
        // One request, one menu: a node the native menu serves gets no drawn one as well.
        const bool native = qor_core::with_tree([&](qor_core::Tree& tree) {
          return qor_core::TreeHandlers(tree).context_menu_for(anchor) != nullptr;
        });
        if (native) return;
        std::vector<MenuItem> records = (*producer)(request.x, request.y);
        if (records.empty()) return;
        // Records and position must be in place before the signal is set, because the cover's
        // content reads them when it builds in answer to it.
        shown->records = std::move(records);
        shown->position = window_point(anchor, request.x, request.y);
        presentation.set(std::string(kMenuPresentation));
      });

  // The cover spans the window over a clear background; a cleared presentation dismisses it.
  Cover cover;
  cover.background = qor::share_fn<qor_core::Color(const std::string&)>(
      [](const std::string&) { return kClear; });
  cover.presented_route = presentation;
  cover.content = qor::share_fn<AnyPiece(const std::string&)>(
      [shown, presentation](const std::string&) -> AnyPiece {
        // The floating panel stretches the backdrop over its whole area.
        AnyPiece backdrop = Spacer()
                                .background(kClear)
                                .on_tap([presentation] { presentation.set(std::nullopt); })
                                .into_any();
        return FloatingPanel(std::move(backdrop),
                             build_menu_panel(shown->records, presentation, shown->position),
                             shown->position)
            .into_any();
      });
  return std::move(cover).build(parent);
}

}  // namespace qor_pieces
