#include "qor_pieces/decorators/page_wraps.hpp"

#include <memory>

#include "qor/log.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/toolbar_model.hpp"

namespace qor_pieces {
namespace {

struct PageChromeState {
  PageChromeHandler handler;
};

thread_local constinit qor::ThreadSlot<PageChromeState> page_chrome{"page chrome"};

}  // namespace

void set_page_chrome_handler(PageChromeHandler handler) {
  page_chrome.get().handler = std::move(handler);
}

void build_page_chrome(PageOptions options) {
  PageChromeHandler handler = page_chrome.get().handler;
  if (handler) {
    (*handler)(std::move(options));
    return;
  }
  qor::log(qor::Level::Debug, "qor_pieces::page", "page chrome declared (search {})",
           options.search_text ? "bound" : "unbound");
}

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
