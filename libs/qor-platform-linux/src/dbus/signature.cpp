// Type signatures: the grammar of complete types, value signatures and matching.

#include <fmt/format.h>

#include "dbus/signature_impl.hpp"
#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux {

// Type signatures are walked one complete type at a time. parse_signature measures the first type
// at the front of a string, and split_first_type and check_signature build on that length to cut a
// signature apart or to validate all of it. In the other direction write_value_signature derives a
// signature from a value, recursing through structs and dict entries. value_matches_signature
// joins both sides by splitting the signature while it descends into the value. Basic types are
// tied to their codes by the index of the value's variant alternative.
bool is_basic_code(char c) noexcept {
  return c != '\0' && std::string_view("ybnqiuxtdsog").find(c) != std::string_view::npos;
}

// Strings, object paths and arrays align to 4 because a 32-bit length comes first. The default
// covers 'y', 'g' and 'v', which start with a single byte.
std::size_t alignment_of_code(char c) noexcept {
  switch (c) {
    case 'n':
    case 'q':
      return 2;
    case 'b':
    case 'i':
    case 'u':
    case 's':
    case 'o':
    case 'a':
      return 4;
    case 'x':
    case 't':
    case 'd':
    case '(':
    case '{':
      return 8;
    default:
      return 1;
  }
}

namespace {
// Indexed by value.data.index(), so the order must match the first twelve alternatives of the
// value's variant: index 0 is 'y', index 11 is 'g'.
constexpr std::string_view kBasicCodes = "ybnqiuxtdsog";
}

// Returns the length of the first complete type and ignores what follows it. For "a{sv}i" the
// entry "{sv}" measures 4 and the 'a' adds 1, giving 5; the trailing 'i' is left to the caller.
DbusResult<std::size_t> parse_signature(std::string_view signature, int depth) {
  using R = DbusResult<std::size_t>;
  // The outermost type has depth 0, so depths up to and including kMaxDepth pass. This bounds the
  // recursion on hostile nesting such as a long run of 'a'.
  if (depth >= kMaxDepth + 1) return R::failure(DbusError::protocol("signature nests too deeply"));
  if (signature.empty()) return R::failure(DbusError::protocol("empty signature"));
  char first = signature[0];
  if (is_basic_code(first) || first == 'v') return std::size_t{1};
  if (first == 'a') {
    auto inner = parse_signature(signature.substr(1), depth + 1);
    if (!inner.ok()) return inner;
    return inner.value() + 1;
  }
  if (first == '(') {
    if (signature.size() < 2) {
      return R::failure(DbusError::protocol("unterminated struct in signature"));
    }
    if (signature[1] == ')') return R::failure(DbusError::protocol("empty struct in signature"));
    std::size_t pos = 1;
    // Each round steps over one whole member, so a nested ')' is never taken for the closing one.
    // In "(i(su))" pos goes 1, 2, 6 and the result is 7.
    while (pos < signature.size() && signature[pos] != ')') {
      auto inner = parse_signature(signature.substr(pos), depth + 1);
      if (!inner.ok()) return inner;
      pos += inner.value();
    }
    if (pos >= signature.size()) {
      return R::failure(DbusError::protocol("unterminated struct in signature"));
    }
    return pos + 1;
  }
  if (first == '{') {
    if (signature.size() < 2 || !is_basic_code(signature[1])) {
      return R::failure(DbusError::protocol("dict entry key must be a basic type"));
    }
    auto value = parse_signature(signature.substr(2), depth + 1);
    if (!value.ok()) return value;
    std::size_t close = 2 + value.value();
    if (close >= signature.size() || signature[close] != '}') {
      return R::failure(DbusError::protocol("dict entry must hold exactly two types"));
    }
    // The 3 counts both braces and the one-character key.
    return value.value() + 3;
  }
  return R::failure(
      DbusError::protocol(fmt::format("unsupported type code {} in signature", first)));
}

DbusResult<std::pair<std::string_view, std::string_view>> split_first_type(
    std::string_view signature) {
  using R = DbusResult<std::pair<std::string_view, std::string_view>>;
  auto length = parse_signature(signature, 0);
  if (!length.ok()) return R::failure(length.error());
  return std::pair{signature.substr(0, length.value()), signature.substr(length.value())};
}

DbusResult<qor::Unit> check_signature(std::string_view signature) {
  using R = DbusResult<qor::Unit>;
  if (signature.size() >= 256) {
    return R::failure(DbusError::protocol("signature longer than 255 bytes"));
  }
  // An empty signature passes here, since the loop never runs, although parse_signature refuses
  // one.
  while (!signature.empty()) {
    auto length = parse_signature(signature, 0);
    if (!length.ok()) return R::failure(length.error());
    signature.remove_prefix(length.value());
  }
  return qor::Unit{};
}

void write_value_signature(const DbusValue& value, std::string& out) {
  std::size_t index = value.data.index();
  if (index <= 11) {
    out.push_back(kBasicCodes[index]);
  } else if (const auto* array = value.get_if<DbusArray>()) {
    out.push_back('a');
    // The stored element signature is used instead of the first element, so an empty array still
    // has a full type.
    out += array->element_signature;
  } else if (const auto* fields = value.get_if<DbusStruct>()) {
    out.push_back('(');
    for (const DbusValue& field : fields->fields) write_value_signature(field, out);
    out.push_back(')');
  } else if (const auto* entry = value.get_if<DbusDictEntry>()) {
    out.push_back('{');
    write_value_signature(*entry->key, out);
    write_value_signature(*entry->value, out);
    out.push_back('}');
  } else {
    out.push_back('v');
  }
}

std::string value_signature(const DbusValue& value) {
  std::string out;
  write_value_signature(value, out);
  return out;
}

// The signature must be exactly one complete type; "ii" fails for any single value.
bool value_matches_signature(const DbusValue& value, std::string_view signature) {
  auto length = parse_signature(signature, 0);
  if (!length.ok() || length.value() != signature.size()) return false;
  std::size_t index = value.data.index();
  if (index <= 11) return signature.size() == 1 && signature[0] == kBasicCodes[index];
  if (const auto* array = value.get_if<DbusArray>()) {
    // Only the array's declared element signature is compared; its items are not visited.
    return signature[0] == 'a' && signature.substr(1) == array->element_signature;
  }
  if (const auto* fields = value.get_if<DbusStruct>()) {
    if (signature.front() != '(' || signature.back() != ')' || fields->fields.empty()) {
      return false;
    }
    std::string_view inner = signature.substr(1, signature.size() - 2);
    for (const DbusValue& field : fields->fields) {
      auto split = split_first_type(inner);
      // Running out of types while fields remain is a mismatch; types left over after the last
      // field fail at the final return.
      if (inner.empty() || !split.ok()) return false;
      if (!value_matches_signature(field, split.value().first)) return false;
      inner = split.value().second;
    }
    return inner.empty();
  }
  if (const auto* entry = value.get_if<DbusDictEntry>()) {
    if (signature.front() != '{' || signature.back() != '}') return false;
    std::string_view inner = signature.substr(1, signature.size() - 2);
    auto split = split_first_type(inner);
    if (!split.ok()) return false;
    // The remainder after the key goes in whole, so the length check in the recursive call rejects
    // a third type inside the braces.
    return value_matches_signature(*entry->key, split.value().first) &&
           value_matches_signature(*entry->value, split.value().second);
  }
  return signature == "v";
}

}  // namespace qor_platform_linux
