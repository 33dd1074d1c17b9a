// The row-type-free half of the List: its node and props, the row cache refresh, the handlers
// of moves, deletes, row actions and the first visible row, and the description closures.
#include "qor_pieces/structure/list_shared.hpp"

#include <cmath>
#include <limits>
#include <string_view>

#include "qor_core/event_road.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_pieces/structure/row_collections.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces::detail {
namespace {

constexpr std::string_view kFirstVisibleEvent = "qor-list-first-visible";
constexpr double kAutomaticRowEstimate = 44.0;

// The first-visible number as a row position: none for a negative, infinite or NaN number.
std::optional<std::uint64_t> first_visible_position(double value) {
  // The negated comparison also turns away NaN, for which value >= 0.0 is false. -0.5 gives none,
  // not row 0.
  if (!(value >= 0.0) || std::isinf(value)) return std::nullopt;
  // 2^64: every larger truncated value is capped at the largest position.
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  // Truncates, so 3.9 is row 3. The checks above keep the value in the range where this cast is
  // defined.
  return static_cast<std::uint64_t>(value);
}

void dispatch(const ListShared& list, qor_core::TreeEvent event) {
  qor_core::dispatch_event(list.node.bits(), std::move(event));
}

// What the row sync compares the next change with: the edit the rows keep, else their keys.
void note_pending(ListShared& list) {
  if (list.rows->holds_local_edit()) {
    *list.pending_local.borrow_mut() = true;
  } else {
    *list.pending_keys.borrow_mut() = list.rows->keys();
  }
}

// Must run before the edit, which would itself change what as_refreshed is asked about. The flag
// stays set until the row sync takes it; the sync then does not count the change as an echo of the
// local edit and updates the native list.
void note_behind(ListShared& list) {
  if (!list.rows->as_refreshed()) *list.pending_behind.borrow_mut() = true;
}

// `key` is the row key the guard allowed: a row that took the position since is not deleted.
void delete_row(ListShared& list, std::size_t position, std::uint64_t key) {
  if (position >= list.rows->row_count() || list.rows->key_at(position) != key) return;
  note_behind(list);
  list.rows->remove_at(position);
  {
    // The block ends this borrow before the event goes out, since a handler may lead to code that
    // borrows the section values again. The table is empty in a list without sections, hence the
    // size test.
    auto sections = list.section_values.borrow_mut();
    if (position < sections->size()) {
      sections->erase(sections->begin() + static_cast<std::ptrdiff_t>(position));
    }
  }
  // Noted before the dispatch, because the handler may change the application's data and so set
  // off the row sync, which compares with this note.
  note_pending(list);
  dispatch(list, qor_core::TreeEvent(qor_core::TreeEvent::RowDeleted{position}));
}

// Follows the same order as delete_row: note_behind, the edit, note_pending, then the event. A
// position outside the rows drops the move, while a move with from equal to to still sends its
// event.
void move_row(ListShared& list, std::size_t from, std::size_t to) {
  const std::size_t count = list.rows->row_count();
  if (from >= count || to >= count) return;
  note_behind(list);
  list.rows->move(from, to);
  move_element(*list.section_values.borrow_mut(), from, to);
  note_pending(list);
  dispatch(list, qor_core::TreeEvent(qor_core::TreeEvent::RowMoved{from, to}));
}

// Answers with the row where the move should end, or none if it is refused. A guard may redirect:
// asked for 2 to 5 with a target of 0, the answer is 0. The target is not compared with the row
// count here; move_row does that.
std::optional<std::size_t> can_move(const ReorderConfig& reorder, std::size_t from,
                                    std::size_t to) {
  if (!reorder.enabled.read_untracked()) return std::nullopt;
  if (!reorder.guard) return to;
  const ReorderVerdict verdict = (**reorder.guard)(from, to);
  switch (verdict.kind) {
    case ReorderVerdict::Kind::Allow:
      return to;
    case ReorderVerdict::Kind::Deny:
      return std::nullopt;
    case ReorderVerdict::Kind::Redirect:
      return static_cast<std::size_t>(verdict.target);
  }
  // Reached only by a kind outside the listed ones, which counts as a refusal.
  return std::nullopt;
}

bool can_delete(const DeleteConfig& config, std::size_t position) {
  if (!config.enabled.read_untracked()) return false;
  if (!config.guard) return true;
  return (**config.guard)(position);
}

// The guard's answer carries the row key, which the delete checks.
qor_core::DeleteVerdict delete_verdict(const DeleteConfig& config, const ListRows& rows,
                                       std::size_t position) {
  if (!can_delete(config, position)) return {};
  return {true, rows.key_at(position)};
}

}  // namespace

// Sources are read untracked, so building the list does not tie the surrounding scope to them. The
// mode is only the starting value; start_list creates an effect that sends its later changes.
ListProps list_props(const ListCommon& options, bool activatable, bool selectable) {
  ListProps props;
  // Tag 0 means a fixed height and 1 a measured one, the same numbers that describe_list puts into
  // measure_rows.
  props.row_height.tag = options.row_height.fixed ? 0 : 1;
  props.row_height.value = options.row_height.height;
  if (options.delete_rows && options.delete_rows->label) {
    props.delete_label = options.delete_rows->label->read_untracked();
  }
  props.mode = options.mode.read_untracked();
  props.activatable = activatable;
  props.selectable = selectable;
  props.pass_flag = options.pass_flag;
  props.reorderable = options.reorder.has_value();
  // Only the prop is off for a sectioned list; describe_list still hands over the delete closures.
  props.deletable = options.delete_rows.has_value() && !options.section.has_value();
  props.has_row_actions =
      options.row_actions.has_value() || options.trailing_row_actions.has_value();
  props.sectioned = options.section.has_value();
  props.separators = options.separators;
  return props;
}

qor_core::NodeId add_list_node(qor_core::NodeId parent, const ListProps& props) {
  qor_core::LayoutHints hints;
  hints.fill_width = true;
  hints.fill_height = true;
  return qor_core::add_native_node(parent, qor_core::kListKind, props, hints);
}

std::vector<std::uint64_t> collect_section_values(const SectionFn& section, std::uint64_t start,
                                                  std::uint64_t end) {
  std::vector<std::uint64_t> values;
  // The subtraction is unsigned: a start of 5 and an end of 3 would wrap to a huge reserve. Such a
  // range gives an empty result.
  if (start < end) values.reserve(end - start);
  for (std::uint64_t p = start; p < end; ++p) values.push_back((*section)(p));
  return values;
}

// The row sync calls this tracked, so what the rows and the section function read here is what
// runs the sync again. The snapshot carries either a revision or a copy of the keys: the keys are
// fetched only when the rows give no revision.
RowSnapshot row_cache_refresh(ListShared& list) {
  RowSnapshot snapshot;
  snapshot.revision = list.rows->refresh_revision();
  if (!snapshot.revision) snapshot.keys = list.rows->refresh();
  if (list.section) {
    // Computed before the cell is borrowed, since the section function is the caller's code and
    // could reach this cell itself.
    std::vector<std::uint64_t> values =
        collect_section_values(*list.section, 0, list.rows->row_count());
    *list.section_values.borrow_mut() = std::move(values);
  }
  snapshot.sections = *list.section_values.borrow();
  return snapshot;
}

// Each handler picks its own kind of event and ignores the rest. move_row and delete_row dispatch
// last, so for their events the handlers find the list's rows already edited.
void add_common_handlers(const SharedList& list, const ListCommon& options) {
  const qor_core::NodeId node = list->node;
  if (options.reorder) {
    qor_core::add_node_handler(
        node, [handler = options.reorder->handler](const qor_core::TreeEvent& event) {
          if (const auto* moved = event.get_if<qor_core::TreeEvent::RowMoved>()) {
            (*handler)(moved->from, moved->to);
          }
        });
  }
  if (options.delete_rows) {
    qor_core::add_node_handler(
        node, [handler = options.delete_rows->handler](const qor_core::TreeEvent& event) {
          if (const auto* deleted = event.get_if<qor_core::TreeEvent::RowDeleted>()) {
            (*handler)(deleted->index);
          }
        });
  }
  if (options.row_actions || options.trailing_row_actions) {
    qor_core::add_node_handler(
        node, [leading = options.row_actions,
               trailing = options.trailing_row_actions](const qor_core::TreeEvent& event) {
          const auto* swiped = event.get_if<qor_core::TreeEvent::RowSwiped>();
          if (swiped == nullptr) return;
          const std::optional<RowActionsFn>& actions = swiped->flag == 0 ? leading : trailing;
          if (!actions) return;
          // The actions are asked for anew when the event arrives, so the index is tested against
          // this list: if three were offered and two remain, action 2 does nothing.
          const std::vector<RowAction> offered = (**actions)(swiped->index);
          if (swiped->value < offered.size()) (*offered[swiped->value].handler)();
        });
  }
  if (options.first_visible) {
    qor_core::add_node_handler(
        node, [binding = *options.first_visible](const qor_core::TreeEvent& event) {
          const auto* named = event.get_if<qor_core::TreeEvent::Named>();
          if (named == nullptr) return;
          // The name travels either as the static name or, from a script, as the text.
          const bool ours = named->name == kFirstVisibleEvent ||
                            (named->name.empty() && named->payload == kFirstVisibleEvent);
          if (!ours) return;
          if (std::optional<std::uint64_t> position = first_visible_position(named->value)) {
            binding.set_if_changed(*position);
          }
        });
  }
}

// The closures look at the list when they are called, so they answer for the rows as they stand
// then, not as they were at the build.
qor_core::ListSource describe_list(const SharedList& list, const ListCommon& options,
                                   BuildRowFn build_row, std::optional<BuildRowFn> build_header) {
  qor_core::ListSource source;
  source.measure_rows = options.row_height.fixed ? 0 : 1;
  // A fixed height below 1, or NaN, becomes 1. Measured rows start from the estimate of 44.
  source.row_height =
      options.row_height.fixed ? std::max(1.0, options.row_height.height) : kAutomaticRowEstimate;
  source.row_count = qor::share_fn<std::size_t()>([list] { return list->rows->row_count(); });
  source.row_key = qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
      [list](std::size_t position) -> std::optional<std::uint64_t> {
        if (position >= list->rows->row_count()) return std::nullopt;
        return list->rows->key_at(position);
      });
  source.build_row = std::move(build_row);
  if (options.reorder) {
    source.reorder = qor_core::ListSource::Reorder{
        qor::share_fn<std::optional<std::size_t>(std::size_t, std::size_t)>(
            [reorder = *options.reorder](std::size_t from, std::size_t to) {
              return can_move(reorder, from, to);
            }),
        qor::share_fn<void(std::size_t, std::size_t)>(
            [list](std::size_t from, std::size_t to) { move_row(*list, from, to); })};
  }
  if (options.delete_rows) {
    source.delete_rows = qor_core::ListSource::Delete{
        qor::share_fn<qor_core::DeleteVerdict(std::size_t)>(
            [list, config = *options.delete_rows](std::size_t position) {
              return delete_verdict(config, *list->rows, position);
            }),
        qor::share_fn<void(std::size_t, std::uint64_t)>(
            [list](std::size_t position, std::uint64_t key) { delete_row(*list, position, key); })};
  }
  if (options.row_actions || options.trailing_row_actions) {
    source.swipe = qor_core::ListSource::Swipe{
        qor::share_fn<std::vector<qor_core::SwipeAction>(std::size_t, bool)>(
            [leading = options.row_actions, trailing = options.trailing_row_actions](
                std::size_t position, bool on_trailing) -> std::vector<qor_core::SwipeAction> {
              const std::optional<RowActionsFn>& actions = on_trailing ? trailing : leading;
              if (!actions) return {};
              return resolve_row_actions((**actions)(position));
            }),
        qor::share_fn<void(std::size_t, std::size_t, bool)>(
            [list](std::size_t position, std::size_t action, bool on_trailing) {
              if (position >= list->rows->row_count()) return;
              // The action is not run here. The event reaches the handler from
              // add_common_handlers, which checks the action index and picks the leading or
              // trailing actions by the flag.
              dispatch(*list,
                       qor_core::TreeEvent(qor_core::TreeEvent::RowSwiped{
                           position, action, static_cast<std::uint8_t>(on_trailing ? 1 : 0)}));
            })};
  }
  if (options.section && build_header) {
    source.sections = qor_core::ListSource::Sections{
        qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
            [list](std::size_t position) -> std::optional<std::uint64_t> {
              auto values = list->section_values.borrow();
              // A position past the table answers section 0, not none.
              return position < values->size() ? (*values)[position] : 0;
            }),
        std::move(*build_header)};
  }
  source.report_first_visible = options.first_visible.has_value();
  return source;
}

}  // namespace qor_pieces::detail
