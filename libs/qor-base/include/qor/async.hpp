#pragma once
// Asynchronous computations polled by id on the main loop: a future is polled with a waker; when
// it cannot finish yet it keeps the waker and answers pending, and whatever completes it later
// wakes the waker, which schedules another poll (never polls in place). Async<T> lets a
// computation that awaits several futures be written as a coroutine. Main thread only.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "qor/function.hpp"

namespace qor {

// Carries the id of the task to poll again; waking hands the id to the executor's wake function.
class Waker {
 public:
  Waker(std::uint64_t task_id, void (*wake_fn)(std::uint64_t)) noexcept
      : task_id_(task_id), wake_fn_(wake_fn) {}
  void wake() const { wake_fn_(task_id_); }
  std::uint64_t task_id() const noexcept { return task_id_; }

 private:
  std::uint64_t task_id_;
  void (*wake_fn_)(std::uint64_t);
};

// None: pending.
template <class T>
using Poll = std::optional<T>;

template <class T>
class LocalFuture {
 public:
  virtual ~LocalFuture() = default;  // destroying a future cancels it
  // Polling again after it answered ready is a programming error.
  virtual Poll<T> poll(const Waker& waker) = 0;
};

template <class T>
using BoxedFuture = std::unique_ptr<LocalFuture<T>>;

namespace detail {
[[noreturn]] void panic_async_polled_after_ready();

struct AsyncPromiseBase {
  const Waker* waker = nullptr;
  // Polls the future the coroutine waits on; true once it is ready.
  UniqueFunction<bool()> awaited;
  std::exception_ptr error;

  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void unhandled_exception() noexcept { error = std::current_exception(); }
};

// Waits on a boxed future: polled once at once, then again from Async::poll after each wake.
template <class U>
class FutureAwaiter {
 public:
  FutureAwaiter(BoxedFuture<U> future, AsyncPromiseBase& promise)
      : future_(std::move(future)), promise_(promise) {}

  bool await_ready() { return poll_once(); }
  void await_suspend(std::coroutine_handle<>) {
    promise_.awaited = [this] { return poll_once(); };
  }
  U await_resume() { return std::move(*result_); }

 private:
  bool poll_once() {
    Poll<U> answer = future_->poll(*promise_.waker);
    if (!answer) return false;
    result_.emplace(std::move(*answer));
    future_.reset();
    return true;
  }

  BoxedFuture<U> future_;
  AsyncPromiseBase& promise_;
  std::optional<U> result_;
};
}  // namespace detail

// A coroutine that is a LocalFuture<T>: `co_await` a BoxedFuture<U> or an Async<U>, then
// `co_return` the value. Nothing runs before the first poll; a panic inside the body comes out
// of the poll that ran it. Destroying it cancels the future it waits on.
template <class T>
class Async final : public LocalFuture<T> {
 public:
  struct promise_type : detail::AsyncPromiseBase {
    std::optional<T> value;

    Async get_return_object() {
      return Async(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    void return_value(T result) { value.emplace(std::move(result)); }

    template <class U>
    detail::FutureAwaiter<U> await_transform(BoxedFuture<U> future) {
      return detail::FutureAwaiter<U>(std::move(future), *this);
    }
    template <class U>
    detail::FutureAwaiter<U> await_transform(Async<U> inner) {
      return detail::FutureAwaiter<U>(std::make_unique<Async<U>>(std::move(inner)), *this);
    }
  };

  Async(Async&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Async& operator=(Async&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Async() override {
    if (handle_) handle_.destroy();
  }

  Poll<T> poll(const Waker& waker) override {
    if (!handle_ || handle_.done()) detail::panic_async_polled_after_ready();
    promise_type& promise = handle_.promise();
    promise.waker = &waker;
    if (promise.awaited) {
      if (!promise.awaited()) return std::nullopt;
      promise.awaited = nullptr;
    }
    handle_.resume();
    if (!handle_.done()) return std::nullopt;
    if (promise.error) {
      std::exception_ptr error = std::exchange(promise.error, nullptr);
      handle_.destroy();
      handle_ = nullptr;
      std::rethrow_exception(error);
    }
    T result = std::move(*promise.value);
    handle_.destroy();
    handle_ = nullptr;
    return result;
  }

 private:
  explicit Async(std::coroutine_handle<promise_type> handle) noexcept : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

// Boxes a coroutine for an executor.
template <class T>
BoxedFuture<T> boxed(Async<T> task) {
  return std::make_unique<Async<T>>(std::move(task));
}

}  // namespace qor
