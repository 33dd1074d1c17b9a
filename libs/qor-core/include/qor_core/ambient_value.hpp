#pragma once
// Ambient values: a record provided once on an owner (a context value keyed by its type) and read
// by every piece built beneath it. Read while the piece builds, and capture the copy: a reactive
// closure runs later, outside the owner that provides the value.

#include <optional>
#include <string_view>
#include <utility>

#include "qor/type_id.hpp"
#include "qor_reactive/context.hpp"

namespace qor_core {

namespace detail {
// Panics with the text that names `type_name` as the missing ambient value.
[[noreturn]] void panic_no_ambient(std::string_view type_name);
}  // namespace detail

// A copy of the nearest `T` provided on the current owner or one of its ancestors. Panics
// "qor: no ambient `T` in scope. …" (with T's full name) when none is found.
template <class T>
T ambient() {
  if (std::optional<T> value = qor_reactive::use_context<T>()) return std::move(*value);
  detail::panic_no_ambient(qor::TypeName<T>::value);
}

}  // namespace qor_core
