/*
 * Turns a list of name records into the bytes of a font file that a parser can read. Strings are
 * encoded and laid out by name_table, then font_file puts a 28-byte header in front, and all
 * numbers go through the big-endian writers. Tests patch bytes at fixed positions, such as 23 and
 * 28, so the layout must stay as it is.
 */
#pragma once
// Builds small sfnt files with one "name" table, for the font-name tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk::testing_fonts {

struct NameRecord {
  std::uint16_t platform;
  std::uint16_t encoding;
  std::uint16_t language;
  std::uint16_t name_id;
  std::string text;  // UTF-16BE for platforms 0 and 3 is made from ASCII here
};

inline void put16(std::vector<unsigned char>& out, std::uint32_t v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}
// High half first; put16 keeps only the low 16 bits of what it gets.
inline void put32(std::vector<unsigned char>& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xFFFF);
}

inline std::vector<unsigned char> name_table(const std::vector<NameRecord>& records) {
  std::vector<unsigned char> storage;
  std::vector<unsigned char> table;
  put16(table, 0);
  put16(table, static_cast<std::uint32_t>(records.size()));
  // Strings start after the 6-byte header and 12 bytes per record: two records give 30.
  put16(table, static_cast<std::uint32_t>(6 + 12 * records.size()));
  for (const NameRecord& r : records) {
    std::vector<unsigned char> bytes;
    for (const char c : r.text) {
      // A zero high byte makes each ASCII character one UTF-16BE unit, so "Foo" takes 6 bytes here
      // and 3 for platform 1.
      if (r.platform != 1) bytes.push_back(0);
      bytes.push_back(static_cast<unsigned char>(c));
    }
    put16(table, r.platform);
    put16(table, r.encoding);
    put16(table, r.language);
    put16(table, r.name_id);
    put16(table, static_cast<std::uint32_t>(bytes.size()));
    // Taken before this string is appended, so it is the string's start, counted from the storage
    // area and not from the table.
    put16(table, static_cast<std::uint32_t>(storage.size()));
    storage.insert(storage.end(), bytes.begin(), bytes.end());
  }
  table.insert(table.end(), storage.begin(), storage.end());
  return table;
}

// An sfnt with a single "name" table holding `records`.
inline std::vector<unsigned char> font_file(const std::vector<NameRecord>& records) {
  const std::vector<unsigned char> table = name_table(records);
  std::vector<unsigned char> out;
  put32(out, 0x00010000);
  put16(out, 1);  // one table
  // Binary search fields for a single 16-byte table record: 16, 0 and 0.
  put16(out, 16);
  put16(out, 0);
  put16(out, 0);
  for (const char c : std::string_view("name")) out.push_back(static_cast<unsigned char>(c));
  put32(out, 0);   // checksum
  put32(out, 28);  // offset: 12 + 16
  put32(out, static_cast<std::uint32_t>(table.size()));
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

inline NameRecord windows_en(std::uint16_t id, std::string text) {
  return {3, 1, 0x0409, id, std::move(text)};
}
inline NameRecord mac_roman(std::uint16_t id, std::string text) {
  return {1, 0, 0, id, std::move(text)};
}

}  // namespace qor_toolkit_gtk::testing_fonts
