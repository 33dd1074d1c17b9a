/*
 * Holds the settings renderers' record in a thread-local slot and keeps its paired maps in step.
 * The accessor creates the record when needed, while the removal callbacks only peek, so a widget
 * that goes during teardown cannot bring it back. When a registry entry is removed, its callback
 * uses the removed value to erase the matching entry in the map that is looked up by key or node.
 */
#include "settings_gtk/settings_gtk_state.hpp"

#include <utility>

#include "qor/thread_slot.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_piece_settings::detail {
namespace {

thread_local constinit qor::ThreadSlot<SettingsGtkState> settings_gtk_slot{"settings GTK state"};

template <class V>
void erase_key(qor::BorrowCell<std::unordered_map<std::uint64_t, V>>& map, std::uint64_t key) {
  std::optional<V> dropped;  // released after the borrow
  auto entries = map.borrow_mut();
  if (auto found = entries->find(key); found != entries->end()) {
    // Moved out before the erase, so the value is destroyed once the borrow has ended and its
    // destructor may use the map again.
    dropped.emplace(std::move(found->second));
    entries->erase(found);
  }
}

}  // namespace

SettingsGtkState::SettingsGtkState()
    : rows("qor-settings-rows", qor_contract::OnUnmount::forget,
           qor::share_fn<void(RowWidgets)>([](RowWidgets removed) {
             if (SettingsGtkState* state = peek_settings_gtk_state()) {
               erase_key(state->suffix_boxes, removed.key);
             }
           })),
      slot_keys("qor-settings-slot-keys", qor_contract::OnUnmount::forget,
                qor::share_fn<void(std::uint64_t)>([](std::uint64_t key) {
                  if (SettingsGtkState* state = peek_settings_gtk_state()) {
                    erase_key(state->slot_widgets, key);
                  }
                })),
      panels("qor-settings-panels", qor_contract::OnUnmount::forget,
             qor::share_fn<void(SharedShell)>([](SharedShell removed) {
               if (SettingsGtkState* state = peek_settings_gtk_state()) {
                 erase_key(state->panel_nodes, removed->node.bits());
                 clear_current_panel(removed.get());
               }
             })) {}

SettingsGtkState& settings_gtk_state() { return qor_core::record_beside_tree(settings_gtk_slot); }

SettingsGtkState* peek_settings_gtk_state() noexcept { return settings_gtk_slot.peek(); }

// Incremented before it is returned, so 0 stays free as the default of unset key fields.
std::uint64_t next_settings_key() { return ++settings_gtk_state().key_counter; }

}  // namespace qor_piece_settings::detail
