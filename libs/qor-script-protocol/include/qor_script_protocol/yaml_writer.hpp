#pragma once
// A block-style YAML emitter for JSON values.
//
// Maps come out in the byte order of their names (nlohmann's objects are sorted), two blanks per
// level; list items stand at the indentation of the key that holds the list, so a top-level
// list's items begin with "- " in column 0. Empty lists and maps are "[]" and "{}", floats take
// their JSON form, texts that could read as another type are double-quoted.

#include <nlohmann/json.hpp>

#include <string>

namespace qor_script_protocol {

// The document for `value`, one line per scalar, each line ending in "\n".
std::string yaml_block(const nlohmann::json& value);

}  // namespace qor_script_protocol
