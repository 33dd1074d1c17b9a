// The rules for object paths, interface, member and bus names (ASCII only).

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux {
namespace {

// Decides whether a text is a well-formed object path, interface, member or bus name. The dotted
// and slashed forms go through each_element, which hands each piece to a lambda holding that
// form's rules, while a member name is a single piece checked directly.
bool is_alnum(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_name_char(char c) noexcept { return is_alnum(c) || c == '_'; }

// Calls `element` for each piece of `text` split at `separator`; false when one is refused.
template <class F>
bool each_element(std::string_view text, char separator, F&& element) {
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    // Empty pieces are passed on too: "a..b" gives "a", "" and "b", and a trailing separator gives
    // a last empty piece, so the callback must refuse them.
    if (!element(text.substr(start, end - start))) return false;
    if (end == text.size()) return true;
    start = end + 1;
  }
}

}  // namespace

bool is_valid_object_path(std::string_view text) noexcept {
  if (text.empty() || text[0] != '/') return false;
  if (text.size() == 1) return true;
  // The leading slash is dropped so that it yields no empty first piece; "/a/" still fails on its
  // last one.
  return each_element(text.substr(1), '/', [](std::string_view element) {
    if (element.empty()) return false;
    for (char c : element) {
      if (!is_name_char(c)) return false;
    }
    return true;
  });
}

bool is_valid_interface_name(std::string_view text) noexcept {
  if (text.size() >= 256) return false;
  int count = 0;
  bool ok = each_element(text, '.', [&](std::string_view element) {
    ++count;
    if (element.empty() || is_digit(element[0])) return false;
    for (char c : element) {
      if (!is_name_char(c)) return false;
    }
    return true;
  });
  // At least one dot is needed: "org" is refused, "org.a" passes.
  return ok && count >= 2;
}

bool is_valid_member_name(std::string_view text) noexcept {
  if (text.empty() || text.size() > 255 || is_digit(text[0])) return false;
  for (char c : text) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

bool is_valid_bus_name(std::string_view text) noexcept {
  if (text.empty() || text.size() > 255) return false;
  // Only unique names may have pieces that start with a digit, so ":1.42" passes and "1.42" does
  // not.
  bool unique = text[0] == ':';
  std::string_view rest = unique ? text.substr(1) : text;
  int count = 0;
  bool ok = each_element(rest, '.', [&](std::string_view element) {
    ++count;
    if (element.empty()) return false;
    if (!unique && is_digit(element[0])) return false;
    for (char c : element) {
      if (!is_name_char(c) && c != '-') return false;
    }
    return true;
  });
  return ok && count >= 2;
}

}  // namespace qor_platform_linux
