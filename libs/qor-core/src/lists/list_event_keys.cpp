// List events reach their node with the row positions the native list reported: the list keeps
// no key translation of its own yet, so the event passes unchanged.
#include "qor_core/list_operations.hpp"

namespace qor_core {

std::optional<TreeEvent> list_event_to_keys(std::uint64_t, TreeEvent event) { return event; }

}  // namespace qor_core
