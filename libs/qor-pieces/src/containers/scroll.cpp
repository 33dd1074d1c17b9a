#include "qor_pieces/containers/scroll.hpp"

#include "qor/source_location.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces::detail {

void follow_scroll_requests(ScrollRequest scroll_to, qor_core::NodeId node) {
  static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
  // Outer empty: the effect has not run yet, which is distinct from "no request".
  std::optional<std::optional<qor_core::ScrollTarget>> previous;
  qor_reactive::Effect::create(
      [scroll_to, node, previous]() mutable {
        std::optional<qor_core::ScrollTarget> request = scroll_to.get();
        const bool first_run = !previous.has_value();
        previous = request;
        if (first_run) return;
        qor_reactive::untracked([&] {
          if (!request) return;
          qor_core::post_scroll_to(node, std::move(*request));
          scroll_to.set(std::nullopt);
        });
      },
      kCreatedAt);
}

}  // namespace qor_pieces::detail
