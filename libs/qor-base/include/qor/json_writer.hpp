#pragma once
// Compact JSON text for everything that leaves the process.
//
// Strings: `\" \\ \b \f \n \r \t` escaped, other control characters as `\u00xx` (lower case),
// everything else raw; invalid UTF-8 is written as U+FFFD. Floats: shortest digits, decimal for
// 1e-5 <= |x| < 1e16 with whole values ending in ".0" ("2.0"), otherwise "1e16" / "1.5e-7";
// values that are not finite are written as null.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The float forms above, without the null rule (callers check finiteness first).
std::string json_f64(double value);

// Appends to a caller's buffer. Separators between members and elements are added by the writer;
// a member is a key() followed by one value.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) noexcept : out_(out) {}

  void null();
  void boolean(bool value);
  void integer(std::int64_t value);
  void unsigned_integer(std::uint64_t value);
  void number(double value);  // null when not finite
  void string(std::string_view value);
  // A free-form value; object members come out in ascending byte order of their names.
  void value(const nlohmann::json& value);

  void begin_object();
  void key(std::string_view name);
  void end_object();
  void begin_array();
  void end_array();

 private:
  void before_value();
  // Whether a separator goes before the next value, which is then counted as written.
  bool separator_due();
  void write_string(std::string_view value, bool as_key);

  std::string& out_;
  // Per open container: whether it still waits for its first entry.
  std::vector<bool> first_;
  bool after_key_ = false;
};

}  // namespace qor
