#pragma once
// The layout protocol: what a node's layout object can do, what it may ask of the tree while it
// works, the per-node hints it reads and the per-node caches of measurements and baselines.

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "qor/num.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/node_id.hpp"

namespace qor_core {

// Given by a node's creator and kept by the node. The first four fields belong to pieces; no
// layout reads them. The unset record is the default and what a stale child answers.
struct LayoutHints {
  std::uint16_t hint_word = 0;
  std::uint8_t hint_byte_a = 255;
  std::uint8_t hint_byte_b = 255;
  bool hint_flag = false;
  bool fill_width = false;
  bool fill_height = false;
  bool takes_remaining_height = false;
  bool spacer = false;
  bool transparent = false;
  bool row_flag = false;
  friend constexpr bool operator==(const LayoutHints&, const LayoutHints&) = default;
};

// How a running layout reaches the tree. Operations in their fixed order.
class LayoutCtx {
 public:
  virtual ~LayoutCtx() = default;
  virtual Size measure_child(NodeId child, SizeProposal proposal) = 0;
  // Mirrors x inside the context node's width when the layout direction is right to left.
  virtual void place_child(NodeId child, Rect rect) = 0;
  virtual void place_child_ltr(NodeId child, Rect rect) = 0;
  virtual LayoutHints child_hints(NodeId child) = 0;
  virtual std::vector<NodeId> children(NodeId node) = 0;
  // Intrinsic size of the context node's own native widget; (0, 0) without one.
  virtual Size measure_native(SizeProposal proposal) = 0;
  virtual std::optional<double> child_baseline(NodeId child, double width, double height) = 0;
  virtual void set_content_size(double width, double height) = 0;
  virtual double scrollbar_thickness(bool vertical) = 0;
  virtual void report_overflow() = 0;
};

// The shared, immutable layout object every node holds. `children` is a copy taken before the
// call, so a layout may call back into the tree freely.
class Layout {
 public:
  virtual ~Layout() = default;
  virtual Size measure(LayoutCtx& ctx, std::span<const NodeId> children,
                       SizeProposal proposal) const = 0;
  // `bounds` is always (0, 0, width, height) of the node's placed size.
  virtual void place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const = 0;
  // Distance from the top to the first text baseline at that size, or none.
  virtual std::optional<double> baseline(LayoutCtx& ctx, std::span<const NodeId> children,
                                         double width, double height) const = 0;
};

using SharedLayout = std::shared_ptr<const Layout>;

// Declares the three operations in a concrete layout's class.
#define QOR_LAYOUT_OPERATIONS                                                                    \
  Size measure(LayoutCtx& ctx, std::span<const NodeId> children, SizeProposal proposal)          \
      const override;                                                                            \
  void place(LayoutCtx& ctx, std::span<const NodeId> children, Rect bounds) const override;      \
  std::optional<double> baseline(LayoutCtx& ctx, std::span<const NodeId> children, double width, \
                                 double height) const override

// Cache key of one proposal value: tenths of a pixel, rounded half away from zero and saturated
// (negative and NaN give 0); an absent value is the all-ones key.
inline constexpr std::uint64_t kAbsentCacheKey = ~std::uint64_t{0};
inline std::uint64_t layout_cache_key(std::optional<double> value) noexcept {
  if (!value) return kAbsentCacheKey;
  return qor::sat_cast<std::uint64_t>(std::round(*value * 10.0));
}

struct MeasureCacheEntry {
  std::uint64_t width_key = 0;
  std::uint64_t height_key = 0;
  Size size;
};

// At most four measurements in insertion order; a fifth distinct one starts the cache afresh.
class MeasureCache {
 public:
  static constexpr std::size_t kCapacity = 4;
  const Size* find(std::uint64_t width_key, std::uint64_t height_key) const noexcept {
    for (std::size_t i = 0; i < count_; ++i) {
      const MeasureCacheEntry& e = entries_[i];
      if (e.width_key == width_key && e.height_key == height_key) return &e.size;
    }
    return nullptr;
  }
  void insert(std::uint64_t width_key, std::uint64_t height_key, Size size) noexcept {
    if (count_ == kCapacity) count_ = 0;
    entries_[count_++] = {width_key, height_key, size};
  }
  void clear() noexcept { count_ = 0; }
  std::size_t size() const noexcept { return count_; }
  std::span<const MeasureCacheEntry> entries() const noexcept { return {entries_.data(), count_}; }

 private:
  std::array<MeasureCacheEntry, kCapacity> entries_{};
  std::size_t count_ = 0;
};

// The one remembered baseline answer of a node.
struct BaselineCacheEntry {
  std::uint64_t width_key = 0;
  std::uint64_t height_key = 0;
  std::optional<double> baseline;
};

}  // namespace qor_core
