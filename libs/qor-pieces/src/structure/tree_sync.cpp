// The native tree's pushes: each tree command is one tree call, sent untracked.
#include "structure/tree_sync.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "qor/hash.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_views.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces::detail {
namespace {

std::vector<std::uint64_t> row_keys_of(const std::vector<std::string>& texts) {
  std::vector<std::uint64_t> keys;
  keys.reserve(texts.size());
  for (const std::string& text : texts) keys.push_back(qor::row_key(text));
  return keys;
}

// The binding's rows when the tree has one, else the expanded-key set.
std::vector<std::uint64_t> wanted_expanded(const TreeShared& tree) {
  if (tree.options.expanded) {
    const KeyTextSet texts = tree.options.expanded->get_untracked();
    return row_keys_of(std::vector<std::string>(texts.begin(), texts.end()));
  }
  const auto keys = tree.expanded_keys.borrow();
  return std::vector<std::uint64_t>(keys->begin(), keys->end());
}

// Expands the wanted rows that are in the tree, parents first and rows of one depth in row
// order. Keys of rows that are gone stay in the set, so such a row shows expanded again when it
// comes back.
void re_expand(TreeShared& tree) {
  std::vector<std::uint64_t> wanted = wanted_expanded(tree);
  std::unordered_set<std::uint64_t> pending(wanted.begin(), wanted.end());
  std::vector<std::uint64_t> present;
  for (std::uint64_t key : tree.rows->order()) {
    if (pending.erase(key) != 0) present.push_back(key);
  }
  for (std::uint64_t key : parents_first(*tree.rows, std::move(present))) {
    send_tree_expanded(tree.node, key, true);
  }
  *tree.expanded_keys.borrow_mut() =
      std::unordered_set<std::uint64_t>(wanted.begin(), wanted.end());
}

void send_selection(const TreeShared& tree, const std::vector<std::string>& texts) {
  std::vector<std::uint64_t> keys = row_keys_of(texts);
  qor_core::with_tree([&](qor_core::Tree& t) {
    qor_core::TreeViews(t).select_tree_rows(tree.node, std::move(keys));
  });
}

void reload(const TreeShared& tree) {
  qor_core::with_tree([&](qor_core::Tree& t) { qor_core::TreeViews(t).reload_tree(tree.node); });
}

// The wanted keys against the expanded-key set: expansions first, then collapses.
void follow_expanded(TreeShared& tree, const KeyTextSet& texts) {
  std::unordered_set<std::uint64_t> wanted;
  for (const std::string& text : texts) wanted.insert(qor::row_key(text));
  const std::unordered_set<std::uint64_t> current = *tree.expanded_keys.borrow();
  for (const std::string& text : texts) {
    const std::uint64_t key = qor::row_key(text);
    if (!current.contains(key)) send_tree_expanded(tree.node, key, true);
  }
  for (std::uint64_t key : current) {
    if (!wanted.contains(key)) send_tree_expanded(tree.node, key, false);
  }
  *tree.expanded_keys.borrow_mut() = std::move(wanted);
}

// The ancestors expanded root first, each recorded, then the row brought into view.
void reveal(TreeShared& tree, const std::string& text) {
  const std::uint64_t key = qor::row_key(text);
  std::vector<std::uint64_t> ancestors = tree_ancestors(*tree.rows, key);
  std::reverse(ancestors.begin(), ancestors.end());
  for (std::uint64_t ancestor : ancestors) {
    send_tree_expanded(tree.node, ancestor, true);
    tree.expanded_keys.borrow_mut()->insert(ancestor);
    if (!tree.options.expanded) continue;
    if (std::optional<std::string> ancestor_text = tree.rows->key_text(ancestor)) {
      KeyTextSet texts = tree.options.expanded->get_untracked();
      texts.insert(std::move(*ancestor_text));
      tree.options.expanded->set(std::move(texts));
    }
  }
  qor_core::with_tree(
      [&](qor_core::Tree& t) { qor_core::TreeViews(t).tree_scroll_to_row(tree.node, key); });
}

}  // namespace

void push_native_state(const SharedTree& tree) {
  qor_reactive::untracked([&] {
    tree->rows->sync();
    reload(*tree);
    re_expand(*tree);
    if (tree->options.selected) send_selection(*tree, (**tree->options.selected)());
  });
}

void start_native_sync(const SharedTree& tree) {
  // The initial push told the tree, so each first run only records what it read.
  auto first = std::make_shared<bool>(true);
  qor_reactive::Effect::create([tree, first] {
    tree->rows->sync();
    if (std::exchange(*first, false)) return;
    qor_reactive::untracked([&] {
      reload(*tree);
      re_expand(*tree);
      if (tree->options.selected) send_selection(*tree, (**tree->options.selected)());
    });
  });
  if (tree->options.expanded) {
    qor_reactive::Effect::watch([binding = *tree->options.expanded] { return binding.get(); },
                                [tree](const KeyTextSet& texts) { follow_expanded(*tree, texts); });
  }
  if (tree->options.selected) {
    qor_reactive::Effect::watch(
        [selected = *tree->options.selected] { return (*selected)(); },
        [tree](const std::vector<std::string>& texts) { send_selection(*tree, texts); });
  }
  if (tree->options.reveal) {
    qor_reactive::Effect::watch([binding = *tree->options.reveal] { return binding.get(); },
                                [tree](const std::optional<std::string>& text) {
                                  if (text) reveal(*tree, *text);
                                });
  }
}

}  // namespace qor_pieces::detail
