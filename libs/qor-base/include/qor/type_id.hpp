#pragma once
// Type identity without RTTI: the address of a per-type inline variable, plus a readable name.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

namespace qor {
namespace detail {

template <class T>
constexpr const char* raw_type_signature() noexcept {
  // g++: "constexpr const char* qor::detail::raw_type_signature() [with T = ns::X]"
  // clang: "const char *qor::detail::raw_type_signature() [T = ns::X]"
  return __PRETTY_FUNCTION__;
}

template <class T>
constexpr std::string_view type_name_slice() noexcept {
  std::string_view text = raw_type_signature<T>();
  constexpr std::string_view kMarker = "T = ";
  std::size_t begin = text.find(kMarker);
  if (begin == std::string_view::npos) return "?";
  begin += kMarker.size();
  std::size_t end = text.rfind(']');
  if (end == std::string_view::npos || end < begin) end = text.size();
  // g++ may append "; using ... = ..." notes after the argument.
  std::size_t depth = 0;
  for (std::size_t i = begin; i < end; ++i) {
    char c = text[i];
    if (c == '<' || c == '(' || c == '[') ++depth;
    if ((c == '>' || c == ')' || c == ']') && depth > 0) --depth;
    if (c == ';' && depth == 0) {
      end = i;
      break;
    }
  }
  return text.substr(begin, end - begin);
}

template <class T>
constexpr auto type_name_array() noexcept {
  constexpr std::string_view name = type_name_slice<T>();
  std::array<char, name.size() + 1> out{};
  for (std::size_t i = 0; i < name.size(); ++i) out[i] = name[i];
  return out;
}

// Only the name is kept in the program, not the whole signature text.
template <class T>
inline constexpr auto type_name_storage = type_name_array<T>();

// The qualified C++ name of T, cut out of the compiler's function signature at compile time.
template <class T>
constexpr std::string_view pretty_type_name() noexcept {
  return std::string_view(type_name_storage<T>.data(), type_name_storage<T>.size() - 1);
}

}  // namespace detail

// Specialise where a text needs another name than the C++ one.
template <class T>
struct TypeName {
  static constexpr std::string_view value = detail::pretty_type_name<T>();
};

struct TypeInfo {
  std::string_view name;
};

template <class T>
inline constexpr TypeInfo type_info_v{TypeName<T>::value};

// Stable for the run, distinct per type; compares by address.
using TypeId = const TypeInfo*;

template <class T>
constexpr TypeId type_id() noexcept {
  return &type_info_v<std::remove_cvref_t<T>>;
}

}  // namespace qor
