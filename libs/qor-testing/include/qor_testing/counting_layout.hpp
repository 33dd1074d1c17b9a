#pragma once
// A layout that wraps another and counts how often the tree asks it to measure and place, for
// tests and benchmarks that check how much work a layout pass does.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "qor_core/layout.hpp"

namespace qor_testing {

class CountingLayout final : public qor_core::Layout {
 public:
  // `total`, when given, counts the measures of every layout that shares it.
  explicit CountingLayout(qor_core::SharedLayout inner, std::int64_t* total = nullptr)
      : inner_(std::move(inner)), total_(total) {}

  qor_core::Size measure(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
                         qor_core::SizeProposal proposal) const override {
    ++measures;
    if (total_ != nullptr) ++*total_;
    return inner_->measure(ctx, children, proposal);
  }
  void place(qor_core::LayoutCtx& ctx, std::span<const qor_core::NodeId> children,
             qor_core::Rect bounds) const override {
    ++places;
    inner_->place(ctx, children, bounds);
  }
  std::optional<double> baseline(qor_core::LayoutCtx& ctx,
                                 std::span<const qor_core::NodeId> children, double width,
                                 double height) const override {
    return inner_->baseline(ctx, children, width, height);
  }

  mutable int measures = 0;
  mutable int places = 0;

 private:
  qor_core::SharedLayout inner_;
  std::int64_t* total_;
};

}  // namespace qor_testing
