#pragma once
// The options of a text field's entry, handed to the backend through `Tree::secure`.

#include <cstdint>
#include <optional>

namespace qor_core {

// What a text field holds; sets the input purpose and hints of a field that is not secure.
enum class TextContentKind : std::uint8_t {
  Text = 0,
  Name = 1,
  Email = 2,
  Url = 3,
  Phone = 4,
  Digits = 5,
  Number = 6,
};

struct TextEntryOptions {
  std::optional<std::uint32_t> max_length;  // in characters; the backend caps it at 65535
  bool secure = false;                      // hidden characters, password (or PIN) purpose
  bool read_only = false;
  std::uint8_t option = 0;  // carried unchanged; the GTK backend does not read it
  TextContentKind kind = TextContentKind::Text;
  friend bool operator==(const TextEntryOptions&, const TextEntryOptions&) = default;
};

}  // namespace qor_core
