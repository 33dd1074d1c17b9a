#pragma once
// Change keys: the identity of a store, a record, a record list or a field, and their interned
// form. Record keys may be numbers or texts; texts are interned process-wide into numbers from
// 2^63 up.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace qor_model {

// An interned key: a slot of the thread's key table and the slot's generation. (0, 0) is the
// root, alive from the start and without parent.
struct ModelKey {
  std::uint32_t index = 0;
  std::uint32_t generation = 0;
  friend constexpr bool operator==(ModelKey, ModelKey) = default;
};

inline constexpr ModelKey kRootKey{0, 0};

// The identity of a key: its parent and a 64-bit part.
struct KeySpec {
  ModelKey parent;
  std::uint64_t part = 0;
  friend constexpr bool operator==(const KeySpec&, const KeySpec&) = default;
};

struct KeySpecHash {
  std::size_t operator()(const KeySpec& spec) const noexcept {
    std::uint64_t h = (std::uint64_t{spec.parent.index} << 32) | spec.parent.generation;
    h ^= spec.part + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return std::hash<std::uint64_t>{}(h);
  }
};

// The part of a store's list key (its record order).
inline constexpr std::uint64_t LIST_PART = 0xFFFF'FFFF'FFFF'FFFFULL;

// Text key parts start here; numeric record keys stay below.
inline constexpr std::uint64_t kTextPartBase = 0x8000'0000'0000'0000ULL;

// The part of a field's change key, from the UTF-8 bytes of its name. Deliberately not the
// standard FNV-1a prime: keys computed ahead of time and at run time must use this function.
constexpr std::uint64_t field_part(std::string_view name) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x1000000001B3ULL;
  }
  return h;
}

// A record's key: a number (below 2^63), or a text held as static, shared or owned text. A
// static text is a view read only while the part is interned; the interner keeps its own copy.
class KeyPart {
 public:
  using StaticText = std::string_view;
  using SharedText = std::shared_ptr<const std::string>;

  static KeyPart number(std::uint64_t value) { return KeyPart(value); }
  static KeyPart static_text(std::string_view text) { return KeyPart(StaticText(text)); }
  static KeyPart shared_text(SharedText text) { return KeyPart(std::move(text)); }
  static KeyPart owned_text(std::string text) { return KeyPart(std::move(text)); }

  // A number unchanged; a text through the process-wide interner.
  static std::uint64_t intern(const KeyPart& part);

 private:
  using Value = std::variant<std::uint64_t, StaticText, SharedText, std::string>;
  explicit KeyPart(Value value) : value_(std::move(value)) {}
  Value value_;
};

// The process-wide table of interned key texts. Entries are never removed; the same text gives
// the same part for the life of the process. Any thread. A panic while another caller held the
// table for writing makes every later call panic "key interner poisoned".
class KeyInterner {
 public:
  static std::uint64_t intern(std::string_view static_text);
  static std::uint64_t intern(std::shared_ptr<const std::string> text);
  static std::uint64_t intern_owned(std::string text);
};

}  // namespace qor_model
