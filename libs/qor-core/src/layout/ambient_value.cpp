/*
 * Panics with advice for a piece's author on how to provide the missing ambient value, or on
 * reading it earlier.
 */
#include "qor_core/ambient_value.hpp"

#include "qor/panic.hpp"

namespace qor_core::detail {

void panic_no_ambient(std::string_view type_name) {
  // The type name fills all three {0} places.
  qor::panic(
      "qor: no ambient `{0}` in scope. Provide one above this piece with `{0}::scoped(…)` (per "
      "window) or `{0}::app()` (app-wide). If there IS one, this read is running too late: "
      "`ambient()` resolves while a piece BUILDS, so read it in the piece's body and capture the "
      "value rather than calling it inside a reactive closure (docs/state.md).",
      type_name);
}

}  // namespace qor_core::detail
