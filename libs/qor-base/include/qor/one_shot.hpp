#pragma once
// A one-shot channel: one value from one sender to one receiver, across threads. Dropping the
// sender without sending closes the channel, so a waiting receiver never hangs on it.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "qor/expected.hpp"

namespace qor {

enum class RecvError : std::uint8_t { Timeout = 0, Closed = 1 };

constexpr std::string_view to_text(RecvError error) noexcept {
  return error == RecvError::Timeout ? "timed out" : "channel closed";
}

namespace detail {
[[noreturn]] void panic_one_shot_spent();

template <class T>
struct OneShotState {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool closed = false;  // the sender is gone (sent or dropped), or the value was taken
};

template <class T>
void close_one_shot(OneShotState<T>& state) noexcept {
  {
    std::lock_guard lock(state.mutex);
    state.closed = true;
  }
  state.ready.notify_all();
}
}  // namespace detail

template <class T>
class OneShotSender;
template <class T>
class OneShotReceiver;
template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot();

template <class T>
class OneShotSender {
 public:
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~OneShotSender() { close(); }

  // Delivers the value; false when the receiver is already gone. A sender sends once: a second
  // send panics.
  bool send(T value) {
    if (!state_) detail::panic_one_shot_spent();
    std::shared_ptr<detail::OneShotState<T>> state = std::move(state_);
    const bool receiver_alive = state.use_count() > 1;
    // Closed on every path: when T's move throws, the receiver sees a closed channel instead of
    // waiting for a value that never comes.
    struct CloseOnExit {
      detail::OneShotState<T>& state;
      ~CloseOnExit() { detail::close_one_shot(state); }
    } close_on_exit{*state};
    std::lock_guard lock(state->mutex);
    state->value.emplace(std::move(value));
    return receiver_alive;
  }

  // False after send (or once moved from).
  bool can_send() const noexcept { return static_cast<bool>(state_); }

 private:
  template <class U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> one_shot();
  explicit OneShotSender(std::shared_ptr<detail::OneShotState<T>> state)
      : state_(std::move(state)) {}

  void close() noexcept {
    if (!state_) return;
    detail::close_one_shot(*state_);
    state_.reset();
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
 public:
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) noexcept = default;

  // Waits at most `timeout`: the value, RecvError::Timeout, or RecvError::Closed when the sender
  // was dropped without sending (or the value was already received).
  template <class Rep, class Period>
  Expected<T, RecvError> recv_for(std::chrono::duration<Rep, Period> timeout) {
    if (!state_) return Expected<T, RecvError>::failure(RecvError::Closed);
    std::unique_lock lock(state_->mutex);
    if (!state_->ready.wait_for(lock, timeout, [&] { return state_->closed; })) {
      return Expected<T, RecvError>::failure(RecvError::Timeout);
    }
    return take(lock);
  }

  // Waits until the value arrives or the sender is dropped.
  Expected<T, RecvError> recv() {
    if (!state_) return Expected<T, RecvError>::failure(RecvError::Closed);
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->closed; });
    return take(lock);
  }

 private:
  template <class U>
  friend std::pair<OneShotSender<U>, OneShotReceiver<U>> one_shot();
  explicit OneShotReceiver(std::shared_ptr<detail::OneShotState<T>> state)
      : state_(std::move(state)) {}

  Expected<T, RecvError> take(std::unique_lock<std::mutex>&) {
    if (!state_->value) return Expected<T, RecvError>::failure(RecvError::Closed);
    T value = std::move(*state_->value);
    state_->value.reset();
    return Expected<T, RecvError>(std::move(value));
  }

  std::shared_ptr<detail::OneShotState<T>> state_;
};

// The channel's two ends under one name: OneShot<T>::Sender and OneShot<T>::Receiver.
template <class T>
struct OneShot {
  using Sender = OneShotSender<T>;
  using Receiver = OneShotReceiver<T>;
};

// auto [tx, rx] = qor::one_shot<Reply>();
template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> one_shot() {
  auto state = std::make_shared<detail::OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace qor
