// The cover's layout and the updates that show and hide it.
#include <memory>

#include "qor_core/presentation.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_core {
namespace {

// Sizes the cover's children from a shared cell that is read at each placement, so the size can
// change without a new layout object.
class CoverLayout final : public Layout {
 public:
  explicit CoverLayout(CoverSize size) : size_(std::move(size)) {}

  // Ignores the children and the proposal; the real size reaches the children through place.
  Size measure(LayoutCtx&, std::span<const NodeId>, SizeProposal) const override { return {}; }

  void place(LayoutCtx& ctx, std::span<const NodeId> children, Rect) const override {
    const std::optional<Size> size = *size_->borrow();
    // Nothing is placed until a size is known. With 400 by 300 in the cell, every child gets that
    // whole area at 0, 0, whatever rectangle was passed in.
    if (!size) return;
    for (NodeId child : children) ctx.place_child(child, Rect{0, 0, size->width, size->height});
  }

  std::optional<double> baseline(LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return 0.0;
  }

 private:
  CoverSize size_;
};

}  // namespace

SharedLayout cover_layout(CoverSize size) {
  return std::make_shared<const CoverLayout>(std::move(size));
}

// Every value other than kCoverDismissed shows the cover. The shield signal is fetched untracked,
// so the calling scope does not come to depend on it.
CoverUpdate cover_update(std::uint8_t presentation) {
  if (presentation == kCoverDismissed) return CoverHide{};
  return CoverShowDefault{qor_reactive::untracked([] { return shield_signal(); })};
}

}  // namespace qor_core
