#pragma once
// The body of an effect: one allocation holding the closures and the state of the effect form,
// shared by the effect node and by each run in progress (a run that disposes its own owner still
// finishes on intact state). Per-thread: the count is a plain integer.

#include <cstddef>
#include <cstdint>
#include <utility>

#include "qor_reactive/block_cache.hpp"

namespace qor_reactive {

class EffectBody {
 public:
  EffectBody() = default;
  EffectBody(const EffectBody&) = delete;
  EffectBody& operator=(const EffectBody&) = delete;
  virtual ~EffectBody() = default;

  virtual void run() = 0;

  static void* operator new(std::size_t size) { return detail::allocate_block(size); }
  static void operator delete(void* block, std::size_t size) noexcept {
    detail::free_block(block, size);
  }

  void retain() noexcept { ++refs_; }
  void release() noexcept {
    if (--refs_ == 0) delete this;
  }

 private:
  std::uint32_t refs_ = 1;
};

class BodyRef {
 public:
  BodyRef() noexcept = default;
  static BodyRef adopt(EffectBody* body) noexcept {
    BodyRef ref;
    ref.body_ = body;
    return ref;
  }
  BodyRef(const BodyRef& other) noexcept : body_(other.body_) {
    if (body_ != nullptr) body_->retain();
  }
  BodyRef(BodyRef&& other) noexcept : body_(std::exchange(other.body_, nullptr)) {}
  BodyRef& operator=(BodyRef other) noexcept {
    std::swap(body_, other.body_);
    return *this;
  }
  ~BodyRef() {
    if (body_ != nullptr) body_->release();
  }

  EffectBody* get() const noexcept { return body_; }
  EffectBody* operator->() const noexcept { return body_; }
  explicit operator bool() const noexcept { return body_ != nullptr; }

 private:
  EffectBody* body_ = nullptr;
};

template <class Body, class... A>
BodyRef make_body(A&&... args) {
  return BodyRef::adopt(new Body(std::forward<A>(args)...));
}

}  // namespace qor_reactive
