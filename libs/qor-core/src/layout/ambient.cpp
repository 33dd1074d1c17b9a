/*
 * Keeps reactive ambient values for each window: the size class in force, the last measured one,
 * whether a forced one overrides it, and the safe area. ambient_for_window creates a window's
 * record on first use, and readers and setters go through it. A new measurement is published and
 * the layout committed, unless a size class is forced; then it is only stored, so that
 * clear_forced_size_class can return to the latest one.
 */
#include "qor_core/ambient.hpp"

#include <utility>

#include "layout/ambient_state.hpp"
#include "qor/env.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_core {
namespace {

thread_local constinit qor::ThreadSlot<qor::BorrowCell<AmbientState>> ambient_slot{"ambient state"};

void commit_layout_now() {
  with_tree([](Tree& tree) { TreeLayout(tree).commit_layout(); });
}

NodeId root_window() {
  return with_tree([](Tree& tree) { return TreeStructure(tree).root(); });
}

}  // namespace

qor::BorrowCell<AmbientState>& ambient_state() { return record_beside_tree(ambient_slot); }

// The signals are created under the root owner, so they do not belong to whichever scope happened
// to ask first. Reading the insets uses up a pending safe-area override.
Ambient Ambient::create() {
  const SafeAreaInsets insets = safe_area_top();
  return qor_reactive::with_owner(qor_reactive::root_owner(), [&] {
    return Ambient{
        .size_class = qor_reactive::Signal<SizeClass>::create(SizeClass{}),
        .measured_size_class = qor_reactive::Signal<SizeClass>::create(SizeClass{}),
        .size_class_forced = qor_reactive::Signal<bool>::create(false),
        .safe_area = qor_reactive::Signal<SafeAreaInsets>::create(insets),
    };
  });
}

Ambient ambient_for_window(NodeId window) {
  {
    auto ambient = ambient_state().borrow_mut();
    for (const auto& [root, record] : ambient->windows) {
      if (root == window) return record;
    }
  }
  // Created outside the borrow: creation takes the safe-area override from the same cell.
  Ambient record = Ambient::create();
  ambient_state().borrow_mut()->windows.emplace_back(window, record);
  return record;
}

SizeClass read_size_class(NodeId window) { return ambient_for_window(window).size_class.get(); }

SizeClass read_size_class_untracked(NodeId window) {
  return ambient_for_window(window).size_class.get_untracked();
}

// An explicit window scope comes first, where version 0 means none is set, then the tree's root.
// If there is no tree to ask, the default comes back without any signal being read.
SizeClass current_size_class() {
  if (!tree_available()) return {};
  const NodeId scope = tree_state().window_scope;
  if (scope.version != 0) return read_size_class(scope);
  const auto root = try_with_tree([](Tree& tree) { return TreeStructure(tree).root(); });
  if (!root) return {};
  return read_size_class(*root);
}

void set_size_class(NodeId window, std::uint8_t height_class, std::uint8_t width_class) {
  const Ambient a = ambient_for_window(window);
  const SizeClass measured{height_class, width_class};
  a.measured_size_class.set(measured);
  if (a.size_class_forced.get_untracked()) return;
  // An unchanged class needs neither a signal update nor another layout pass.
  if (a.size_class.get_untracked() == measured) return;
  a.size_class.set(measured);
  commit_layout_now();
}

void force_size_class(std::uint8_t height_class, std::uint8_t width_class) {
  const Ambient a = ambient_for_window(root_window());
  const SizeClass forced{height_class, width_class};
  // Set before the comparison, so that forcing the class already in force still holds off later
  // measurements.
  a.size_class_forced.set(true);
  if (a.size_class.get_untracked() == forced) return;
  a.size_class.set(forced);
  commit_layout_now();
}

void clear_forced_size_class() {
  const Ambient a = ambient_for_window(root_window());
  a.size_class_forced.set(false);
  const SizeClass measured = a.measured_size_class.get_untracked();
  // With nothing measured yet, the formerly forced class stays in place until a measurement
  // arrives.
  if (!measured.known()) return;
  if (a.size_class.get_untracked() == measured) return;
  a.size_class.set(measured);
  commit_layout_now();
}

void set_window_insets(NodeId window, SafeAreaInsets insets) {
  ambient_for_window(window).safe_area.set(insets);
}

// Held until the next safe_area_top call takes it, so it reaches one new record at most and leaves
// existing ones as they are.
void set_safe_area_override(SafeAreaInsets insets) {
  ambient_state().borrow_mut()->safe_area_override = insets;
}

SafeAreaInsets safe_area_top() {
  {
    auto ambient = ambient_state().borrow_mut();
    if (auto taken = std::exchange(ambient->safe_area_override, std::nullopt)) return *taken;
  }
  const auto text = qor::env_text("QOR_SAFE_AREA_TOP");
  return safe_area_from_text(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

}  // namespace qor_core
