/*
 * Passes tray, badge and launcher progress requests to the backend of the current tree and keeps
 * no state of its own. Only starting the tray reports an outcome, and the number of status items
 * is recorded only after the backend has accepted the list.
 */
#include "qor_core/shell_services.hpp"

#include <utility>

#include "qor/any_box.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/window_registry.hpp"

namespace qor_core {

qor::Expected<qor::Unit> start_tray(std::vector<StatusItem> items) {
  qor::Expected<qor::Unit> started =
      with_tree([&](Tree& tree) { return tree.backend().start_tray(items); });
  // A refused list leaves the count of the items that are still running.
  if (started) set_status_item_count(items.size());
  return started;
}

void set_badge_count(std::optional<std::uint64_t> count) {
  with_tree([&](Tree& tree) { tree.backend().set_badge_count(count); });
}

void set_launcher_progress(LauncherProgress progress, double value) {
  with_tree(
      [&](Tree& tree) { tree.backend().set_progress(static_cast<std::uint8_t>(progress), value); });
}

}  // namespace qor_core
