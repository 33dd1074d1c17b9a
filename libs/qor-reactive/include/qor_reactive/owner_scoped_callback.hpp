#pragma once
// The wrapper of every node event handler: it remembers the owner current at registration and
// runs the handler inside that owner, and does nothing once that owner is disposed.

#include <utility>

#include "qor/function.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_reactive {

template <class Event>
class OwnerScopedCallback {
 public:
  using Handler = qor::UniqueFunction<void(const Event&)>;

  OwnerScopedCallback(OwnerKey owner, Handler handler) noexcept
      : owner_(owner), handler_(std::move(handler)) {}

  // The handler gets its own copy of the event, made only when the owner still lives.
  void operator()(const Event& event) const {
    if (!owner_alive(owner_)) return;
    Event copy(event);
    with_owner(owner_, [&] { handler_(copy); });
  }

  // The same, then the handler's captures are released, in every case.
  void call_once(const Event& event) && {
    Handler handler = std::move(handler_);
    if (!owner_alive(owner_)) return;
    Event copy(event);
    with_owner(owner_, [&] { handler(copy); });
  }

  OwnerKey owner() const noexcept { return owner_; }

 private:
  OwnerKey owner_;
  mutable Handler handler_;
};

// Wraps `handler` with the owner current now.
template <class Event, class F>
OwnerScopedCallback<Event> owner_scoped_callback(F handler) {
  return OwnerScopedCallback<Event>(current_owner(), std::move(handler));
}

}  // namespace qor_reactive
