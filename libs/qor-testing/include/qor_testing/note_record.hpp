#pragma once
// A store record with one text field, "title", for tests and benchmarks that bind input pieces
// to a model field.

#include <cstdint>
#include <string>
#include <string_view>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"

namespace qor_testing {

struct Note {
  std::uint64_t id = 0;
  std::string title;
  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view name, const qor::AnyBox& value) {
    const auto* text = value.get_if<std::string>();
    if (name != "title" || text == nullptr) return false;
    title = *text;
    return true;
  }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.begin_object();
    out.end_object();
    return qor::Unit{};
  }
  static const std::string& get_title(const Note& n) { return n.title; }
  static std::string& set_title(Note& n) { return n.title; }
};

}  // namespace qor_testing
