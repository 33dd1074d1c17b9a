#pragma once

// D-Bus values, type signatures, their encoding on the wire and the name rules.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "qor_platform_linux/dbus_error.hpp"

namespace qor_platform_linux {

class DbusValue;

namespace detail {
// Memory for the nodes of value trees, recycled on each thread: a message's values are made and
// dropped together, and the next message reuses the same blocks instead of going back to the
// general allocator for every node. A block may be given back on any thread.
void* take_value_block(std::size_t size);
void give_value_block(void* block, std::size_t size) noexcept;
}  // namespace detail

// An owned value behind a pointer that copies deeply, so that values nest.
template <class T>
class Boxed {
 public:
  Boxed() : ptr_(make()) {}
  explicit Boxed(T value) : ptr_(make(std::move(value))) {}
  Boxed(const Boxed& other) : ptr_(make(*other.ptr_)) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    if (this != &other) ptr_.reset(make(*other.ptr_));
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;
  ~Boxed() = default;

  T& operator*() { return *ptr_; }
  const T& operator*() const { return *ptr_; }
  T* operator->() { return ptr_.get(); }
  const T* operator->() const { return ptr_.get(); }

 private:
  struct Release {
    void operator()(T* value) const noexcept {
      value->~T();
      detail::give_value_block(value, sizeof(T));
    }
  };

  template <class... A>
  static T* make(A&&... args) {
    void* block = detail::take_value_block(sizeof(T));
    try {
      return ::new (block) T(std::forward<A>(args)...);
    } catch (...) {
      detail::give_value_block(block, sizeof(T));
      throw;
    }
  }

  std::unique_ptr<T, Release> ptr_;
};

struct ObjectPath {
  std::string text;
  friend bool operator==(const ObjectPath&, const ObjectPath&) = default;
};

struct Signature {
  std::string text;
  friend bool operator==(const Signature&, const Signature&) = default;
};

// An array holds its elements either as values in `items`, or, when its element type is a
// fixed-size basic type (y b n q i u x t d), packed in `packed` as their little-endian wire
// bytes (4 per Boolean), with `items` empty. `array_value`, `byte_array_value` and the decoder
// pack such arrays, so a received "ay" of a million bytes takes a megabyte, not a million value
// records. Arrays compare by their elements, whichever form they have.
struct DbusArray {
  std::string element_signature;
  std::vector<DbusValue> items;
  std::vector<std::uint8_t> packed;
  bool is_packed() const noexcept { return items.empty() && !packed.empty(); }
  friend bool operator==(const DbusArray& a, const DbusArray& b);
};

struct DbusStruct {
  std::vector<DbusValue> fields;
  friend bool operator==(const DbusStruct& a, const DbusStruct& b);
};

struct DbusDictEntry {
  Boxed<DbusValue> key;
  Boxed<DbusValue> value;
  friend bool operator==(const DbusDictEntry& a, const DbusDictEntry& b);
};

struct DbusVariant {
  Boxed<DbusValue> value;
  friend bool operator==(const DbusVariant& a, const DbusVariant& b);
};

// The variant index of each kind; 0 to 11 are the basic types.
enum class DbusKind : std::uint8_t {
  Byte = 0,
  Boolean = 1,
  Int16 = 2,
  UInt16 = 3,
  Int32 = 4,
  UInt32 = 5,
  Int64 = 6,
  UInt64 = 7,
  Double = 8,
  String = 9,
  ObjectPath = 10,
  Signature = 11,
  Array = 12,
  Struct = 13,
  DictEntry = 14,
  Variant = 15,
};

// True when T is one of the alternatives of the variant V.
template <class T, class V>
inline constexpr bool kIsAlternativeOf = false;
template <class T, class... A>
inline constexpr bool kIsAlternativeOf<T, std::variant<A...>> = (std::is_same_v<T, A> || ...);

class DbusValue {
 public:
  using Data =
      std::variant<std::uint8_t, bool, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                   std::int64_t, std::uint64_t, double, std::string, ObjectPath, Signature,
                   DbusArray, DbusStruct, DbusDictEntry, DbusVariant>;
  static_assert(std::variant_size_v<Data> == 16);

  DbusValue() : data(std::uint8_t{0}) {}
  // Only the exact alternative types convert, so that no literal picks a surprising kind.
  template <class T>
  requires(kIsAlternativeOf<std::decay_t<T>, Data>) DbusValue(T&& value)
      : data(std::in_place_type<std::decay_t<T>>, std::forward<T>(value)) {}

  DbusKind kind() const noexcept { return static_cast<DbusKind>(data.index()); }
  bool is_basic() const noexcept { return data.index() <= 11; }

  template <class T>
  const T* get_if() const noexcept {
    return std::get_if<T>(&data);
  }

  friend bool operator==(const DbusValue& a, const DbusValue& b) { return a.data == b.data; }

  Data data;
};

// ---- Builders -------------------------------------------------------------------------------

DbusValue string_value(std::string_view text);
DbusValue object_path_value(std::string_view text);
DbusValue signature_value(std::string_view text);
DbusValue array_value(std::string_view element_signature, std::vector<DbusValue> items);
DbusValue byte_array_value(std::span<const std::uint8_t> bytes);
DbusValue struct_value(std::vector<DbusValue> fields);
DbusValue dict_entry_value(DbusValue key, DbusValue value);
DbusValue variant_value(DbusValue inner);
std::vector<DbusValue> string_values(std::span<const std::string> texts);
// The Struct of a Byte code and a Variant holding the field value.
DbusValue header_field(std::uint8_t code, DbusValue value);

using PropertyPair = std::pair<std::string, DbusValue>;
// An "a{sv}" array: one DictEntry of String name and Variant value per pair.
DbusValue property_map(std::span<const PropertyPair> pairs);
// The same, keeping only the pairs named in `names`; an empty list keeps every pair.
DbusValue filtered_property_map(std::span<const PropertyPair> pairs,
                                std::span<const std::string> names);
const PropertyPair* find_property(std::span<const PropertyPair> pairs, std::string_view name);

struct PropertyGroup {
  std::int32_t id = 0;
  std::vector<PropertyPair> pairs;
};
// The "(ia{sv})" items of a property-group reply.
std::vector<DbusValue> group_properties(std::span<const PropertyGroup> groups,
                                        std::span<const std::string> names);
// Each child's layout node wrapped in a Variant: the "av" children of a menu layout node.
std::vector<DbusValue> layout_children(std::vector<DbusValue> child_nodes);

// ---- Accessors (each looks through nested Variants first) ------------------------------------

const DbusValue& strip_variants(const DbusValue& value) noexcept;
std::optional<std::string_view> value_as_str(const DbusValue& value) noexcept;
std::optional<std::string> value_as_string(const DbusValue& value);
// The items of an Array held as values; nothing for other values and for packed arrays.
const std::vector<DbusValue>* array_items(const DbusValue& value) noexcept;
// The packed element bytes of an Array of a fixed-size basic type (for "ay", the bytes).
const std::vector<std::uint8_t>* packed_array_bytes(const DbusValue& value) noexcept;
// One value per element, whichever form the array has.
std::vector<DbusValue> expand_array(const DbusArray& array);
const std::vector<DbusValue>* struct_fields(const DbusValue& value) noexcept;

// ---- Signatures -----------------------------------------------------------------------------

// Byte length of the first complete type at the start of `signature`.
DbusResult<std::size_t> parse_signature(std::string_view signature, int depth);
// The first complete type and the rest.
DbusResult<std::pair<std::string_view, std::string_view>> split_first_type(
    std::string_view signature);
// At most 255 bytes and a sequence of complete types; the empty signature passes.
DbusResult<qor::Unit> check_signature(std::string_view signature);
std::string value_signature(const DbusValue& value);
void write_value_signature(const DbusValue& value, std::string& out);
bool value_matches_signature(const DbusValue& value, std::string_view signature);

// ---- Names ----------------------------------------------------------------------------------

bool is_valid_object_path(std::string_view text) noexcept;
bool is_valid_interface_name(std::string_view text) noexcept;
bool is_valid_member_name(std::string_view text) noexcept;
bool is_valid_bus_name(std::string_view text) noexcept;

// ---- Encoding -------------------------------------------------------------------------------

inline constexpr std::size_t kMaxArrayBytes = 67'108'864;
inline constexpr std::size_t kMaxMessageBytes = 134'217'728;
inline constexpr int kMaxDepth = 64;

// A growable little-endian buffer; its length is the position, counted from the start of the
// message (or of the body, which starts at a multiple of 8).
struct ValueWriter {
  std::vector<std::uint8_t> bytes;
  void pad_to(std::size_t alignment);
};

// The bytes of one whole message, a position and the byte order of its mark.
struct ValueReader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  bool big_endian = false;
};

DbusResult<qor::Unit> marshal_value(ValueWriter& writer, const DbusValue& value, int depth);
DbusResult<DbusValue> unmarshal_value(ValueReader& reader, std::string_view signature, int depth);

// ---- Introspection --------------------------------------------------------------------------

std::string introspection_xml(std::string_view object_xml,
                              std::span<const std::string> child_names);

}  // namespace qor_platform_linux
