#pragma once
// The body of an effect: one allocation holding the closures and the state of the effect form,
// shared by the effect node and by each run in progress (a run that disposes its own owner still
// finishes on intact state). Per-thread: the count is a plain integer.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "qor_reactive/intrusive_ref.hpp"
#include "qor_reactive/node_blocks.hpp"

namespace qor_reactive {

class EffectBody : public detail::NodeBlocks {
 public:
  EffectBody() = default;
  EffectBody(const EffectBody&) = delete;
  EffectBody& operator=(const EffectBody&) = delete;
  virtual ~EffectBody() = default;

  virtual void run() = 0;

  void retain() noexcept { ++refs_; }
  void release() noexcept {
    if (--refs_ == 0) delete this;
  }

 private:
  std::uint32_t refs_ = 1;
};

using BodyRef = IntrusiveRef<EffectBody>;

template <class Body, class... A>
BodyRef make_body(A&&... args) {
  return BodyRef::adopt(new Body(std::forward<A>(args)...));
}

}  // namespace qor_reactive
