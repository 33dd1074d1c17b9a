/*
 * Builds the enclosed piece and then adds page chrome or toolbar items beside it. Each factory
 * function captures its options or item in a `WrapFn`, which turns a piece into the matching wrap.
 * Both builds return the enclosed piece's own node, so callers go on working with that node.
 */
#include "qor_pieces/decorators/page_wraps.hpp"

#include <memory>

#include "qor_core/toolbar_model.hpp"

namespace qor_pieces {

qor_core::NodeId PageWrap::build(qor_core::NodeId parent) && {
  const qor_core::NodeId node = qor_core::build_any(std::move(enclosed_), parent);
  build_page_chrome(std::move(options_));
  return node;
}

qor_core::NodeId ToolbarWrap::build(qor_core::NodeId parent) && {
  const qor_core::NodeId node = qor_core::build_any(std::move(enclosed_), parent);
  Toolbar::build(qor_core::current_window_id(), std::move(items_));
  return node;
}

WrapFn page_wrap(PageOptions options) {
  return WrapFn(
      [options = std::move(options)](qor_core::AnyPiece enclosed) mutable -> qor_core::AnyPiece {
        // Moves the captured options out, hence the mutable lambda: they serve one call.
        return std::make_unique<PageWrap>(std::move(options), std::move(enclosed));
      });
}

WrapFn toolbar_wrap(ToolbarItem item) {
  return WrapFn([items = ToolbarItems::single(std::move(item))](
                    qor_core::AnyPiece enclosed) mutable -> qor_core::AnyPiece {
    return std::make_unique<ToolbarWrap>(std::move(items), std::move(enclosed));
  });
}

}  // namespace qor_pieces
