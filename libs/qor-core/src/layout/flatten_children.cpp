/*
 * Replaces transparent children by their own children, recursively and in order, so a container
 * lays out the nodes that really take room; a transparent child without children simply
 * disappears.
 */
#include "layout_impl.hpp"
#include "qor_core/container_layouts.hpp"

namespace qor_core {
namespace {

void append_effective(LayoutCtx& ctx, std::span<const NodeId> children, std::vector<NodeId>& out) {
  for (NodeId child : children) {
    if (ctx.child_hints(child).transparent) {
      const std::vector<NodeId> inner = ctx.children(child);
      append_effective(ctx, inner, out);
    } else {
      out.push_back(child);
    }
  }
}

}  // namespace

std::vector<NodeId> flatten_children(LayoutCtx& ctx, std::span<const NodeId> children) {
  std::vector<NodeId> out;
  out.reserve(children.size());
  append_effective(ctx, children, out);
  return out;
}

std::span<const NodeId> detail::effective_children(LayoutCtx& ctx, std::span<const NodeId> children,
                                                   std::vector<NodeId>& storage) {
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!ctx.child_hints(children[i]).transparent) continue;
    // The opaque prefix is already checked and copied as it is. For [a, T, d] with T holding b and
    // c, storage starts as [a] and gains b, c, d. The returned span points into `storage`, which
    // must outlive it.
    storage.assign(children.begin(), children.begin() + static_cast<std::ptrdiff_t>(i));
    append_effective(ctx, children.subspan(i), storage);
    return storage;
  }
  return children;
}

}  // namespace qor_core
