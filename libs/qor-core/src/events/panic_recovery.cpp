// The panic-recovery hook.
#include "qor_core/panic_recovery.hpp"

#include "qor/panic.hpp"
#include "qor_reactive/drain.hpp"

namespace qor_core {
namespace {

// A plain function, so its address can serve as the hook.
void reset_reactive_runtime() { qor_reactive::reset_runtime(); }

}  // namespace

// Returns what the hook's registration reports.
bool install_panic_recovery() noexcept {
  return qor::set_panic_recovery_hook(&reset_reactive_runtime);
}

}  // namespace qor_core
