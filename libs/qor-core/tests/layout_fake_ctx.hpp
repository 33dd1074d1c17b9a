#pragma once
// A small stand-in for the tree that a layout under test talks to: children answer measurements
// from a closure, and every measurement and placement is recorded.

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "qor_core/layout.hpp"

namespace qor_core {

inline std::ostream& operator<<(std::ostream& os, const Size& s) {
  return os << "(" << s.width << " x " << s.height << ")";
}
inline std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}

}  // namespace qor_core

namespace qor_core::test_support {

struct FakeChild {
  std::function<Size(SizeProposal)> measure;
  LayoutHints hints;
  std::optional<double> baseline;
  std::vector<NodeId> children;
};

// Natural size, shrunk to a smaller proposal (a label that wraps or truncates).
inline std::function<Size(SizeProposal)> fixed(double w, double h) {
  return [w, h](SizeProposal p) {
    return Size{p.width ? std::fmin(w, *p.width) : w, p.height ? std::fmin(h, *p.height) : h};
  };
}

// Takes whatever it is offered, its natural size where nothing is.
inline std::function<Size(SizeProposal)> flexible(double w, double h) {
  return [w, h](SizeProposal p) { return Size{p.width.value_or(w), p.height.value_or(h)}; };
}

// A layout whose measuring belongs to its users (pieces), completed for tests: it measures as
// the proposal (absent values 0, kept finite) and has no baseline.
template <class Base>
struct WithTrivialMeasure final : Base {
  using Base::Base;
  Size measure(LayoutCtx&, std::span<const NodeId>, SizeProposal p) const override {
    return finite_size({p.width.value_or(0), p.height.value_or(0)});
  }
  std::optional<double> baseline(LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
};

struct Placement {
  NodeId child;
  Rect rect;
  bool ltr_only = false;
};

class FakeLayoutCtx final : public LayoutCtx {
 public:
  NodeId add(FakeChild child) {
    const NodeId id{1, next_index_++};
    children_[id.index] = std::move(child);
    return id;
  }
  NodeId add(std::function<Size(SizeProposal)> measure, LayoutHints hints = {}) {
    return add(FakeChild{std::move(measure), hints, std::nullopt, {}});
  }
  FakeChild& child(NodeId id) { return children_.at(id.index); }

  Size measure_child(NodeId child, SizeProposal proposal) override {
    measures.push_back({child, proposal});
    auto it = children_.find(child.index);
    if (it == children_.end()) return {};
    return it->second.measure(proposal);
  }
  void place_child(NodeId child, Rect rect) override { placements.push_back({child, rect, false}); }
  void place_child_ltr(NodeId child, Rect rect) override {
    placements.push_back({child, rect, true});
  }
  LayoutHints child_hints(NodeId child) override {
    auto it = children_.find(child.index);
    return it == children_.end() ? LayoutHints{} : it->second.hints;
  }
  std::vector<NodeId> children(NodeId node) override {
    auto it = children_.find(node.index);
    return it == children_.end() ? std::vector<NodeId>{} : it->second.children;
  }
  Size measure_native(SizeProposal proposal) override {
    native_proposals.push_back(proposal);
    return native_size;
  }
  std::optional<double> child_baseline(NodeId child, double, double) override {
    auto it = children_.find(child.index);
    return it == children_.end() ? std::nullopt : it->second.baseline;
  }
  void set_content_size(double width, double height) override {
    content_size = Size{width, height};
  }
  double scrollbar_thickness(bool) override { return scrollbar; }
  void report_overflow() override { ++overflows; }

  // The rectangle `child` was last placed at.
  std::optional<Rect> placed(NodeId child) const {
    for (auto it = placements.rbegin(); it != placements.rend(); ++it) {
      if (it->child == child) return it->rect;
    }
    return std::nullopt;
  }
  std::size_t measure_count(NodeId child) const {
    std::size_t n = 0;
    for (const auto& [id, proposal] : measures) n += id == child;
    return n;
  }

  struct Measure {
    NodeId child;
    SizeProposal proposal;
  };
  std::vector<Measure> measures;
  std::vector<Placement> placements;
  std::vector<SizeProposal> native_proposals;
  Size native_size;
  std::optional<Size> content_size;
  double scrollbar = 0.0;
  int overflows = 0;

 private:
  std::map<std::uint32_t, FakeChild> children_;
  std::uint32_t next_index_ = 1;
};

}  // namespace qor_core::test_support
