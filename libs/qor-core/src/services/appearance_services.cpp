// Dark mode, reduce motion, automation's input modifiers and the per-window search nodes.
#include <algorithm>

#include "qor/thread_slot.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/dark_mode.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/search_reveal.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "services/appearance_state.hpp"

namespace qor_core {
namespace {

// One record per thread, so the functions below take no lock; the borrow cell governs overlapping
// use within the thread.
thread_local constinit qor::ThreadSlot<qor::BorrowCell<AppearanceState>> appearance_slot{
    "appearance state"};

}  // namespace

qor::BorrowCell<AppearanceState>& appearance_state() { return record_beside_tree(appearance_slot); }

bool is_dark_mode() { return dark_mode_signal().get(); }

void refresh_dark_mode() {
  // The backend may ask while the tree is in use: then the signal keeps its value.
  const std::optional<bool> dark =
      try_with_tree([](Tree& tree) { return tree.backend().is_dark(); });
  if (dark) dark_mode_signal().set_if_changed(*dark);
}

// The backend is asked for the result after the change instead of deriving it from the theme. The
// signal is written only once with_tree has returned, so whatever follows it starts with the tree
// released.
void set_color_scheme(Theme theme) {
  const bool dark = with_tree([&](Tree& tree) {
    tree.backend().set_color_scheme(theme);
    return tree.backend().is_dark();
  });
  dark_mode_signal().set_if_changed(dark);
}

void refresh_reduce_motion() {
  const std::optional<bool> reduced =
      try_with_tree([](Tree& tree) { return tree.backend().prefers_reduced_motion(); });
  if (!reduced) return;
  // Stored before the signal is touched, because reduce_motion() below supplies the signal's value
  // and may differ from the system's answer when an override is set.
  set_system_reduce_motion(*reduced);
  // The signal is copied out and the borrow ends with this statement, so code woken by the write
  // can borrow the record again. With no signal yet, there is nobody to tell and none is created.
  std::optional<qor_reactive::Signal<bool>> signal =
      appearance_state().borrow()->reduce_motion_signal;
  if (signal) signal->set_if_changed(reduce_motion());
}

qor_reactive::Signal<bool> reduce_motion_signal() {
  if (auto existing = appearance_state().borrow()->reduce_motion_signal) return *existing;
  // Created under the root owner, so it is not tied to the scope that happened to ask first. No
  // borrow is held while it is built; the record is borrowed again only to store it.
  auto signal = qor_reactive::with_owner(qor_reactive::root_owner(), [] {
    return qor_reactive::Signal<bool>::create(reduce_motion());
  });
  appearance_state().borrow_mut()->reduce_motion_signal = signal;
  return signal;
}

void set_input_modifiers(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  auto appearance = appearance_state().borrow_mut();
  appearance->modifier_a = a;
  appearance->modifier_b = b;
  appearance->modifier_c = c;
}

// A node has at most one entry. Registering it again drops the old entry and appends a new one
// under the current toolbar window, which makes it the newest: (W, A), (W, B) becomes (W, B), (W,
// A) when A registers again in W.
void register_search_node(NodeId node) {
  const NodeId window = current_toolbar_window();
  auto appearance = appearance_state().borrow_mut();
  std::erase_if(appearance->search_nodes, [&](const auto& entry) { return entry.second == node; });
  appearance->search_nodes.emplace_back(window, node);
}

// Matches on the node alone, whatever window it was registered under. An unknown node changes
// nothing.
void unregister_search_node(NodeId node) {
  auto appearance = appearance_state().borrow_mut();
  std::erase_if(appearance->search_nodes, [&](const auto& entry) { return entry.second == node; });
}

// Searches from the back, so the latest registration for the window wins: with (W, A), (V, B), (W,
// C) and W active, the answer is C. Once C is unregistered it is A again.
std::optional<NodeId> window_entry_for_current() {
  const NodeId window = active_window_or_root();
  auto appearance = appearance_state().borrow();
  const auto& entries = appearance->search_nodes;
  auto newest = std::find_if(entries.rbegin(), entries.rend(),
                             [&](const auto& entry) { return entry.first == window; });
  if (newest == entries.rend()) return std::nullopt;
  return newest->second;
}

// Numbers start at 1 and are not reused after a removal, so an old number cannot remove a later
// entry.
std::uint64_t add_search_reveal(NodeId window, SearchReveal reveal) {
  auto appearance = appearance_state().borrow_mut();
  const std::uint64_t number = appearance->next_reveal++;
  appearance->search_reveals.push_back({number, window, std::move(reveal)});
  return number;
}

void remove_search_reveal(std::uint64_t number) {
  SearchReveal removed;  // released after the borrow: what it holds may reach back here
  auto appearance = appearance_state().borrow_mut();
  auto& reveals = appearance->search_reveals;
  const auto found = std::find_if(reveals.begin(), reveals.end(),
                                  [&](const auto& entry) { return entry.number == number; });
  if (found == reveals.end()) return;
  // Moved out first, so the erase destroys an emptied entry while the borrow is still held.
  removed = std::move(found->reveal);
  reveals.erase(found);
}

// Asks the active window's reveals newest first and stops at the first that returns true; with
// none, the answer is false. Null reveals are left out while copying because the call below does
// not check. The copies also let a reveal remove its own registration while it runs.
bool reveal_window_search() {
  const NodeId window = active_window_or_root();
  std::vector<SearchReveal> reveals;
  {
    auto appearance = appearance_state().borrow();
    const auto& entries = appearance->search_reveals;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->window == window && it->reveal) reveals.push_back(it->reveal);
    }
  }
  // Asked with no borrow held: bringing a pane forward runs the view's handlers.
  return std::any_of(reveals.begin(), reveals.end(),
                     [](const SearchReveal& reveal) { return (*reveal)(); });
}

// Tries three targets in order: the toolbar's search field, a field that can be revealed, then the
// window's newest registered search node.
void apply_current_window_entry() {
  if (focus_toolbar_search()) return;
  // A field its pane hides comes forward first. The window's bar follows the pane in front as the
  // window shows it, and the field takes the focus once the bar holds it.
  if (reveal_window_search()) {
    // Effects set off by the reveal run first, as they may queue tree work for the next flush; the
    // focus request comes after both.
    qor_reactive::flush_effects();
    flush_tree_work();
    focus_toolbar_search_when_built();
    return;
  }
  const std::optional<NodeId> search = window_entry_for_current();
  if (!search) return;
  with_tree([&](Tree& tree) {
    TreeNodeProps(tree).update_props(*search, qor::AnyRef(SearchPatch{SearchPatch::Focus{}}),
                                     false);
  });
  flush_tree_work();
}

// The field receives the text and queued tree work is flushed before the event goes out, so
// handlers of TextChanged run against the updated tree.
void script_type_text(NodeId node, const std::string& text) {
  synthesize_text_input(node, text);
  flush_tree_work();
  dispatch_event(node.bits(), TreeEvent::TextChanged{text});
}

}  // namespace qor_core
