/*
 * Tells the dispatch which steps may succeed without their element by handing back the id to look
 * up, or null when the arm must decide.
 */
#include "executor/if_present.hpp"

#include <type_traits>
#include <variant>

namespace qor_script {

const std::string* if_present_id(const qor_script_protocol::Step& step) noexcept {
  namespace s = qor_script_protocol::step;
  return std::visit(
      [](const auto& op) -> const std::string* {
        using Op = std::decay_t<decltype(op)>;
        if constexpr (std::is_same_v<Op, s::Tap> || std::is_same_v<Op, s::Select> ||
                      std::is_same_v<Op, s::ContextMenu>) {
          // Points into the step, so it must not outlive it.
          return op.if_present ? &op.id : nullptr;
        } else {
          return nullptr;
        }
      },
      step);
}

}  // namespace qor_script
