// The flattened tree: the visible rows in pre-order as a List, each indented by its depth and led
// by an expander glyph, for backends that do not fully support trees. The piece keeps its own
// expansion and selection and feeds the List; the List's node also carries the tree source
// description, so moves and automation that address the tree keep working.
#include <set>
#include <utility>

#include "qor/hash.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_pieces/structure/indent.hpp"
#include "qor_pieces/structure/keyed_rows.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "structure/tree_shared.hpp"

namespace qor_pieces::detail {
namespace {

constexpr double kDefaultIndent = 14.0;
// Reserved on leaf rows too, whose glyph is empty, so that their content lines up with that of
// expandable siblings.
constexpr double kGlyphWidth = 18.0;
constexpr std::string_view kExpandedGlyph = "▼";
constexpr std::string_view kCollapsedGlyph = "▶";

using KeySet = std::set<std::uint64_t>;
using FlatRows = KeyedRows<FlatTreeRow, std::uint64_t>;

// The state that the List's closures, the node handler and the effects share through one
// `SharedFlat`. Its signals can be written through a const reference, which is why helpers taking
// `const FlatTree&` still change state.
struct FlatTree {
  explicit FlatTree(SharedTree shared) : tree(std::move(shared)) {}
  SharedTree tree;
  // Has to be set before the List is built, because `flat_row` calls it without a check.
  TreeRowMaker make_row;
  // Without an `expanded` binding, the expanded rows.
  qor_reactive::Signal<KeySet> expanded_keys = qor_reactive::Signal<KeySet>::create({});
  // The selection when the tree has no `selected` closure.
  qor_reactive::Signal<std::vector<std::uint64_t>> selected_keys =
      qor_reactive::Signal<std::vector<std::uint64_t>>::create({});
  // A position among the visible rows, not a row key. `start_reveal` writes it and the List
  // scrolls to it.
  qor_reactive::Signal<std::optional<std::uint64_t>> scroll_position =
      qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt);
  // Selections refused because they held a section header.
  qor_reactive::Signal<std::uint64_t> refusals = qor_reactive::Signal<std::uint64_t>::create(0);
};
using SharedFlat = std::shared_ptr<FlatTree>;

const TreeOptions& options_of(const FlatTree& flat) { return flat.tree->options; }

// Tracked: whether the row is expanded.
bool is_expanded(const FlatTree& flat, std::uint64_t key) {
  // A binding holds key texts while the tree's own set holds row keys, so the lookup differs. With
  // a binding, a row without text counts as collapsed.
  if (const auto& binding = options_of(flat).expanded) {
    const std::optional<std::string> text = flat.tree->rows->key_text(key);
    return text && binding->get().contains(*text);
  }
  return flat.expanded_keys.with([&](const KeySet& keys) { return keys.contains(key); });
}

// Glyph taps, expansion events and reveals all change the expansion through here. Asking for the
// state a row already has returns early, so `on_expand` hears of real changes only. The check is
// untracked to keep a calling effect from subscribing to the expansion state.
void set_expanded(const FlatTree& flat, std::uint64_t key, bool expanded) {
  if (qor_reactive::untracked([&] { return is_expanded(flat, key); }) == expanded) return;
  const std::optional<std::string> text = flat.tree->rows->key_text(key);
  if (!text) return;
  if (const auto& binding = options_of(flat).expanded) {
    // A binding is written as a whole set, so this copies the current one, changes a single text
    // and sets it back. Texts of other rows stay in it, even those of rows hidden under a
    // collapsed parent.
    KeyTextSet texts = binding->get_untracked();
    if (expanded) {
      texts.insert(*text);
    } else {
      texts.erase(*text);
    }
    binding->set(std::move(texts));
  } else {
    flat.expanded_keys.update([&](KeySet& keys) {
      if (expanded) {
        keys.insert(key);
      } else {
        keys.erase(key);
      }
    });
  }
  // Called after the new state is written, with the same arguments for both kinds of storage.
  if (options_of(flat).on_expand) (**options_of(flat).on_expand)(*text, expanded);
}

// The List's rows: sync, then the pre-order from the roots through the expanded rows. The
// expansion state is read once per walk, tracked.
std::vector<FlatTreeRow> visible_rows(const FlatTree& flat) {
  const TreeRowsBase& rows = *flat.tree->rows;
  // `rows` refers to the same object, so the sync has to come before the walk for the walk to see
  // current rows. With A expanded over A1 and A2, followed by a collapsed B, the result is A, A1,
  // A2, B at depths 0, 1, 1, 0.
  flat.tree->rows->sync();
  std::vector<FlatTreeRow> out;
  if (const auto& binding = options_of(flat).expanded) {
    const KeyTextSet texts = binding->get();
    flatten_tree(
        rows, std::nullopt, 0,
        [&](std::uint64_t key, std::uint16_t) {
          const std::optional<std::string> text = rows.key_text(key);
          return text && texts.contains(*text);
        },
        out);
  } else {
    // The walk runs inside `with`, which spares a copy of the key set.
    flat.expanded_keys.with([&](const KeySet& keys) {
      flatten_tree(
          rows, std::nullopt, 0,
          [&](std::uint64_t key, std::uint16_t) { return keys.contains(key); }, out);
    });
  }
  return out;
}

std::string glyph_of(const FlatTree& flat, std::uint64_t key) {
  // Returning here also means that the glyph of a row that can't expand doesn't subscribe to the
  // expansion state.
  if (!can_expand(*flat.tree, key)) return {};
  return std::string(is_expanded(flat, key) ? kExpandedGlyph : kCollapsedGlyph);
}

// The wanted rows' positions among the visible rows, section headers left out.
std::vector<std::uint64_t> selected_positions(const FlatTree& flat) {
  std::vector<std::uint64_t> wanted;
  if (const auto& selected = options_of(flat).selected) {
    // The closure gives key texts, which `qor::row_key` turns into the keys that the rows carry.
    // The tree's own selection holds keys already.
    for (const std::string& text : (**selected)()) wanted.push_back(qor::row_key(text));
  } else {
    wanted = flat.selected_keys.get();
  }
  // Reading the visible rows makes the positions depend on the expansion too: opening a row shifts
  // the positions of those below it.
  const std::vector<FlatTreeRow> rows = visible_rows(flat);
  const std::unordered_set<std::uint64_t> set(wanted.begin(), wanted.end());
  std::vector<std::uint64_t> positions;
  // Positions come out ascending and without duplicates, whatever the order of the wanted keys.
  // With sections on and visible rows A, A1, A2, where A is a header, wanting A2 and A gives just
  // position 2. Wanted rows that aren't visible give no position.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (set.contains(rows[i].key) && !is_section_header(*flat.tree, rows[i].key)) {
      positions.push_back(i);
    }
  }
  return positions;
}

// One header among the keys refuses the whole selection: nothing is stored and `on_select` isn't
// called.
void selection_changed(const FlatTree& flat, const std::vector<std::uint64_t>& keys) {
  for (std::uint64_t key : keys) {
    if (is_section_header(*flat.tree, key)) {
      // The refusal effect gives the List the previous selection again.
      flat.refusals.update([](std::uint64_t& count) { ++count; });
      return;
    }
  }
  // Stored before `on_select` runs. When a `selected` closure exists, `selected_positions` reads
  // that closure and not this signal.
  flat.selected_keys.set(keys);
  if (const auto& on_select = options_of(flat).on_select) {
    (**on_select)(selection_texts(*flat.tree, keys));
  }
}

std::optional<RowIdLookup> row_ids(const SharedFlat& flat) {
  if (!options_of(*flat).row_id) return std::nullopt;
  return qor::share_fn<std::optional<std::string>(std::uint64_t)>(
      [flat](std::uint64_t key) -> std::optional<std::string> {
        const std::optional<std::string> text = flat->tree->rows->key_text(key);
        if (!text) return std::nullopt;
        return (**options_of(*flat).row_id)(*text).text;
      });
}

// Builds one List cell. The content comes from the row as it is now, while the glyph, the tap and
// the menu read the row signal later, so they follow the cell if its row changes.
qor_core::AnyPiece flat_row(const SharedFlat& flat, const FlatRows::RowSignals& cell) {
  const FlatTreeRow built = cell.row.get_untracked();
  std::optional<TreeRowContent> content = (*flat->make_row)(built.key);
  // A row the maker has nothing for still needs a piece, so it gets an empty stack, without glyph,
  // menu or row binding.
  if (!content) return qor_core::box_piece(vstack(0, CrossAlignment::Start));

  const qor_reactive::Signal<FlatTreeRow> row = cell.row;
  auto glyph =
      Label(Source<std::string>::reactive([flat, row] { return glyph_of(*flat, row.get().key); }))
          .frame(FrameSpec{kGlyphWidth, std::nullopt})
          .on_tap([flat, row] {
            // Read at tap time and untracked, so the tap acts on the row that the cell holds then,
            // not the one it was built for.
            const std::uint64_t key = row.get_untracked().key;
            // The glyph's frame takes taps on leaf rows as well; those end here.
            if (!can_expand(*flat->tree, key)) return;
            const bool expanded = qor_reactive::untracked([&] { return is_expanded(*flat, key); });
            set_expanded(*flat, key, !expanded);
          });
  // The same level goes to the `Indent` and into the row binding, which also receives the row
  // signal and the row as built.
  const IndentLevel level = make_indent_level(static_cast<double>(built.depth));
  auto indented = Indent(level,
                         hstack(HStackFlow::line(), 0, CrossAlignment::Center, std::move(glyph),
                                std::move(content->piece), Spacer()),
                         options_of(*flat).indent.value_or(kDefaultIndent))
                      .decorated();
  if (options_of(*flat).accessory) {
    indented = std::move(indented).context_menu(
        qor::share_fn<std::vector<MenuEntry>(double, double)>([flat, row](double, double) {
          // The entries are made when the menu asks for them, from the row the cell holds at that
          // moment. A row without text gives an empty menu.
          const std::optional<std::string> text =
              flat->tree->rows->key_text(row.get_untracked().key);
          if (!text) return std::vector<MenuEntry>();
          return (**options_of(*flat).accessory)(*text);
        }));
  }
  RowBinding binding{std::move(content->refresh), row, level, row_ids(flat), built};
  return std::move(indented).row_binding(std::move(binding)).into_any();
}

// The tree source on the List's node: the shared answers, with neutral cells and labels.
qor_core::TreeSource describe_flat(const SharedFlat& flat) {
  qor_core::TreeSource source = describe_tree(flat->tree);
  source.is_expanded = qor::share_fn<bool(std::uint64_t)>([flat](std::uint64_t key) {
    return qor_reactive::untracked([&] { return is_expanded(*flat, key); });
  });
  // The List builds the cells.
  source.build_row = qor::share_fn<qor_core::BuiltRow(std::uint64_t, qor_core::NodeId)>(
      [](std::uint64_t, qor_core::NodeId) {
        return qor_core::BuiltRow{qor_reactive::create_child_owner(), nullptr};
      });
  // Finding a row by label still works, since `row_by_label` from the shared description asks the
  // tree's `label` closure directly.
  source.label_text =
      qor::share_fn<std::string(std::uint64_t)>([](std::uint64_t) { return std::string(); });
  return source;
}

void start_reveal(const SharedFlat& flat,
                  qor_reactive::Binding<std::optional<std::string>> reveal) {
  qor_reactive::Effect::watch(
      [reveal] { return reveal.get(); },
      [flat](const std::optional<std::string>& text) {
        if (!text) return;
        const std::uint64_t key = qor::row_key(*text);
        // The ancestors have to be open before the rows are walked below, or the wanted row
        // wouldn't be among them. Each one that was collapsed also reports through `on_expand`.
        for (std::uint64_t ancestor : tree_ancestors(*flat->tree->rows, key)) {
          set_expanded(*flat, ancestor, true);
        }
        const std::vector<FlatTreeRow> rows = visible_rows(*flat);
        // The List scrolls by position, so the key is turned into an index: revealing A2 among A,
        // A1, A2 sets 2. If the row isn't found, the scroll position stays as it was.
        for (std::size_t i = 0; i < rows.size(); ++i) {
          if (rows[i].key != key) continue;
          flat->scroll_position.set(i);
          return;
        }
      });
}

// A refused selection gives the List the previous one again, after the current turn.
void start_refusal_effect(const SharedFlat& flat, qor_core::NodeId node) {
  // A counter gives a new value for each refusal, so two refusals in a row both reach the effect.
  // Zero means none has happened yet, which covers the first run.
  qor_reactive::Effect::sync([flat] { return flat->refusals.get(); },
                             [flat, node](const std::uint64_t& count) {
                               if (count == 0) return;
                               // The refused keys were not stored, so this still yields the
                               // earlier selection. The positions are taken now and moved into the
                               // posted task.
                               std::vector<std::uint64_t> positions = selected_positions(*flat);
                               qor_reactive::post_main_task([node, positions]() mutable {
                                 qor_core::with_tree([&](qor_core::Tree& t) {
                                   qor_core::TreeLists(t).select_list_rows(node,
                                                                           std::move(positions));
                                 });
                               });
                             });
}

}  // namespace

// The order matters: the row maker is set before the List is built, and the node is stored before
// the handler, the tree source and the refusal effect use it. The closures share `flat`, which
// keeps the tree, its rows and its options alive after this returns.
qor_core::NodeId build_flat_tree(qor_core::NodeId parent, TreeOptions options,
                                 std::shared_ptr<TreeRowsBase> rows, TreeRowMaker make_row) {
  auto tree = std::make_shared<TreeShared>(std::move(options), std::move(rows));
  auto flat = std::make_shared<FlatTree>(tree);
  flat->make_row = std::move(make_row);
  // `options` has been moved from by now, so the settings are read from the shared tree.
  const TreeOptions& opts = tree->options;

  auto list_rows = FlatRows::of([flat] { return visible_rows(*flat); },
                                [](const FlatTreeRow& row) { return row.key; });
  auto list =
      List<FlatRows>::of(list_rows,
                         [flat](const FlatRows::RowSignals& cell) { return flat_row(flat, cell); })
          .row_height(opts.row_height)
          .pass_flag(opts.flat_sections)
          .scroll_to(qor_reactive::Binding<std::optional<std::uint64_t>>::from_signal(
              flat->scroll_position));
  // With sections, a `selected` closure alone also needs the handler, as that is where selections
  // holding a header are refused.
  if (opts.on_select || (opts.selected && opts.sections)) {
    list = std::move(list).on_selection_change(
        [flat](const std::vector<std::uint64_t>& keys) { selection_changed(*flat, keys); });
  }
  // The counterpart: `on_select` with sections and no `selected` closure feeds the List from
  // `selected_keys`, so there is a previous selection to go back to after a refusal. Without
  // sections, `on_select` alone leaves the positions unset.
  if (opts.selected || (opts.on_select && opts.sections)) {
    list = std::move(list).selected_positions([flat] { return selected_positions(*flat); });
  }
  const qor_core::NodeId node = std::move(list).build(parent);
  tree->node = node;

  // Moves posted by the tree source's mover arrive here and are handed to `on_move`. Expansion
  // events take the same path as glyph taps, so the binding and `on_expand` behave alike for both.
  qor_core::add_node_handler(node, [flat](const qor_core::TreeEvent& event) {
    using E = qor_core::TreeEvent;
    if (const auto* move = event.get_if<E::TreeRowMoved>()) {
      tell_move(*flat->tree, *move);
    } else if (const auto* expansion = event.get_if<E::RowExpanded>()) {
      set_expanded(*flat, expansion->row, expansion->expanded);
    }
  });
  qor_core::with_tree(
      [&](qor_core::Tree& t) { qor_core::TreeViews(t).bind_tree(node, describe_flat(flat)); });
  if (opts.reveal) start_reveal(flat, *opts.reveal);
  start_refusal_effect(flat, node);
  return node;
}

}  // namespace qor_pieces::detail
