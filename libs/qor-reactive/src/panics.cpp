// The library's programming-error texts shared by the typed operations.

#include "qor/panic.hpp"
#include "qor/source_location.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_reactive/value_cell.hpp"

namespace qor_reactive::detail {

// Raises the panics for misuse of a signal or its value cell, so that the typed operations share
// their texts.
void panic_write_during_read() {
  qor::panic(
      "qor-reactive: wrote to a Signal while a with()/try_with() read of it is still in flight — "
      "the write would be lost. Finish the read closure first (copy the value out with get()) "
      "and write after it returns.");
}

// The location names where the signal was created, not where the read happened.
void panic_disposed_read(const qor::SourceLocation& created_at) {
  qor::panic(
      "qor-reactive: read of disposed Signal created at {} (use try_with in closures that can "
      "outlive their scope)",
      created_at);
}

// No location is passed, so the message cannot tell which cell it was.
void panic_cell_written() { qor::panic("already mutably borrowed"); }

}  // namespace qor_reactive::detail
