#pragma once
// The application's record: one item of the Items list, its kind and tint, and its JSON form.
// Depends on the foundation library alone, so the fuzz target can build it without the toolkit.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"

namespace qorapp::model {

enum class Kind : std::uint8_t { Note = 0, Idea = 1, Todo = 2 };
enum class Tint : std::uint8_t { Blue = 0, Green = 1, Orange = 2, Purple = 3 };

// The names items are written with, indexed by value.
inline constexpr std::array<std::string_view, 3> kKindNames{"Note", "Idea", "Todo"};
inline constexpr std::array<std::string_view, 4> kTintNames{"Blue", "Green", "Orange", "Purple"};

std::string_view kind_name(Kind kind);
std::string_view tint_name(Tint tint);
// Exact, case-sensitive; none for any other text.
std::optional<Kind> kind_from_name(std::string_view name);
std::optional<Tint> tint_from_name(std::string_view name);

struct Item {
  std::uint64_t id = 1;
  std::string name;
  bool done = false;
  Kind kind = Kind::Note;
  Tint tint = Tint::Blue;

  // The store's record interface.
  std::uint64_t key_part() const { return id; }
  // "name" with text, "done" with bool, "kind" with Kind, "tint" with Tint, "id" with a 64-bit
  // unsigned number; anything else changes nothing and answers false.
  bool set_field(std::string_view field, const qor::AnyBox& value);
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const;

  // {"id":1,"name":"","done":false,"kind":"Note","tint":"Blue"}
  std::string serialize() const;

  friend bool operator==(const Item&, const Item&) = default;

  // Field accessors for the store's field handles.
  static const std::string& get_name(const Item& item) { return item.name; }
  static std::string& set_name(Item& item) { return item.name; }
  static const bool& get_done(const Item& item) { return item.done; }
  static bool& set_done(Item& item) { return item.done; }
  static const Kind& get_kind(const Item& item) { return item.kind; }
  static Kind& set_kind(Item& item) { return item.kind; }
  static const Tint& get_tint(const Item& item) { return item.tint; }
  static Tint& set_tint(Item& item) { return item.tint; }
};

// The whole text as an array of items, all or nothing; the reader's error text otherwise.
qor::Expected<std::vector<Item>, std::string> parse_items_json(std::string_view text);

// The array form the store writes: "[" items joined by "," "]".
std::string items_json(const std::vector<Item>& items);

}  // namespace qorapp::model
