/*
 * Turns a JSON value into block-style YAML text. yaml_block hands a scalar or an empty container
 * to scalar, and a non-empty one to emit, which passes it to emit_map or emit_list; those two call
 * emit again for non-empty containers inside them. They all append to one output string and pass
 * the current indentation down as a count of blanks. Each finished entry ends in a newline, so the
 * next one can start by writing its own indentation.
 */
#include "qor_script_protocol/yaml_writer.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

#include "qor/json_writer.hpp"
#include "qor/text.hpp"
#include "qor/utf8.hpp"

namespace qor_script_protocol {
namespace {

using nlohmann::json;

// Words a YAML reader would take for a bool or null.
constexpr std::array<std::string_view, 11> kReservedWords = {
    "null", "true", "false", "yes", "no", "on", "off", "y", "n", "~", ""};

// Accepts a small set of characters and sends the rest to quoting. A text that starts with a digit
// or a sign is refused, so "12" is quoted and does not read back as a number.
bool plain_safe(std::string_view text) {
  if (text.empty()) return false;
  const char first = text.front();
  const bool first_ok = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                        first == '_' || first == '/';
  if (!first_ok) return false;
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '.' || c == '-' || c == '/' || c == ':';
    if (!ok) return false;
  }
  // A colon inside a word is plain text in YAML, as in qor::list, but one at the end would make
  // the text look like a map key.
  if (text.back() == ':') return false;
  const std::string lower = qor::ascii_lower(text);
  for (std::string_view word : kReservedWords) {
    if (lower == word) return false;
  }
  return true;
}

// A text as a plain scalar when that reads back unchanged, else double-quoted with JSON's
// escapes (which YAML's double-quoted style shares).
std::string scalar_text(std::string_view text) {
  if (plain_safe(text)) return std::string(text);
  std::string out;
  qor::JsonWriter(out).string(text);
  return out;
}

// Expects a value for which is_block is false: containers are written as empty without looking
// inside them.
std::string scalar(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
      return fmt::format("{}", value.get<std::int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("{}", value.get<std::uint64_t>());
    case json::value_t::number_float: {
      const double v = value.get<double>();
      // NaN and the infinities have no JSON number form, so they become null.
      return std::isfinite(v) ? qor::json_f64(v) : std::string("null");
    }
    case json::value_t::string:
      return scalar_text(value.get_ref<const std::string&>());
    case json::value_t::array:
      return "[]";
    case json::value_t::object:
      return "{}";
    case json::value_t::binary:
      break;
  }
  std::string out;
  qor::JsonWriter(out).value(value);
  return out;
}

bool is_block(const json& value) {
  return (value.is_array() || value.is_object()) && !value.empty();
}

void emit(const json& value, std::size_t indent, std::string& out);

void emit_map(const json& map, std::size_t indent, std::string& out) {
  for (const auto& [name, member] : map.items()) {
    out.append(indent, ' ');
    out += scalar_text(name);
    out += ':';
    if (!is_block(member)) {
      out += ' ';
      out += scalar(member);
      out += '\n';
    } else {
      out += '\n';
      // A list's "- " markers may stand at the same column as their key, while a nested map needs
      // two more blanks to be told apart from its parent.
      emit(member, member.is_object() ? indent + 2 : indent, out);
    }
  }
}

void emit_list(const json& list, std::size_t indent, std::string& out) {
  for (const json& item : list) {
    if (!is_block(item)) {
      out.append(indent, ' ');
      out += "- ";
      out += scalar(item);
      out += '\n';
      continue;
    }
    // A nested block starts on the item's own line: render it two blanks further in, then put
    // the "- " in place of its first line's indentation.
    const std::size_t start = out.size();
    // With indent 0, [1, 2] is first written as "  - 1" and "  - 2"; replacing the two blanks at
    // start + indent gives "- - 1" and leaves the second line aligned under it. This needs a
    // non-empty item, which is_block has ensured.
    emit(item, indent + 2, out);
    out.replace(start + indent, 2, "- ");
  }
}

void emit(const json& value, std::size_t indent, std::string& out) {
  if (value.is_object()) {
    emit_map(value, indent, out);
  } else {
    emit_list(value, indent, out);
  }
}

}  // namespace

std::string yaml_block(const json& value) {
  std::string out;
  if (!is_block(value)) {
    out = scalar(value);
    out += '\n';
    return out;
  }
  emit(value, 0, out);
  return out;
}

}  // namespace qor_script_protocol
