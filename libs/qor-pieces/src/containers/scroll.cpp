#include "qor_pieces/containers/scroll.hpp"

#include "qor/source_location.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_reactive/effect.hpp"

namespace qor_pieces::detail {

void follow_scroll_requests(ScrollRequest scroll_to, qor_core::NodeId node) {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  // A request present at the build is not acted on; each later one is posted, then cleared.
  qor_reactive::Effect::watch(
      [scroll_to] { return scroll_to.get(); },
      [scroll_to, node](const std::optional<qor_core::ScrollTarget>& request) {
        if (!request) return;
        qor_core::post_scroll_to(node, *request);
        scroll_to.set(std::nullopt);
      },
      kCreatedAt);
}

}  // namespace qor_pieces::detail
