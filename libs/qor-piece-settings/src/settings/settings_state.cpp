/*
 * Keeps one settings record per thread in a thread-local slot, which the core reaches through
 * record_beside_tree.
 */
#include "settings/settings_state.hpp"

#include "qor/thread_slot.hpp"
#include "qor_core/tree_state.hpp"

namespace qor_piece_settings::detail {
namespace {

thread_local constinit qor::ThreadSlot<SettingsThreadState> settings_slot{"settings state"};

}  // namespace

SettingsThreadState& settings_state() { return qor_core::record_beside_tree(settings_slot); }

}  // namespace qor_piece_settings::detail
