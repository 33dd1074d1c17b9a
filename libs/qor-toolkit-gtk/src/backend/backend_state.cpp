/*
 * Keeps one backend record per thread in a slot that one accessor builds on demand and the other
 * only peeks at.
 */
#include "backend/backend_state.hpp"

#include "qor/thread_slot.hpp"

namespace qor_toolkit_gtk {
namespace {
thread_local constinit qor::ThreadSlot<BackendThreadState> t_backend_state{"backend thread state"};
}  // namespace

BackendThreadState& backend_state() { return t_backend_state.get(); }

BackendThreadState* backend_state_if_live() noexcept { return t_backend_state.peek(); }

}  // namespace qor_toolkit_gtk
