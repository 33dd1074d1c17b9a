#pragma once
// `TreePiece`: application rows shown as an expandable tree. Where the backend fully supports
// trees it is one "qor.tree" node whose native view asks the rows through a tree source
// description; elsewhere the visible rows become a List with indentation and expander glyphs.
// Either way the piece keeps the expansion and selection in step with the application and turns
// the view's expansion, selection and move events into its callbacks.
//
// Trees are single-selection: the piece gives the native view no multiple-selection switch.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor/panic.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/decorators/row_binding.hpp"
#include "qor_pieces/menus/menu_entry.hpp"
#include "qor_pieces/structure/list_options.hpp"
#include "qor_pieces/structure/row_sources.hpp"
#include "qor_pieces/structure/tree_rows.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces {

using KeyTextSet = std::set<std::string>;

// The settings of a tree that do not depend on its row type; every callback speaks key texts.
struct TreeOptions {
  using ExpandFn = qor::SharedFn<void(const std::string&, bool)>;
  using TextFlagFn = qor::SharedFn<bool(const std::string&)>;
  using TextsFn = qor::SharedFn<std::vector<std::string>()>;
  using SelectFn = qor::SharedFn<void(const std::vector<std::string>&)>;
  // (moved row, new parent or none for the top level, position when the mover gave one)
  using MoveFn = qor::SharedFn<void(const std::string&, const std::optional<std::string>&,
                                    std::optional<std::uint64_t>)>;
  using MoveGuardFn = qor::SharedFn<bool(const std::string&, const std::optional<std::string>&,
                                         std::optional<std::uint64_t>)>;
  using LabelFn = qor::SharedFn<std::string(const std::string&)>;
  using RowIdFn = qor::SharedFn<qor_core::ElementId(const std::string&)>;
  using AccessoryFn = qor::SharedFn<std::vector<MenuEntry>(const std::string&)>;

  RowHeight row_height;
  std::optional<double> indent;
  std::optional<ExpandFn> on_expand;
  std::optional<qor_reactive::Binding<KeyTextSet>> expanded;
  std::optional<TextFlagFn> expandable;
  std::optional<TextsFn> selected;
  std::optional<SelectFn> on_select;
  std::optional<MoveFn> on_move;
  std::optional<MoveGuardFn> move_guard;  // true refuses the move
  std::optional<LabelFn> label;
  std::optional<qor_reactive::Binding<std::optional<std::string>>> reveal;
  std::optional<RowIdFn> row_id;
  std::optional<AccessoryFn> accessory;
  bool sections = false;
  bool flat_sections = false;
  bool movable = false;
};

// A realised row's content for a row key, and how to show another key in it.
struct TreeRowContent {
  qor_core::AnyPiece piece;
  RowRefresh refresh;
};
// None for a key not in the tree.
using TreeRowMaker = qor::SharedFn<std::optional<TreeRowContent>(std::uint64_t)>;

namespace detail {
// The two renderings; each answers the outermost node it created.
// `node` is the "qor.tree" node `add_tree_node` created.
qor_core::NodeId build_native_tree(qor_core::NodeId node, TreeOptions options,
                                   std::shared_ptr<TreeRowsBase> rows, TreeRowMaker make_row);
qor_core::NodeId build_flat_tree(qor_core::NodeId parent, TreeOptions options,
                                 std::shared_ptr<TreeRowsBase> rows, TreeRowMaker make_row);
// Whether the backend fully supports the tree these options ask for.
bool native_tree_supported(const TreeOptions& options);
// Creates the "qor.tree" node under `parent`.
qor_core::NodeId add_tree_node(qor_core::NodeId parent, const TreeOptions& options);
[[noreturn]] void panic_tree_built_twice();
}  // namespace detail

template <class T>
class TreePiece : public Decoratable<TreePiece<T>> {
 public:
  using RowSignals = TreeRowSignals<T>;
  using RowBuilder = qor::SharedFn<qor_core::AnyPiece(const RowSignals&)>;

  template <class F>
  requires std::is_invocable_v<F&, const RowSignals&> TreePiece(TreeSource<T> source, F row)
      : state_(State{std::move(source),
                     qor::share_fn<qor_core::AnyPiece(const RowSignals&)>(
                         [row = std::move(row)](const RowSignals& signals) mutable {
                           if constexpr (std::is_same_v<std::invoke_result_t<F&, const RowSignals&>,
                                                        qor_core::AnyPiece>) {
                             return row(signals);
                           } else {
                             return qor_core::box_piece(row(signals));
                           }
                         })}) {}

  TreePiece row_height(RowHeight height) && { return set(options_.row_height, height); }
  TreePiece indent(double step) && { return set(options_.indent, step); }
  template <class F>
  TreePiece on_expand(F f) && {
    return set(options_.on_expand, qor::share_fn<void(const std::string&, bool)>(std::move(f)));
  }
  TreePiece expanded(qor_reactive::Binding<KeyTextSet> binding) && {
    return set(options_.expanded, std::move(binding));
  }
  template <class F>
  TreePiece expandable(F f) && {
    return set(options_.expandable, qor::share_fn<bool(const std::string&)>(std::move(f)));
  }
  template <class F>
  TreePiece selected(F f) && {
    return set(options_.selected, qor::share_fn<std::vector<std::string>()>(std::move(f)));
  }
  template <class F>
  TreePiece on_select(F f) && {
    return set(options_.on_select,
               qor::share_fn<void(const std::vector<std::string>&)>(std::move(f)));
  }
  template <class F>
  TreePiece on_move(F f) && {
    return set(options_.on_move,
               qor::share_fn<void(const std::string&, const std::optional<std::string>&,
                                  std::optional<std::uint64_t>)>(std::move(f)));
  }
  template <class F>
  TreePiece move_guard(F f) && {
    return set(options_.move_guard,
               qor::share_fn<bool(const std::string&, const std::optional<std::string>&,
                                  std::optional<std::uint64_t>)>(std::move(f)));
  }
  template <class F>
  TreePiece label(F f) && {
    return set(options_.label, qor::share_fn<std::string(const std::string&)>(std::move(f)));
  }
  TreePiece reveal(qor_reactive::Binding<std::optional<std::string>> binding) && {
    return set(options_.reveal, std::move(binding));
  }
  template <class F>
  TreePiece row_id(F f) && {
    return set(options_.row_id,
               qor::share_fn<qor_core::ElementId(const std::string&)>(std::move(f)));
  }
  template <class F>
  TreePiece accessory(F f) && {
    return set(options_.accessory,
               qor::share_fn<std::vector<MenuEntry>(const std::string&)>(std::move(f)));
  }
  TreePiece sections(bool on) && { return set(options_.sections, on); }
  TreePiece flat_sections(bool on) && { return set(options_.flat_sections, on); }
  TreePiece movable(bool on) && { return set(options_.movable, on); }

  qor_core::NodeId build(qor_core::NodeId parent) && {
    if (detail::native_tree_supported(options_)) {
      // The node comes first, so a second build still leaves its node behind it.
      const qor_core::NodeId node = detail::add_tree_node(parent, options_);
      auto [rows, make_row] = take_rows();
      return detail::build_native_tree(node, std::move(options_), std::move(rows),
                                       std::move(make_row));
    }
    auto [rows, make_row] = take_rows();
    return detail::build_flat_tree(parent, std::move(options_), std::move(rows),
                                   std::move(make_row));
  }

 private:
  struct State {
    TreeSource<T> source;
    RowBuilder row;
  };

  template <class Field, class V>
  TreePiece set(Field& field, V&& value) {
    field = std::forward<V>(value);
    return std::move(*this);
  }

  std::pair<std::shared_ptr<TreeRowsBase>, TreeRowMaker> take_rows() {
    if (!state_) detail::panic_tree_built_twice();
    State state = std::move(*state_);
    state_.reset();
    auto rows = std::make_shared<TreeRows<T>>(state.source.rows(), state.source.key(),
                                              state.source.parent());
    TreeRowMaker make_row = qor::share_fn<std::optional<TreeRowContent>(std::uint64_t)>(
        [rows, row = std::move(state.row)](std::uint64_t key) -> std::optional<TreeRowContent> {
          std::optional<RowSignals> signals = rows->row_signals_for(key);
          if (!signals) return std::nullopt;
          qor_core::AnyPiece piece = (*row)(*signals);
          RowRefresh refresh = qor::share_fn<void(std::uint64_t)>(
              [rows, cell = *signals](std::uint64_t next) { rows->rebind_key(cell, next); });
          return TreeRowContent{std::move(piece), std::move(refresh)};
        });
    return {std::move(rows), std::move(make_row)};
  }

  std::optional<State> state_;
  TreeOptions options_;
};

}  // namespace qor_pieces
