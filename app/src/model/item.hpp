#pragma once
// The application's record: one item of the Items list, its kind and tint, and its JSON form.
// Depends on the model library alone, so the fuzz target can build it without the toolkit.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qor/expected.hpp"
#include "qor_model/record_description.hpp"

namespace qorapp::model {

enum class Kind : std::uint8_t { Note = 0, Idea = 1, Todo = 2 };
enum class Tint : std::uint8_t { Blue = 0, Green = 1, Orange = 2, Purple = 3 };

// The names items are written with, indexed by value.
inline constexpr std::array<std::string_view, 3> kKindNames{"Note", "Idea", "Todo"};
inline constexpr std::array<std::string_view, 4> kTintNames{"Blue", "Green", "Orange", "Purple"};

struct Item {
  std::uint64_t id = 1;
  std::string name;
  bool done = false;
  Kind kind = Kind::Note;
  Tint tint = Tint::Blue;

  std::uint64_t key_part() const { return id; }

  // The fields as the store writes, reads and binds them, in stored order:
  // {"id":1,"name":"","done":false,"kind":"Note","tint":"Blue"}
  static constexpr auto description() {
    using qor_model::field;
    return qor_model::describe("Item", field("id", &Item::id), field("name", &Item::name),
                               field("done", &Item::done), field("kind", &Item::kind, kKindNames),
                               field("tint", &Item::tint, kTintNames));
  }

  friend bool operator==(const Item&, const Item&) = default;
};

// The whole text as an array of items, all or nothing; the reader's error text otherwise.
qor::Expected<std::vector<Item>, std::string> parse_items_json(std::string_view text);

// The array form the store writes: "[" items joined by "," "]".
std::string items_json(const std::vector<Item>& items);

}  // namespace qorapp::model
