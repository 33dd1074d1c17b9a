#pragma once
// The four effect forms. Each keeps its closures and its previous value in one allocation, runs
// once at creation and again from the drain when something its tracked part read has changed.
// An effect lives as long as the owner current at its creation; dropping the handle changes
// nothing.
//
//   Effect::create(run)                       priority 1: runs `run`
//   Effect::sync(compute, apply)              priority 0: apply(value) when the value changed
//   Effect::sync_from(initial, compute, apply) the same, starting from the value already shown
//   Effect::watch(compute, apply)             priority 1: apply(value) on every run but the first
//
// `compute` is tracked; `apply` runs untracked.

#include <optional>
#include <type_traits>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor/source_location.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect_body.hpp"
#include "qor_reactive/keys.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_reactive {
namespace detail {

template <class F>
class RunBody final : public EffectBody {
 public:
  explicit RunBody(F run) : EffectBody(std::is_trivially_destructible_v<F>), run_(std::move(run)) {}
  void run() override { run_(); }

 private:
  F run_;
};

enum class ApplyRule { OnChange, AfterFirst };

template <class V, class C, class A, ApplyRule Rule>
class ComputeApplyBody final : public EffectBody {
 public:
  ComputeApplyBody(std::optional<V> previous, C compute, A apply)
      : EffectBody(std::is_trivially_destructible_v<V> && std::is_trivially_destructible_v<C> &&
                   std::is_trivially_destructible_v<A>),
        compute_(std::move(compute)),
        apply_(std::move(apply)),
        previous_(std::move(previous)) {}

  void run() override {
    V next = compute_();
    if constexpr (Rule == ApplyRule::OnChange) {
      {
        auto previous = previous_.borrow();
        if (previous->has_value() && **previous == next) return;
      }
      untracked([&] { apply_(std::as_const(next)); });
      *previous_.borrow_mut() = std::move(next);
    } else {
      bool had_value;
      {
        auto previous = previous_.borrow_mut();
        had_value = previous->has_value();
        *previous = next;
      }
      if (!had_value) return;
      untracked([&] { apply_(std::as_const(next)); });
    }
  }

 private:
  C compute_;
  A apply_;
  qor::BorrowCell<std::optional<V>> previous_;
};

template <class C>
using ComputedValue = std::remove_cvref_t<std::invoke_result_t<C&>>;

}  // namespace detail

class Effect {
 public:
  template <class F>
  static Effect create(F run, qor::SourceLocation loc = qor::SourceLocation::current()) {
    return Effect{create_effect(make_body<detail::RunBody<F>>(std::move(run)).forget(), 1, loc)};
  }

  template <class C, class A>
  static Effect sync(C compute, A apply, qor::SourceLocation loc = qor::SourceLocation::current()) {
    using V = detail::ComputedValue<C>;
    using Body = detail::ComputeApplyBody<V, C, A, detail::ApplyRule::OnChange>;
    return Effect{create_effect(
        make_body<Body>(std::optional<V>(), std::move(compute), std::move(apply)).forget(), 0,
        loc)};
  }

  // `initial` is the value the target was built with, so an unchanged value is not applied twice.
  template <class I, class C, class A>
  static Effect sync_from(I&& initial, C compute, A apply,
                          qor::SourceLocation loc = qor::SourceLocation::current()) {
    using V = detail::ComputedValue<C>;
    using Body = detail::ComputeApplyBody<V, C, A, detail::ApplyRule::OnChange>;
    return Effect{
        create_effect(make_body<Body>(std::optional<V>(std::in_place, std::forward<I>(initial)),
                                      std::move(compute), std::move(apply))
                          .forget(),
                      0, loc)};
  }

  template <class C, class A>
  static Effect watch(C compute, A apply,
                      qor::SourceLocation loc = qor::SourceLocation::current()) {
    using V = detail::ComputedValue<C>;
    using Body = detail::ComputeApplyBody<V, C, A, detail::ApplyRule::AfterFirst>;
    return Effect{create_effect(
        make_body<Body>(std::optional<V>(), std::move(compute), std::move(apply)).forget(), 1,
        loc)};
  }

  NodeKey key;
};

}  // namespace qor_reactive
