#pragma once
// `List`: keyed rows in a native list node ("qor.list") that realises only the rows on screen.
// The rows come from a `KeyedRows` or a `StoreRows`; each realised cell is built by the row
// builder inside an owner of its own and rebound when the native list reuses it. The build
// registers the node handlers that turn the list's events into the application's callbacks,
// binds the description through which the native side reads the rows, and creates the effects
// that keep the native list in step with the rows, the selection and the reactive options.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor/panic.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/piece_builder.hpp"
#include "qor_pieces/structure/keyed_rows.hpp"
#include "qor_pieces/structure/list_options.hpp"
#include "qor_pieces/structure/list_shared.hpp"
#include "qor_pieces/structure/row_collections.hpp"
#include "qor_pieces/structure/store_rows.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces {

namespace detail {

// A realised cell's handle: shows the row at another position in the cell's signals.
template <class Rows>
class CellRebind final : public qor_core::RowHandle {
 public:
  CellRebind(std::shared_ptr<Rows> rows, typename Rows::RowSignals cell)
      : rows_(std::move(rows)), cell_(std::move(cell)) {}
  void rebind(std::uint64_t position) override {
    rows_->rebind_at(cell_, static_cast<std::size_t>(position));
  }

 private:
  std::shared_ptr<Rows> rows_;
  typename Rows::RowSignals cell_;
};

// The handle of a cell realised for a position without a row.
class NoRow final : public qor_core::RowHandle {
 public:
  void rebind(std::uint64_t) override {}
};

template <class Rows, class Builder>
BuildRowFn build_row_with(std::shared_ptr<Rows> rows, Builder builder) {
  return qor::share_fn<qor_core::BuiltRow(std::size_t, qor_core::NodeId)>(
      [rows = std::move(rows), builder = std::move(builder)](std::size_t position,
                                                             qor_core::NodeId cell) {
        const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
        try {
          return qor_reactive::with_owner(owner, [&]() -> qor_core::BuiltRow {
            std::optional<typename Rows::RowSignals> signals = rows->row_signals_at(position);
            if (!signals) return {owner, std::make_shared<NoRow>()};
            const qor_reactive::OwnerKey content = qor_reactive::create_child_owner();
            qor_reactive::with_owner(content,
                                     [&] { qor_core::build_any((*builder)(*signals), cell); });
            return {owner, std::make_shared<CellRebind<Rows>>(rows, std::move(*signals))};
          });
        } catch (...) {
          // Nobody gets the owner of a row that failed to build, so its effects go with it.
          qor_reactive::dispose_owner(owner);
          throw;
        }
      });
}

}  // namespace detail

template <class Rows>
class List : public Decoratable<List<Rows>> {
 public:
  using Key = typename Rows::Key;
  using RowSignals = typename Rows::RowSignals;
  using RowBuilder = qor::SharedFn<qor_core::AnyPiece(const RowSignals&)>;
  using KeyFn = qor::SharedFn<void(const Key&)>;
  using KeysFn = qor::SharedFn<void(const std::vector<Key>&)>;

  List(std::shared_ptr<Rows> rows, RowBuilder row) : row_(std::move(row)), rows_(std::move(rows)) {}
  template <class F>
  static List of(std::shared_ptr<Rows> rows, F row) {
    static_assert(kBuildsAnyPiece<F, const RowSignals&>,
                  "List: the row builder must return qor_core::AnyPiece; end the piece it builds "
                  "with .into_any()");
    return List(std::move(rows),
                qor::share_fn<qor_core::AnyPiece(const RowSignals&)>(std::move(row)));
  }

  // The closure setters box the closure they are given into a slot of its own; a second call
  // replaces (and releases) the first.
  List row_height(RowHeight height) && { return set(options_.row_height, height); }
  List delete_rows(DeleteConfig config) && { return set(options_.delete_rows, std::move(config)); }
  template <class F>
  requires std::is_invocable_v<F&, const Key&> List on_select(F f) && {
    return set(on_select_, qor::share_fn<void(const Key&)>(std::move(f)));
  }
  template <class F>
  requires std::is_invocable_v<F&, const Key&> List on_activate(F f) && {
    return set(on_activate_, qor::share_fn<void(const Key&)>(std::move(f)));
  }
  template <class F>
  requires std::is_invocable_v < F&, const std::vector<Key>
  & > List on_selection_change(F f) && {
    return set(on_selection_change_, qor::share_fn<void(const std::vector<Key>&)>(std::move(f)));
  }
  template <class F>
  requires std::is_invocable_r_v<std::vector<std::uint64_t>, F&> List selected_positions(F f) && {
    return set(options_.selected_positions,
               qor::share_fn<std::vector<std::uint64_t>()>(std::move(f)));
  }
  // The bound value of a row is its row key: a `StoreRows` row's record id.
  List selection(qor_reactive::Binding<std::optional<std::uint64_t>> binding) && {
    return set(options_.selection, std::move(binding));
  }
  // Read and written through the signal only.
  List selection(qor_reactive::Signal<std::optional<std::uint64_t>> signal) && {
    return std::move(*this).selection(
        qor_reactive::Binding<std::optional<std::uint64_t>>::from_signal(signal));
  }
  List refresh_trigger(qor_reactive::Trigger trigger) && {
    return set(options_.refresh_trigger, trigger);
  }
  List scroll_to(qor_reactive::Binding<std::optional<std::uint64_t>> binding) && {
    return set(options_.scroll_to, std::move(binding));
  }
  List first_visible(qor_reactive::Binding<std::uint64_t> binding) && {
    return set(options_.first_visible, std::move(binding));
  }
  List reorder(ReorderConfig config) && { return set(options_.reorder, std::move(config)); }
  template <class F>
  requires std::is_invocable_r_v<std::vector<RowAction>, F&, std::uint64_t> List
  row_actions(F f) && {
    return set(options_.row_actions,
               qor::share_fn<std::vector<RowAction>(std::uint64_t)>(std::move(f)));
  }
  template <class F>
  requires std::is_invocable_r_v<std::vector<RowAction>, F&, std::uint64_t> List
  trailing_row_actions(F f) && {
    return set(options_.trailing_row_actions,
               qor::share_fn<std::vector<RowAction>(std::uint64_t)>(std::move(f)));
  }
  List mode(Source<bool> mode) && { return set(options_.mode, std::move(mode)); }
  List sections(SectionFn section, RowBuilder header) && {
    options_.section = std::move(section);
    header_ = std::move(header);
    return std::move(*this);
  }
  List pass_flag(bool flag) && { return set(options_.pass_flag, flag); }
  List refresh_rows_on_change(bool flag) && { return set(options_.refresh_rows_on_change, flag); }
  List separators(bool on) && {
    return set(options_.separators,
               on ? qor_core::ListSeparators::On : qor_core::ListSeparators::Off);
  }

  qor_core::NodeId build(qor_core::NodeId parent) && {
    // The moved-out options of a built List must not be read again.
    if (!rows_) qor::panic("List built once");
    const bool selectable =
        on_select_ || on_selection_change_ || options_.selection || on_activate_;
    const ListProps props = detail::list_props(options_, on_activate_.has_value(), selectable);
    const qor_core::NodeId node = detail::add_list_node(parent, props);
    std::shared_ptr<Rows> rows = std::move(rows_);
    auto list = std::make_shared<detail::ListShared>(rows);
    list->node = node;
    list->section = options_.section;

    if (on_activate_) add_activation_handler(rows, node, *on_activate_);
    if (on_select_ || on_selection_change_) {
      add_selection_callbacks(rows, node, on_select_, on_selection_change_);
    }
    std::optional<qor::SharedFn<void()>> post;
    if (options_.selection) {
      post = detail::make_post_list_selection(list, *options_.selection);
      add_selection_binding_handler(rows, list, *options_.selection);
    }
    detail::add_common_handlers(list, options_);

    std::optional<detail::BuildRowFn> build_header;
    if (header_) build_header = detail::build_row_with(rows, *header_);
    qor_core::ListSource description = detail::describe_list(
        list, options_, detail::build_row_with(rows, row_), std::move(build_header));
    detail::start_list(list, std::move(options_), std::move(description), std::move(post));
    return node;
  }

 private:
  template <class Field, class V>
  List set(Field& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }

  // Kind 7: the activated row's key.
  static void add_activation_handler(std::shared_ptr<Rows> rows, qor_core::NodeId node,
                                     KeyFn on_activate) {
    qor_core::add_node_handler(node, [rows, on_activate](const qor_core::TreeEvent& event) {
      const auto* activated = event.get_if<qor_core::TreeEvent::RowActivated>();
      if (activated == nullptr) return;
      if (std::optional<Key> key = rows->key_of(activated->index)) (*on_activate)(*key);
    });
  }

  // Kinds 6 and 10: `on_select` for one picked row, `on_selection_change` with every key.
  static void add_selection_callbacks(std::shared_ptr<Rows> rows, qor_core::NodeId node,
                                      std::optional<KeyFn> on_select,
                                      std::optional<KeysFn> on_change) {
    qor_core::add_node_handler(node, [rows, on_select, on_change](const qor_core::TreeEvent& e) {
      if (const auto* selected = e.get_if<qor_core::TreeEvent::Selected>()) {
        if (on_select) {
          if (std::optional<Key> key = rows->key_of(selected->index)) (**on_select)(*key);
        }
        if (on_change) {
          std::vector<Key> keys;
          if (std::optional<Key> key = rows->key_of(selected->index)) keys.push_back(*key);
          (**on_change)(keys);
        }
      } else if (const auto* many = e.get_if<qor_core::TreeEvent::RowsSelected>()) {
        if (on_change) (**on_change)(keys_at_positions(*rows, many->rows));
      }
    });
  }

  // Kinds 6 and 10: the picked row's value into the binding (none when no row is there).
  static void add_selection_binding_handler(
      std::shared_ptr<Rows> rows, detail::SharedList list,
      qor_reactive::Binding<std::optional<std::uint64_t>> selection) {
    qor_core::add_node_handler(
        node_of(*list), [rows, list, selection](const qor_core::TreeEvent& event) {
          std::optional<std::uint64_t> position;
          if (const auto* selected = event.get_if<qor_core::TreeEvent::Selected>()) {
            position = selected->index;
          } else if (const auto* many = event.get_if<qor_core::TreeEvent::RowsSelected>()) {
            if (!many->rows.empty()) position = many->rows.front();
          } else {
            return;
          }
          std::optional<std::uint64_t> value;
          if (position) {
            if (std::optional<Key> key = rows->key_of(*position)) value = Rows::value_of(*key);
          }
          *list->pending_selection.borrow_mut() = value;
          selection.set_if_changed(value);
        });
  }
  static qor_core::NodeId node_of(const detail::ListShared& list) { return list.node; }

  RowBuilder row_;
  std::shared_ptr<Rows> rows_;
  std::optional<KeyFn> on_select_;
  std::optional<KeyFn> on_activate_;
  std::optional<KeysFn> on_selection_change_;
  std::optional<RowBuilder> header_;
  detail::ListCommon options_;
};

template <class T, class K>
List(std::shared_ptr<KeyedRows<T, K>>, typename List<KeyedRows<T, K>>::RowBuilder)
    -> List<KeyedRows<T, K>>;
List(std::shared_ptr<StoreRows>, typename List<StoreRows>::RowBuilder)->List<StoreRows>;

}  // namespace qor_pieces
