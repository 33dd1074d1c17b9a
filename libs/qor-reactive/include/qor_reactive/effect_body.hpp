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
  // `quiet`: destroying the body runs no code but the freeing of its block (its closures and
  // state have trivial destructors), so it may be dropped while the runtime is held.
  explicit EffectBody(bool quiet) noexcept : quiet_(quiet) {}
  EffectBody(const EffectBody&) = delete;
  EffectBody& operator=(const EffectBody&) = delete;
  virtual ~EffectBody() = default;

  virtual void run() = 0;

  void retain() noexcept { ++refs_; }
  void release() noexcept {
    if (--refs_ == 0) delete this;
  }
  std::uint32_t ref_count() const noexcept { return refs_; }
  bool drops_quietly() const noexcept { return quiet_; }
  // For the last reference: a body made by make_body that drops quietly and whose block is kept
  // in the thread's lists goes straight back to them, without the calls through its destructor.
  // False (nothing done) for any other body.
  bool free_quietly() noexcept {
    if (quiet_class_ == detail::kNoBlockClass) return false;
    detail::free_block_of_class(this, quiet_class_);
    return true;
  }

 private:
  template <class Body, class... A>
  friend IntrusiveRef<EffectBody> make_body(A&&... args);

  std::uint32_t refs_ = 1;
  bool quiet_ = false;
  std::uint8_t quiet_class_ = detail::kNoBlockClass;  // the block's class when it drops quietly
};

using BodyRef = IntrusiveRef<EffectBody>;

template <class Body, class... A>
BodyRef make_body(A&&... args) {
  Body* body = new Body(std::forward<A>(args)...);
  if (body->quiet_) body->quiet_class_ = detail::block_class_of<Body>();
  return BodyRef::adopt(body);
}

}  // namespace qor_reactive
