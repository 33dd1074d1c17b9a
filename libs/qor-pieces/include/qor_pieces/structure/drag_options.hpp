#pragma once
// `DragOptions`: a List's drag configuration as builder calls. The handler gets the moved row's
// two positions; `refused` tells, for the same two positions, whether the move is refused; and
// `enabled` whether rows may be dragged at all, followed like any reactive source. It converts
// into the list's `ReorderConfig`, which `List::reorder` takes.

#include <cstdint>
#include <type_traits>
#include <utility>

#include "qor/function.hpp"
#include "qor_pieces/sources/source.hpp"
#include "qor_pieces/structure/list_options.hpp"

namespace qor_pieces {

class DragOptions {
 public:
  template <class F>
  requires std::is_invocable_v<F&, std::uint64_t, std::uint64_t>
  explicit DragOptions(F handler) {
    config_.handler = qor::share_fn<void(std::uint64_t, std::uint64_t)>(std::move(handler));
  }

  // Replaces (and releases) an earlier refusal test.
  template <class F>
  requires std::is_invocable_r_v<bool, F&, std::uint64_t, std::uint64_t> DragOptions
  refused(F test) && {
    config_.guard = qor::share_fn<ReorderVerdict(std::uint64_t, std::uint64_t)>(
        [test = std::move(test)](std::uint64_t from, std::uint64_t to) mutable {
          return test(from, to) ? ReorderVerdict::deny() : ReorderVerdict::allow();
        });
    return std::move(*this);
  }

  // Replaces (and releases) an earlier enabled test.
  template <class F>
  requires std::is_invocable_r_v<bool, F&> DragOptions enabled(F test) && {
    config_.enabled = Source<bool>::reactive(std::move(test));
    return std::move(*this);
  }

  operator ReorderConfig() && { return std::move(config_); }

 private:
  ReorderConfig config_;
};

}  // namespace qor_pieces
