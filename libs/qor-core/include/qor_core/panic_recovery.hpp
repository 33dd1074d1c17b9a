#pragma once
// The process-wide recovery after a contained panic: the reactive runtime of the calling thread
// is reset, so the next user action starts from a clean reactive state.

namespace qor_core {

// Installs the runtime reset as the panic-recovery hook; the first hook installed stays. Answers
// whether this call installed it. Called once by the launch step.
bool install_panic_recovery() noexcept;

}  // namespace qor_core
