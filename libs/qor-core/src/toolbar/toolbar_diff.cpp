// The difference between what a window's bar shows and what it should show: a keep set of
// same-shaped items whose order is unchanged (a longest increasing run, found by bisection),
// removals and insertions for the rest, and in-place patches for the kept items.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "qor_core/toolbar_rebuild.hpp"

namespace qor_core {
namespace {

// The item's kind with its live values (toggle, text, selection) cleared.
ItemKind shape_of(const ItemKind& kind) {
  // Two toggles that differ just in their state compare equal after this, and so do any two search
  // items. A picker keeps its options, so changed options make a new shape and the item is
  // replaced, not patched.
  ItemKind shape = kind;
  if (auto* toggle = std::get_if<item::Toggle>(&shape)) toggle->on = false;
  if (auto* search = std::get_if<item::Search>(&shape)) *search = item::Search{};
  if (auto* picker = std::get_if<item::Picker>(&shape)) picker->selected = 0;
  return shape;
}

// Both items must have the same shape: std::get throws if the old item is of another kind.
// diff_toolbar passes kept pairs, which same_item_shape has checked.
void add_patches(const ItemSpec& old_item, const ItemSpec& new_item,
                 std::vector<ItemPatch>& patches) {
  const std::string& id = new_item.id;
  if (const auto* now = std::get_if<item::Toggle>(&new_item.kind)) {
    const auto& before = std::get<item::Toggle>(old_item.kind);
    if (now->on != before.on) patches.emplace_back(patch::Active{id, now->on});
  } else if (const auto* now = std::get_if<item::Search>(&new_item.kind)) {
    const auto& before = std::get<item::Search>(old_item.kind);
    if (now->text != before.text) patches.emplace_back(patch::Text{id, now->text});
    if (now->texts != before.texts) patches.emplace_back(patch::Texts{id, now->texts});
    if (now->placeholder != before.placeholder) {
      patches.emplace_back(patch::Placeholder{id, now->placeholder});
    }
  } else if (const auto* now = std::get_if<item::Picker>(&new_item.kind)) {
    const auto& before = std::get<item::Picker>(old_item.kind);
    if (now->selected != before.selected) patches.emplace_back(patch::Selected{id, now->selected});
  }
  // One patch carries both strings, even when just one of them changed.
  if (new_item.label != old_item.label || new_item.tooltip != old_item.tooltip) {
    patches.emplace_back(patch::Label{id, new_item.label, new_item.tooltip});
  }
  if (new_item.enabled != old_item.enabled) {
    patches.emplace_back(patch::Enabled{id, new_item.enabled});
  }
}

}  // namespace

// Label, tooltip and enabled are left out because add_patches can change them in place. The
// command is compared, so a bar whose items got new command ids on each rebuild would be replaced
// whole; the stable ids given during the merge prevent that.
bool same_item_shape(const ItemSpec& a, const ItemSpec& b) {
  return a.id == b.id && a.icon == b.icon && a.command == b.command && a.flags == b.flags &&
         a.pane == b.pane && a.placement == b.placement && a.kind.index() == b.kind.index() &&
         shape_of(a.kind) == shape_of(b.kind);
}

// With old A B C D and new B A C E of unchanged shapes, the matches have old positions 1, 0, 2.
// The kept run is A C, so B and D are removed, then B is inserted at 0 and E at 3, which gives B A
// C E.
ToolbarDiff diff_toolbar(const std::vector<ItemSpec>& old_bar,
                         const std::vector<ItemSpec>& new_bar) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::unordered_map<std::string_view, std::size_t> old_index;
  old_index.reserve(old_bar.size());
  // The keys view the ids inside old_bar, which outlives the map. For a repeated id, emplace keeps
  // the first position.
  for (std::size_t j = 0; j < old_bar.size(); ++j) old_index.emplace(old_bar[j].id, j);

  // Matched same-shaped new items (new position, old position), in new order.
  std::vector<std::pair<std::size_t, std::size_t>> matched;
  for (std::size_t i = 0; i < new_bar.size(); ++i) {
    auto found = old_index.find(new_bar[i].id);
    if (found != old_index.end() && same_item_shape(old_bar[found->second], new_bar[i])) {
      matched.emplace_back(i, found->second);
    }
  }

  // Longest run of matches whose old positions increase strictly.
  std::vector<std::size_t> tails;  // indices into `matched`
  std::vector<std::size_t> predecessor(matched.size(), kNone);
  for (std::size_t m = 0; m < matched.size(); ++m) {
    // Entry k of tails is the match with the smallest old position that ends a run of k + 1
    // matches, so the old positions in tails ascend and bisection works. An equal position
    // replaces a tail instead of extending the run, so no old item is kept twice.
    auto place = std::lower_bound(
        tails.begin(), tails.end(), matched[m].second,
        [&](std::size_t tail, std::size_t old_pos) { return matched[tail].second < old_pos; });
    if (place != tails.begin()) predecessor[m] = *(place - 1);
    if (place == tails.end()) {
      tails.push_back(m);
    } else {
      *place = m;
    }
  }
  std::vector<std::size_t> kept_old_of_new(new_bar.size(), kNone);
  std::vector<bool> old_kept(old_bar.size(), false);
  // Walks the run from its last match back through the predecessors; with no matches it starts at
  // kNone and does nothing.
  for (std::size_t m = tails.empty() ? kNone : tails.back(); m != kNone; m = predecessor[m]) {
    kept_old_of_new[matched[m].first] = matched[m].second;
    old_kept[matched[m].second] = true;
  }

  ToolbarDiff diff;
  // Removals come first and insertions follow in ascending order. Each insertion index is the
  // item's final position, which is right only once the items before it are in place.
  for (std::size_t j = 0; j < old_bar.size(); ++j) {
    if (!old_kept[j]) diff.operations.emplace_back(toolbar_op::Remove{old_bar[j].id});
  }
  for (std::size_t i = 0; i < new_bar.size(); ++i) {
    if (kept_old_of_new[i] == kNone) {
      diff.operations.emplace_back(toolbar_op::Insert{new_bar[i], i});
    }
  }
  for (std::size_t i = 0; i < new_bar.size(); ++i) {
    // Inserted items need no patches, as their operation carries the complete item.
    if (kept_old_of_new[i] != kNone)
      add_patches(old_bar[kept_old_of_new[i]], new_bar[i], diff.patches);
  }
  return diff;
}

}  // namespace qor_core
