#pragma once
// A value or an error, for failures a caller or a peer can cause.

#include <string>
#include <utility>
#include <variant>

namespace qor {
namespace detail {
[[noreturn]] void panic_expected_value_of_failure();
[[noreturn]] void panic_expected_error_of_success();
}  // namespace detail

// The value of an operation that succeeds with nothing to say.
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

// Reading the wrong side panics.
template <class T, class E = std::string>
class Expected {
 public:
  Expected(T value) : data_(std::in_place_index<0>, std::move(value)) {}
  static Expected failure(E error) { return Expected(std::in_place_index<1>, std::move(error)); }

  bool ok() const noexcept { return data_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & {
    if (!ok()) detail::panic_expected_value_of_failure();
    return std::get<0>(data_);
  }
  const T& value() const& {
    if (!ok()) detail::panic_expected_value_of_failure();
    return std::get<0>(data_);
  }
  T&& value() && {
    if (!ok()) detail::panic_expected_value_of_failure();
    return std::get<0>(std::move(data_));
  }
  const E& error() const {
    if (ok()) detail::panic_expected_error_of_success();
    return std::get<1>(data_);
  }

  friend bool operator==(const Expected&, const Expected&) = default;

 private:
  Expected(std::in_place_index_t<1> tag, E error) : data_(tag, std::move(error)) {}
  std::variant<T, E> data_;
};

}  // namespace qor
