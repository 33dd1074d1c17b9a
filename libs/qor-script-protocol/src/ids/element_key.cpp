#include "qor_script_protocol/element_key.hpp"

#include <fmt/format.h>

#include "qor/utf8.hpp"

namespace qor_script_protocol {
namespace {

using Decoded = qor::Expected<const ElementIdCatalogEntry*>;

bool is_unreserved(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

int upper_hex(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view kNoncanonical = "noncanonical element key; use percent-encoded UTF-8";

}  // namespace

Decoded decode_element_key(const ElementIdCatalog& catalog, std::string_view id) {
  // A "::" belongs to the name; the first other colon separates the key.
  std::size_t separator = std::string_view::npos;
  for (std::size_t k = 0; k < id.size(); ++k) {
    if (id[k] != ':') continue;
    if (k + 1 < id.size() && id[k + 1] == ':') {
      ++k;
      continue;
    }
    separator = k;
    break;
  }
  const std::string_view prefix = id.substr(0, separator);
  const ElementIdCatalogEntry* found = nullptr;
  for (const ElementIdCatalogEntry& entry : catalog.declarations) {
    if (entry.family == prefix) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) return Decoded::failure(fmt::format("undeclared element ID {}", prefix));
  const bool has_key = separator != std::string_view::npos;
  if (found->keyed != has_key) {
    return Decoded::failure(fmt::format("element ID {} has wrong static/keyed shape", id));
  }
  if (!has_key) return found;

  const std::string_view key = id.substr(separator + 1);
  std::string decoded;
  decoded.reserve(key.size());
  for (std::size_t k = 0; k < key.size(); ++k) {
    const auto c = static_cast<unsigned char>(key[k]);
    if (is_unreserved(c)) {
      decoded.push_back(static_cast<char>(c));
      continue;
    }
    if (c != '%' || k + 2 >= key.size()) {
      return Decoded::failure(std::string(kNoncanonical));
    }
    const int high = upper_hex(static_cast<unsigned char>(key[k + 1]));
    const int low = upper_hex(static_cast<unsigned char>(key[k + 2]));
    if (high < 0 || low < 0) {
      return Decoded::failure(std::string("element key escapes require uppercase hexadecimal"));
    }
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    if (is_unreserved(byte)) {
      return Decoded::failure(std::string("unnecessary element key escape"));
    }
    decoded.push_back(static_cast<char>(byte));
    k += 2;
  }
  if (!qor::utf8_valid(decoded)) return Decoded::failure(std::string("element key is not UTF-8"));
  return found;
}

}  // namespace qor_script_protocol
