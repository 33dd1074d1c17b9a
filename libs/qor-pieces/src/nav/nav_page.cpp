/*
 * Builds the container node of a navigation page and lays its first child out over it. A handler
 * on each page records the size that a `Resized` event reports in the shared `page_sizes` map,
 * then asks for a new layout, but just when the size differs from the stored one.
 */
#include "qor_pieces/nav/nav_page.hpp"

#include <utility>

#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"

namespace qor_pieces {
namespace {

// The page shows its first child over its whole area.
class NavPageLayout final : public qor_core::Layout {
 public:
  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override {
    if (children.empty()) return {0.0, 0.0};
    return ctx.measure_child(children.front(), proposal);
  }
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override {
    if (children.empty()) return;
    // The child is offered the page's whole size but placed at the size it answers with, so it may
    // cover less. Its position is the page's own corner, whatever origin `bounds` has.
    const qor_core::Size size = ctx.measure_child(children.front(), {bounds.width, bounds.height});
    ctx.place_child(children.front(), {0.0, 0.0, size.width, size.height});
  }
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
};

// Compares as doubles do, so a NaN never matches and is stored and laid out every time.
bool same_size(const qor_core::Size& stored, const qor_core::TreeEvent::Resized& reported) {
  return stored.width == reported.width && stored.height == reported.height;
}

}  // namespace

qor_core::NodeId NavPage::build(qor_core::NodeId parent, qor_core::NavPageProps props,
                                SharedCell<PageSizes> page_sizes) {
  static const qor_core::SharedLayout layout = std::make_shared<const NavPageLayout>();
  const qor_core::NodeId page =
      qor_core::add_container_node(parent, "qor.nav_page", props, layout, {}, 0);
  qor_core::add_node_handler(
      page, [page, page_sizes = std::move(page_sizes)](const qor_core::TreeEvent& event) {
        const auto* resized = std::get_if<qor_core::TreeEvent::Resized>(&event.payload);
        if (resized == nullptr) return;
        {
          // The mutable borrow ends with this block, so code run by the relayout below can borrow
          // the map again.
          auto sizes = page_sizes->borrow_mut();
          const auto stored = sizes->find(page);
          // A page stored as 300 by 400 and reported so again stops here; a first report finds no
          // entry and goes on.
          if (stored != sizes->end() && same_size(stored->second, *resized)) return;
          sizes->insert_or_assign(page, qor_core::Size{resized->width, resized->height});
        }
        qor_core::remeasure_and_relayout(page);
      });
  return page;
}

}  // namespace qor_pieces
