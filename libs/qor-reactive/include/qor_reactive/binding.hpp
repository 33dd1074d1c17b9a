#pragma once
// Two-way bindings: a piece reads a value to show it and writes the user's change back, without
// knowing where the value lives. A Binding is itself a signal whose value is the shared source.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "qor/source_location.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_reactive {

template <class T>
class BindingSource {
 public:
  virtual ~BindingSource() = default;
  // Tracked: the running observer subscribes to what the source reads.
  virtual T get() const = 0;
  virtual T get_untracked() const = 0;
  virtual void set(T value) const = 0;
  // Takes a value and drops it; changes nothing.
  virtual void discard(T value) const {}
};

// The source over a plain signal. Its reads and writes are made at fixed locations here, not at
// the piece's call site.
template <class T>
class SignalSource final : public BindingSource<T> {
 public:
  explicit SignalSource(Signal<T> signal) noexcept : signal_(signal) {}
  T get() const override { return signal_.get(); }
  T get_untracked() const override { return signal_.get_untracked(); }
  void set(T value) const override { signal_.set(std::move(value)); }

 private:
  Signal<T> signal_;
};

template <class T>
class Binding {
 public:
  using Source = std::shared_ptr<const BindingSource<T>>;

  Binding() = default;

  // A new binding (its own signal, under the current owner) over `signal`.
  static Binding from_signal(Signal<T> signal) {
    return from_source(std::make_shared<const SignalSource<T>>(signal));
  }
  static Binding from_source(Source source) {
    // Every binding is created at this one location; a read of a disposed binding names it.
    static constexpr qor::SourceLocation kCreatedAt = qor::SourceLocation::current();
    Binding binding;
    binding.signal_ = Signal<Source>::create(std::move(source), kCreatedAt);
    return binding;
  }

  // The binding's own signal is read untracked: an effect that reads a binding depends only on
  // what the source reads.
  T get() const { return source()->get(); }
  T get_untracked() const { return source()->get_untracked(); }
  void set(T value) const { source()->set(std::move(value)); }
  // Writes only when `value` differs from the source's current value.
  void set_if_changed(T value) const {
    Source current = source();
    if (current->get_untracked() == value) return;
    current->set(std::move(value));
  }
  // None when the binding's signal is disposed or holds another type. Tracks the binding's own
  // signal as well as what the source reads.
  std::optional<T> try_get() const {
    std::optional<Source> current = signal_.try_with([](const Source& s) { return s; });
    if (!current) return std::nullopt;
    return (*current)->get();
  }

  const Signal<Source>& signal() const noexcept { return signal_; }

 private:
  Source source() const { return signal_.get_untracked(); }

  Signal<Source> signal_;
};

// A flag over a binding of an optional key: true while it holds a key; writing false clears the
// key, writing true changes nothing.
class HasValueSource final : public BindingSource<bool> {
 public:
  explicit HasValueSource(Binding<std::optional<std::uint64_t>> inner) noexcept : inner_(inner) {}
  bool get() const override { return inner_.get().has_value(); }
  bool get_untracked() const override { return inner_.get_untracked().has_value(); }
  void set(bool value) const override {
    if (!value && inner_.get_untracked().has_value()) inner_.set(std::nullopt);
  }

 private:
  Binding<std::optional<std::uint64_t>> inner_;
};

}  // namespace qor_reactive
