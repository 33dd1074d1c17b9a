#pragma once
// Element ids: how automation and assistive technologies name a piece on screen. Every id is
// declared once with its package, version and whether it is keyed (completed at run time with
// a key, "pref_value:dark%20mode"); the catalog merges the declarations.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor/expected.hpp"

namespace qor_core {

// One declaration of an id. Two declarations of one id must agree on `package`, `version` and
// `keyed` (the catalog reports a conflict otherwise); their sites are merged.
struct ElementIdDecl {
  std::string_view id;       // the text scripts address, "field_name"
  std::string_view package;  // who declares it: the application's name, "qor-loom"
  std::string_view version;  // the package's version that declares it, "0.5.0"
  std::string_view file;     // the declaring source, for the catalog; empty: none given
  std::uint32_t line = 0;    // its line in `file`
  bool keyed = false;        // completed at run time with a key: "item_title:2"
};

// The id a piece carries: the declaration's static id, or the id, ":" and an encoded key.
struct ElementId {
  std::string text;
  const ElementIdDecl* decl = nullptr;
};

// The keyed id `decl.id` + ":" + `key` in canonical percent-encoding.
ElementId encode_element_key(const ElementIdDecl& decl, std::string&& key);
ElementId encode_element_key(const ElementIdDecl& decl, const std::string& key);
ElementId encode_element_key(const ElementIdDecl& decl, std::string_view key);
ElementId encode_element_key(const ElementIdDecl& decl, const char* key);
ElementId encode_element_key(const ElementIdDecl& decl, std::uint64_t key);

// One id of the catalog, its declarations merged.
struct ElementIdCatalogEntry {
  std::string id;
  std::string package;
  std::string version;
  bool keyed = false;
  std::vector<std::string> sites;  // "file:line", sorted, without duplicates
  friend bool operator==(const ElementIdCatalogEntry&, const ElementIdCatalogEntry&) = default;
};

// The entries in ascending byte order of the id, or the text of the first conflict.
using ElementIdCatalog = qor::Expected<std::vector<ElementIdCatalogEntry>>;

ElementIdCatalog collect_element_id_declarations(
    std::span<const ElementIdDecl* const> declarations);

// The program's declarations, in table order: the element-id link table as the composition root
// installed it (qor::LinkTable<const ElementIdDecl*>); empty when none was.
std::span<const ElementIdDecl* const> element_id_declarations();

// The catalog of the program's declarations, built once per process on first use.
const ElementIdCatalog& element_id_catalog();

}  // namespace qor_core
