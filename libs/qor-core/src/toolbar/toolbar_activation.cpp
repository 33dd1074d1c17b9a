// From a used native toolbar item to its handler, and item state pushed from application code.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "menus/command_state.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_menus.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/batch.hpp"
#include "toolbar/toolbar_state.hpp"

namespace qor_core {
namespace {

// Holds a copy of the item's id, so it stays valid after the borrow of the model has ended and the
// bars change.
struct FoundItem {
  NodeId window;
  std::string id;
};

// Looks at the items of the bars as last built, not at entries inside their menus. A menu entry's
// command therefore finds nothing here, and toolbar_activate goes straight to its handler.
std::optional<FoundItem> find_built_item(CommandId command) {
  auto model = toolbar_model().borrow();
  for (const BuiltBar& bar : model->built_bars) {
    for (const ItemSpec& item : bar.items) {
      if (item.command == command) return FoundItem{bar.key.node, item.id};
    }
  }
  return std::nullopt;
}

// The patch that records what the native item already shows; none for a submit.
std::optional<ItemPatch> patch_for_event(const ToolbarEvent& event, const std::string& id) {
  if (const auto* text = std::get_if<std::string>(&event)) return patch::Text{id, *text};
  if (const auto* on = std::get_if<bool>(&event)) return patch::Active{id, *on};
  if (const auto* value = std::get_if<double>(&event)) {
    // A negative or non-finite value names no option.
    if (!std::isfinite(*value) || *value < 0) return std::nullopt;
    // The cast drops the fraction, so 2.0 and 2.9 both name option 2. Whether the picker has that
    // many options is checked later, in apply_item_patch.
    return patch::Selected{id, static_cast<std::size_t>(*value)};
  }
  return std::nullopt;
}

// The sent items are the old side of the next diff. Recording a value here keeps the next rebuild
// from sending the native item what it already shows.
void patch_sent_items(ToolbarModel& model, NodeId window, const ItemPatch& patch) {
  for (auto& [sent_window, items] : model.sent_items) {
    if (sent_window == window) patch_items(items, patch);
  }
}

void patch_built_bar(ToolbarModel& model, NodeId window, const ItemPatch& patch) {
  for (BuiltBar& bar : model.built_bars) {
    if (bar.key.node == window) patch_items(bar.items, patch);
  }
}

}  // namespace

// The model is brought up to date before the handler runs, so a rebuild that the handler causes
// starts from the value the user just set. The lookup uses the id as it stands in the built bar;
// resolving it to the handler's own id comes after.
void toolbar_activate(CommandId id, const ToolbarEvent& event) {
  if (std::optional<FoundItem> found = find_built_item(id)) {
    if (std::optional<ItemPatch> patch = patch_for_event(event, found->id)) {
      auto model = toolbar_model().borrow_mut();
      // A window's bar merges several declarations, so the patch is offered to each one of that
      // window; those without the item's id stay as they are.
      for (auto& [number, declaration] : model->declarations) {
        if (declaration.window == found->window) patch_items(declaration.items, *patch);
      }
      patch_built_bar(*model, found->window, *patch);
      patch_sent_items(*model, found->window, *patch);
    }
  }
  // The handler is copied out and the model's borrow has ended by now, so the handler may itself
  // declare or patch toolbars.
  std::optional<ToolbarHandler> handler = toolbar_handler(resolve_toolbar_command(id));
  if (!handler) return;
  end_pending_edits_as_step();
  qor_reactive::batch([&] { (**handler)(event); });
}

void script_toolbar_activate(CommandId id, const ToolbarEvent& event) {
  // Text is also sent to the backend's item, as no native edit has put it there. Toggle and
  // selection events skip this step.
  if (const auto* text = std::get_if<std::string>(&event)) {
    if (std::optional<FoundItem> found = find_built_item(id)) {
      const ItemPatch patch = patch::Text{found->id, *text};
      const bool applied = with_tree(
          [&](Tree& tree) { return TreeMenus(tree).patch_toolbar_item(found->window, patch); });
      if (applied) patch_sent_items(*toolbar_model().borrow_mut(), found->window, patch);
    }
  }
  toolbar_activate(id, event);
}

void set_toolbar_item_state(BarKey key, const ItemPatch& patch) {
  std::optional<NodeId> window;
  {
    // This borrow must end before the tree call below, and the window is copied out for use after
    // it.
    auto model = toolbar_model().borrow_mut();
    for (auto& [number, declaration] : model->declarations) {
      if (!(declaration.key == key)) continue;
      patch_items(declaration.items, patch);
      window = declaration.window;
    }
    // No declaration has this key, so neither the built bar nor the backend is touched.
    if (!window) return;
    patch_built_bar(*model, *window, patch);
  }
  const bool applied =
      with_tree([&](Tree& tree) { return TreeMenus(tree).patch_toolbar_item(*window, patch); });
  // Recorded as sent only on success. After a refusal the sent list keeps the old value, so the
  // next rebuild sees the difference and sends the patch again.
  if (applied) patch_sent_items(*toolbar_model().borrow_mut(), *window, patch);
}

namespace {

// Goes by the item's id, not its kind; focus_search_of addresses its patch to the same id, so the
// two strings have to stay equal.
bool bar_has_search(const ToolbarModel& model, NodeId window) {
  constexpr std::string_view kSearch = "qor::search";
  return std::any_of(model.built_bars.begin(), model.built_bars.end(), [&](const BuiltBar& bar) {
    return bar.key.node == window &&
           std::any_of(bar.items.begin(), bar.items.end(),
                       [&](const ItemSpec& item) { return item.id == kSearch; });
  });
}

void focus_search_of(NodeId window) {
  with_tree([&](Tree& tree) {
    TreeMenus(tree).patch_toolbar_item(window, patch::Focus{std::string("qor::search")});
  });
}

}  // namespace

bool focus_toolbar_search() {
  const NodeId window = active_window_or_root();
  // The shared borrow is a temporary that ends with this condition, before the exclusive borrow on
  // the next line.
  if (!bar_has_search(*toolbar_model().borrow(), window)) return false;
  toolbar_model().borrow_mut()->search_focus_pending.reset();
  focus_search_of(window);
  return true;
}

void focus_toolbar_search_when_built() {
  if (focus_toolbar_search()) return;
  // There is one pending slot, so a later request replaces an earlier one. rebuild_toolbars serves
  // it after its passes.
  toolbar_model().borrow_mut()->search_focus_pending = active_window_or_root();
}

void focus_pending_toolbar_search() {
  std::optional<NodeId> window;
  {
    auto model = toolbar_model().borrow_mut();
    // While the window's bar has no search item the request stays pending, and a later rebuild
    // tries again.
    if (!model->search_focus_pending || !bar_has_search(*model, *model->search_focus_pending)) {
      return;
    }
    // Taking the window also clears the request, so one request moves the focus once.
    window = std::exchange(model->search_focus_pending, std::nullopt);
  }
  focus_search_of(*window);
}

}  // namespace qor_core
