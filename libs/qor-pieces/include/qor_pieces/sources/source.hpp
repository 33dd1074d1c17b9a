#pragma once
// A piece property that is either a fixed value or a shared closure computing it from signals.
// A build reads the current value untracked for its props record; a binding (bindings.hpp) then
// follows a reactive source with an effect, while a fixed one binds nothing.

#include <concepts>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "qor/function.hpp"
#include "qor_core/node_id.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {

template <class T>
class Source {
 public:
  using Producer = qor::SharedFn<T()>;

  // A fixed value.
  Source(T value) : value_(std::in_place_index<0>, std::move(value)) {}
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, T> &&
           !std::is_same_v<std::remove_cvref_t<U>, Source> &&
           !std::is_same_v<std::remove_cvref_t<U>, Producer> && std::is_convertible_v<U&&, T>)
      Source(U&& value)
      : value_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  // A reactive value: `producer` is called tracked by the binding's effect.
  Source(Producer producer) : value_(std::in_place_index<1>, std::move(producer)) {}

  // A reactive source from any closure returning T.
  template <class F>
  requires std::is_invocable_r_v<T, F&>
  static Source reactive(F&& producer) {
    return Source(qor::share_fn<T()>(std::forward<F>(producer)));
  }

  bool is_reactive() const noexcept { return value_.index() == 1; }
  // The closure of a reactive source; null for a fixed one.
  const Producer* producer() const noexcept { return std::get_if<1>(&value_); }
  // The fixed value; null for a reactive source.
  const T* fixed() const noexcept { return std::get_if<0>(&value_); }

  // The current value; a closure's reads are tracked by the running observer.
  T read() const {
    if (const Producer* p = producer()) return (**p)();
    return std::get<0>(value_);
  }
  // The current value, recording no dependency.
  T read_untracked() const {
    if (const Producer* p = producer()) return qor_reactive::untracked([&] { return (**p)(); });
    return std::get<0>(value_);
  }

  // A page title: sends `NavCommand::SetTitle` to the navigation node `nav` on each change.
  void bind(qor_core::NodeId nav) && requires std::same_as<T, std::string>;

 private:
  std::variant<T, Producer> value_;
};

void bind_nav_title(Source<std::string> title, qor_core::NodeId nav);

template <class T>
    void Source<T>::bind(qor_core::NodeId nav) && requires std::same_as<T, std::string> {
  bind_nav_title(std::move(*this), nav);
}

}  // namespace qor_pieces
