/*
 * Offers each announcement to the conformance capture first, then hands it to the tree's backend
 * whether or not it was captured.
 */
#include "qor_core/announcements.hpp"

#include "qor_core/backend.hpp"
#include "qor_core/conformance.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"

namespace qor_core {

void announce(std::string_view text, AnnouncementPriority priority) {
  capture_announcement(text);
  with_tree(
      [&](Tree& tree) { tree.backend().announce(text, static_cast<std::uint8_t>(priority)); });
}

}  // namespace qor_core
