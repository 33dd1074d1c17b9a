// The typed-preferences state of each thread.
#include "qor/thread_slot.hpp"
#include "typed_state_impl.hpp"

namespace qor_part_preferences::detail {
namespace {

thread_local constinit qor::ThreadSlot<TypedPrefsState> typed_prefs_slot{"typed preferences"};

}  // namespace

TypedPrefsState& typed_prefs_state() { return typed_prefs_slot.get(); }

}  // namespace qor_part_preferences::detail
