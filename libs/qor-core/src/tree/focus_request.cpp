#include "qor_core/focus_request.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "qor/log.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/posting.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kFocusRequestLog = "qor_core::tree";
// A freshly keyed element may be built one frame later than the command that asked for it.
constexpr int kAttempts = 4;
constexpr std::uint32_t kRetryDelayMs = 25;

void try_focus(std::string id, int attempts_left) {
  // The command's effects build the element; they run before the search.
  qor_reactive::drain_effects();
  const bool focused = with_tree([&](Tree& tree) {
    const std::optional<NodeId> node = TreeElementIds(tree).find_by_element_id(id);
    if (node) TreeAccessibility(tree).focus(*node, true);
    return node.has_value();
  });
  if (focused) return;
  if (attempts_left <= 1) {
    qor::log(qor::Level::Warn, kFocusRequestLog,
             "focus_element: no element {} appeared; the focus stays where it is",
             qor::debug_str(id));
    return;
  }
  qor_reactive::post_main_task_after(kRetryDelayMs, [id = std::move(id), attempts_left]() mutable {
    try_focus(std::move(id), attempts_left - 1);
  });
}

}  // namespace

void focus_element(std::string_view element_id) {
  // Without a main loop (a headless run) there is no window to focus in.
  (void)qor_reactive::try_post_main_task(
      [id = std::string(element_id)]() mutable { try_focus(std::move(id), kAttempts); });
}

}  // namespace qor_core
