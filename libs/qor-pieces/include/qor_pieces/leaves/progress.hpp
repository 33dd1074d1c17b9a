#pragma once
// Progress, divider and spacer leaves. A determinate `Progress` is a bar at its value clamped to
// 0..1; without a value it is an activity indicator, 48 by 48 when large and 24 by 24 otherwise.
// A `Divider` is a separator line that spans its stack's cross axis; a `Spacer` is an empty,
// flexible layout node that takes up a stack's free space.

#include <optional>
#include <utility>

#include "qor_core/node_id.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

// The side of an activity indicator.
inline constexpr double kLargeSpinnerSide = 48;
inline constexpr double kSpinnerSide = 24;

class Progress : public Decoratable<Progress> {
 public:
  Progress() = default;

  // Present makes a determinate bar.
  Progress value(Source<double> value) && {
    value_ = std::move(value);
    return std::move(*this);
  }
  // Whether an indicator turns; a determinate bar ignores it.
  Progress spinning(Source<bool> spinning) && {
    spinning_ = std::move(spinning);
    return std::move(*this);
  }
  Progress large(bool on = true) && {
    large_ = on;
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  std::optional<Source<double>> value_;
  Source<bool> spinning_{false};
  bool large_ = false;
};

class Divider : public Decoratable<Divider> {
 public:
  explicit Divider(bool vertical = false) : vertical_(vertical) {}
  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  bool vertical_;
};

class Spacer : public Decoratable<Spacer> {
 public:
  qor_core::NodeId build(qor_core::NodeId parent) &&;
};

}  // namespace qor_pieces
