/*
 * Builds the native sidebar list as a "qor.nav_menu" node and turns its events into selection
 * changes and calls to the application's reorder or regroup callbacks. The section columns become
 * the node's props once, at the build; the handlers added afterwards share one const copy of the
 * menu and read the current sections and titles from cells. A drag can arrive by two roads, as a
 * question to the reorder guard and as a row event, and the two share a record of the accepted
 * drag so that it is applied once.
 */
#include "nav/nav_menu.hpp"

#include <utility>

#include "nav/nav_sections.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_pieces/structure/binding_effects.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::NodeId;
using qor_core::TreeEvent;

void send_shown(NodeId node, bool shown) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(node, qor_core::NavMenuShown{shown}, false);
  });
}

// Without a mobility function every row can move. A Sorted row counts as movable too; Fixed alone
// stops a move.
bool movable(const MobilityFn& mobility, const SectionValue& section) {
  return mobility == nullptr || (*mobility)(section) != RowMobility::Fixed;
}

// A drag the guard accepted and already handed to the application, in section indexes: the row
// event the same drag raises afterwards must not hand it over a second time.
struct AcceptedDrag {
  // The guard fills this one in Reorder mode and the other in Regroup mode. Each holds a single
  // drag, so a newer accepted one replaces it.
  std::optional<TreeEvent::RowMoved> move;
  std::optional<RegroupRequest> regroup;
};
using SharedAcceptedDrag = std::shared_ptr<qor::BorrowCell<AcceptedDrag>>;

// The rules automation's list moves and user drags ask in place of the list's own.
qor_core::ReorderOverride reorder_guard(std::shared_ptr<NavSectionState> state,
                                        ReorderSpec arrangement, SharedAcceptedDrag accepted) {
  return qor::share_fn<qor::Expected<std::size_t>(std::size_t, std::size_t)>(
      [state = std::move(state), arrangement = std::move(arrangement),
       accepted = std::move(accepted)](std::size_t from,
                                       std::size_t to) -> qor::Expected<std::size_t> {
        using Answer = qor::Expected<std::size_t>;
        // Read afresh on each call, so a drag is judged against the sections as they are now;
        // untracked, so asking subscribes nobody.
        SectionTable table = qor_reactive::untracked([&] { return section_index(*state); });
        if (arrangement.mode == ReorderMode::Reorder) {
          // The application's callback goes in with the check, so this branch makes no call of its
          // own, unlike the regroup branch below.
          const ReorderOutcome outcome =
              check_reorder(table.sections, table.header_titles, arrangement.mobility,
                            arrangement.on_reorder, from, to);
          if (const auto* denied = std::get_if<Denied>(&outcome)) {
            return Answer::failure(std::string(denied->text()));
          }
          // The guard is asked in display positions while row events carry section indexes, so
          // both ends are translated before they are recorded. The table was read before the
          // check, so these are the indexes from before the move. If either position names no
          // section, nothing is recorded.
          const auto row = [&](std::size_t position) {
            return section_at_display(table.size(), table.header_titles, position);
          };
          if (const auto moved = row(from), target = row(to); moved && target) {
            accepted->borrow_mut()->move = TreeEvent::RowMoved{*moved, *target};
          }
          // The answer is the target the check settled on, which need not be the position asked
          // for.
          return static_cast<std::size_t>(std::get<Allowed>(outcome).target);
        }
        // Both steps below use this one model, so the row and group positions found by the first
        // mean the same to the second.
        const SidebarModel model = SidebarModel::from_sections(std::move(table));
        const std::variant<Denied, RegroupRequest> request =
            regroup_request_at_display(model, from, to);
        if (const auto* denied = std::get_if<Denied>(&request)) {
          return Answer::failure(std::string(denied->text()));
        }
        const RegroupRequest& asked = std::get<RegroupRequest>(request);
        const RegroupOutcome outcome =
            check_regroup(model, arrangement.mobility, asked.row, asked.start, asked.before);
        if (const auto* denied = std::get_if<Denied>(&outcome)) {
          return Answer::failure(std::string(denied->text()));
        }
        // An outcome that is neither a refusal nor a plan changes nothing, yet still answers with
        // the position asked for. The drag is recorded before the application is called, and the
        // borrow ends with that statement, so the callback runs with the cell free.
        if (const auto* plan = std::get_if<RegroupPlan>(&outcome)) {
          accepted->borrow_mut()->regroup = asked;
          if (arrangement.on_regroup) (*arrangement.on_regroup)(*plan);
        }
        return to;
      });
}

// A dragged row trades places with another; a fixed one at either end stops it. Rows are
// section indexes; a move the guard already applied is passed over once.
void on_row_moved(const NavMenu& menu, const SharedAcceptedDrag& accepted,
                  const TreeEvent::RowMoved& moved) {
  {
    std::optional<TreeEvent::RowMoved>& applied = accepted->borrow_mut()->move;
    // For example, after the guard accepted 2 to 0, the first event with 2 and 0 clears the record
    // and stops here; a second one like it goes on to the checks below.
    if (applied && applied->from == moved.from && applied->to == moved.to) {
      applied.reset();
      return;
    }
  }
  std::optional<SectionValue> from;
  std::optional<SectionValue> to;
  {
    // The sections are copied out inside this block so the borrow has ended before the
    // application's callback runs, which may itself change them. An index past the end drops the
    // event.
    const auto sections = menu.sections->borrow();
    if (moved.from >= sections->size() || moved.to >= sections->size()) return;
    from = (*sections)[moved.from];
    to = (*sections)[moved.to];
  }
  const MobilityFn& mobility = menu.arrangement.mobility;
  if (!movable(mobility, *from)) return;
  if (!movable(mobility, *to)) return;
  if (menu.arrangement.on_reorder) (*menu.arrangement.on_reorder)(std::move(*from), std::move(*to));
}

// A row dropped into a group; refusals and no-ops are dropped without a word, and a regroup
// the guard already applied is passed over once.
void on_regroup_requested(const NavMenu& menu, const SharedAcceptedDrag& accepted,
                          const TreeEvent::RegroupRequested& request) {
  {
    std::optional<RegroupRequest>& applied = accepted->borrow_mut()->regroup;
    if (applied && *applied == RegroupRequest{request.moved, request.start, request.before}) {
      applied.reset();
      return;
    }
  }
  SectionTable table = qor_reactive::untracked([&] { return section_index(*menu.nav_state); });
  // An event the guard did not apply gets the full check here, against the current sections.
  const RegroupOutcome outcome =
      check_regroup(SidebarModel::from_sections(std::move(table)), menu.arrangement.mobility,
                    request.moved, request.start, request.before);
  if (const auto* plan = std::get_if<RegroupPlan>(&outcome)) {
    if (menu.arrangement.on_regroup) (*menu.arrangement.on_regroup)(*plan);
  }
}

void on_row_chosen(const NavMenu& menu, std::uint64_t row) {
  std::optional<SectionValue> section;
  {
    const auto sections = menu.sections->borrow();
    if (row >= sections->size()) return;
    section = (*sections)[row];
  }
  std::optional<std::string> title;
  {
    // Only an index below the length names a title; a shorter list has none for the row.
    const auto titles = menu.titles->borrow();
    if (row < titles->size()) title = (*titles)[row];
  }
  // Set before the selection is written, so whatever reacts to that write finds the key and title
  // in place.
  qor_core::set_nav_value(section->key(),
                          title ? std::optional<std::string_view>(*title) : std::nullopt);
  menu.selection.set(*section);

  const NavMenuDismiss& dismiss = menu.dismiss;
  // What follows concerns the stacked presentation alone: choosing a row there may also bring up
  // the content list.
  if (!dismiss.on_select || !dismiss.gate || *dismiss.mode->borrow() != qor_core::NavPresentation::Stacked) return;
  // An open gate holds a detail page over the list, so the list is not asked to show. The gate is
  // read after the selection was written and so includes any change that write made to it.
  if (dismiss.gate->get_untracked()) return;
  // Without a predicate, every section counts as having a content list.
  if (dismiss.predicate && !(*dismiss.predicate)(*section)) return;
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(
        dismiss.nav, qor_core::NavCommand{qor_core::NavCommand::SetContentListShown{true}}, false);
  });
}

}  // namespace

qor_core::NavMenuProps nav_menu_props(const SectionTable& columns,
                                      std::optional<std::uint64_t> selected, std::uint8_t flag,
                                      const ReorderSpec& arrangement) {
  qor_core::NavMenuProps props;
  props.selected = selected;
  props.flag = flag;
  if (arrangement.mode != ReorderMode::Off) {
    // Off leaves both flag lists empty, and Reorder fills only the first. In Regroup mode, rows
    // that are Movable, Fixed and Sorted give movable as true, false, true and sorted as false,
    // false, true.
    const bool regroups = arrangement.mode == ReorderMode::Regroup;
    props.movable.reserve(columns.size());
    if (regroups) props.sorted.reserve(columns.size());
    for (const SectionValue& section : columns.sections) {
      const RowMobility mobility =
          arrangement.mobility
              ? qor_reactive::untracked([&] { return (*arrangement.mobility)(section); })
              : RowMobility::Movable;
      props.movable.push_back(mobility != RowMobility::Fixed);
      if (regroups) props.sorted.push_back(mobility == RowMobility::Sorted);
    }
  }
  props.keys.reserve(columns.size());
  props.rows.reserve(columns.size());
  // Each column is indexed without a bounds check, so all of them must be at least as long as the
  // table's size.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    props.keys.push_back(columns.sections[i].key());
    props.rows.push_back(
        qor_core::NavMenuRow{columns.titles[i], columns.icons[i], columns.badges[i],
                             columns.trailing_icons[i], columns.header_titles[i], columns.menus[i],
                             columns.icon_tints[i], columns.trailing_icon_tints[i]});
  }
  props.page_titles = columns.titles;
  props.page_icons = columns.icons;
  return props;
}

NodeId NavMenu::build(NodeId parent) && {
  static const qor_core::SharedLayout layout = std::make_shared<const qor_core::LeafLayout>();
  const NodeId node = qor_core::add_container_node(
      parent, "qor.nav_menu", nav_menu_props(columns, selected, flag, arrangement), layout,
      qor_core::LayoutHints{.fill_width = true, .fill_height = true}, 0);
  *node_slot->borrow_mut() = node;
  // The props already hold what they need, so the copy the handlers keep alive does not carry the
  // build's columns along.
  columns = {};

  auto accepted = std::make_shared<qor::BorrowCell<AcceptedDrag>>();
  if (arrangement.mode != ReorderMode::Off) {
    // The guard gets its own copies of the state and the rules; this has to happen before the menu
    // is moved from below.
    qor_core::set_reorder_override(node, reorder_guard(nav_state, arrangement, accepted));
  }
  // From here on the members are moved from, so everything below reads through the shared copy,
  // which lives as long as a handler holds it.
  auto menu = std::make_shared<const NavMenu>(std::move(*this));

  if (menu->control && menu->control->toggle) {
    watch_property<bool>(menu->control->shown, std::nullopt,
                         [node](const bool& shown) { send_shown(node, shown); });
    qor_core::add_node_handler(node, [menu, node](const TreeEvent& event) {
      if (!event.get_if<TreeEvent::MenuToggled>()) return;
      const Source<bool>& shown = menu->control->shown;
      // The toggle is called only while the source reads false. The source is then read again, so
      // the node is told the actual state even when the application left it unchanged.
      if (!shown.read_untracked()) (*menu->control->toggle)();
      send_shown(node, shown.read_untracked());
    });
  }
  if (menu->on_event) {
    qor_core::add_node_handler(node, [menu](const TreeEvent& event) { (*menu->on_event)(event); });
  }
  // The mode is fixed at the build, so one drag handler at most is added; with Off, drag events
  // reach only the application's own handler.
  if (menu->arrangement.mode == ReorderMode::Regroup) {
    qor_core::add_node_handler(node, [menu, accepted](const TreeEvent& event) {
      if (const auto* request = event.get_if<TreeEvent::RegroupRequested>()) {
        on_regroup_requested(*menu, accepted, *request);
      }
    });
  } else if (menu->arrangement.mode == ReorderMode::Reorder) {
    qor_core::add_node_handler(node, [menu, accepted](const TreeEvent& event) {
      if (const auto* moved = event.get_if<TreeEvent::RowMoved>()) {
        on_row_moved(*menu, accepted, *moved);
      }
    });
  }
  // Added in every mode, since choosing a row does not depend on the arrangement.
  qor_core::add_node_handler(node, [menu](const TreeEvent& event) {
    if (const auto* chosen = event.get_if<TreeEvent::Selected>())
      on_row_chosen(*menu, chosen->index);
  });
  return node;
}

}  // namespace qor_pieces
