#pragma once
// A switch for a bool. Its build creates one "qor.toggle" node, follows the value (and a reactive
// enabled state) with effects, and writes each switch the user makes back to the value.

#include <utility>

#include "qor_core/node_id.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/inputs/value_handle.hpp"
#include "qor_pieces/sources/source.hpp"

namespace qor_pieces {

class Toggle : public Decoratable<Toggle> {
 public:
  template <class H>
  requires ValueHandleOf<H, bool>
  explicit Toggle(H value) : value_(value_handle<bool>(std::move(value))) {}

  Toggle enabled(Source<bool> enabled) && {
    enabled_ = std::move(enabled);
    return std::move(*this);
  }

  qor_core::NodeId build(qor_core::NodeId parent) &&;

 private:
  ValueHandle<bool> value_;
  Source<bool> enabled_{true};
};

}  // namespace qor_pieces
