/*
 * Builds a keyed element's ID as the declared id, a colon and the encoded key; the overloads turn
 * their key into a string_view and end in the first one.
 */
#include <fmt/format.h>

#include "qor/element_key_text.hpp"
#include "qor_core/element_ids.hpp"

namespace qor_core {

ElementId encode_element_key(const ElementIdDecl& decl, std::string_view key) {
  // The ID takes the address of decl, so decl has to outlive it.
  ElementId id{std::string(decl.id), &decl};
  id.text.reserve(decl.id.size() + 1 + key.size());
  id.text.push_back(':');
  qor::append_encoded_element_key(id.text, key);
  return id;
}

ElementId encode_element_key(const ElementIdDecl& decl, std::string&& key) {
  return encode_element_key(decl, std::string_view(key));
}

ElementId encode_element_key(const ElementIdDecl& decl, const std::string& key) {
  return encode_element_key(decl, std::string_view(key));
}

ElementId encode_element_key(const ElementIdDecl& decl, const char* key) {
  return encode_element_key(decl, std::string_view(key));
}

// Uses the decimal text, so the number 42 and the string "42" give the same ID.
ElementId encode_element_key(const ElementIdDecl& decl, std::uint64_t key) {
  return encode_element_key(decl, std::string_view(fmt::format("{}", key)));
}

}  // namespace qor_core
