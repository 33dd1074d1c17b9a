/*
 * Reads a font's family and PostScript names out of raw sfnt bytes. read_font_names settles where
 * the font starts, find_name_table walks its table directory to the "name" table, and each record
 * of that table is decoded to UTF-8 and competes for one of three slots by rank. Broken structure
 * ends the read with nullopt, while a single unusable record is only skipped.
 */
#include "fonts/font_names.hpp"

#include <array>
#include <cstdint>
#include <string_view>

#include "qor/text.hpp"
#include "qor/utf8.hpp"

namespace qor_toolkit_gtk {
namespace {

using Bytes = std::span<const unsigned char>;

constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kOtto = 0x4F54544F;     // "OTTO"
constexpr std::uint32_t kTrue = 0x74727565;     // "true"
constexpr std::uint32_t kTtcf = 0x74746366;     // "ttcf"
constexpr std::uint32_t kNameTag = 0x6E616D65;  // "name"

// Big-endian reads; callers check `at + width <= data.size()` first.
std::uint16_t u16(Bytes data, std::size_t at) {
  return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}
std::uint32_t u32(Bytes data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) << 24 |
         static_cast<std::uint32_t>(data[at + 1]) << 16 |
         static_cast<std::uint32_t>(data[at + 2]) << 8 | static_cast<std::uint32_t>(data[at + 3]);
}

// True when [at, at + length) lies within `size`, without overflow.
bool fits(std::size_t at, std::size_t length, std::size_t size) {
  // The first test keeps the subtraction from wrapping. With size 10 and at 8, a length of 3 fails
  // because only 2 bytes are left.
  return at <= size && length <= size - at;
}

std::string decode_utf16be(Bytes bytes) {
  std::string out;
  // An odd last byte is dropped.
  const std::size_t units = bytes.size() / 2;
  for (std::size_t i = 0; i < units; ++i) {
    const char32_t unit = u16(bytes, 2 * i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
      const char32_t low = u16(bytes, 2 * (i + 1));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        qor::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    qor::append_utf8(out, unit);  // an unpaired surrogate becomes U+FFFD
  }
  return out;
}

std::string decode_latin1(Bytes bytes) {
  std::string out;
  // A Latin-1 byte is its own code point, so 0xE9 becomes the two UTF-8 bytes C3 A9.
  for (const unsigned char byte : bytes) qor::append_utf8(out, byte);
  return out;
}

struct NameSlot {
  std::optional<std::string> value;
  // Below every real rank, which start at 0.
  int rank = -1;
};

// The "name" table's offset and length, or nullopt.
std::optional<std::pair<std::size_t, std::size_t>> find_name_table(Bytes data, std::size_t start) {
  // Six bytes cover the version and the table count read below.
  if (!fits(start, 6, data.size())) return std::nullopt;
  const std::uint32_t version = u32(data, start);
  if (version != kTrueTypeVersion && version != kOtto && version != kTrue) return std::nullopt;
  const std::size_t tables = u16(data, start + 4);
  if (tables == 0) return std::nullopt;
  // A directory entry takes 16 bytes, so a count larger than the data could hold does not lengthen
  // the loop.
  const std::size_t limit = std::min(tables, (data.size() - start) / 16);
  for (std::size_t i = 0; i < limit; ++i) {
    const std::size_t record = start + 12 + 16 * i;
    if (!fits(record, 16, data.size())) return std::nullopt;
    if (u32(data, record) != kNameTag) continue;
    // Counted from the start of the data, not from `start`, also for a font inside a collection.
    const std::size_t offset = u32(data, record + 8);
    const std::size_t length = u32(data, record + 12);
    // The caller reads the table's 6-byte header without a further check, so a shorter table is
    // refused here.
    if (!fits(offset, length, data.size()) || length < 6) return std::nullopt;
    return std::pair{offset, length};
  }
  return std::nullopt;
}

}  // namespace

std::optional<FontNames> read_font_names(Bytes data) {
  if (data.size() < 4) return std::nullopt;
  std::size_t start = 0;
  if (u32(data, 0) == kTtcf) {
    if (data.size() < 16) return std::nullopt;
    // The collection header holds the tag, version and font count in 12 bytes, then the offset of
    // the first font. find_name_table checks that offset.
    start = u32(data, 12);
  }
  const auto table_at = find_name_table(data, start);
  if (!table_at) return std::nullopt;
  const Bytes table = data.subspan(table_at->first, table_at->second);
  const std::size_t count = u16(table, 2);
  const std::size_t storage = u16(table, 4);
  if (count == 0) return std::nullopt;

  std::array<NameSlot, 3> slots;  // family, PostScript name, typographic family
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t record = 6 + 12 * i;
    // A record list that runs past the table fails the whole read, unlike a record whose text
    // does, which is skipped below.
    if (!fits(record, 12, table.size())) return std::nullopt;
    const std::uint16_t platform = u16(table, record);
    const std::uint16_t encoding = u16(table, record + 2);
    const std::uint16_t language = u16(table, record + 4);
    const std::uint16_t name_id = u16(table, record + 6);
    const std::size_t length = u16(table, record + 8);
    const std::size_t offset = storage + u16(table, record + 10);
    const int slot = name_id == 1 ? 0 : name_id == 6 ? 1 : name_id == 16 ? 2 : -1;
    if (slot < 0 || !fits(offset, length, table.size())) continue;
    const Bytes raw = table.subspan(offset, length);
    std::string text;
    int rank = 0;
    if (platform == 0 || platform == 3) {
      text = decode_utf16be(raw);
      // Macintosh records stay at 0, so they win only where no Unicode or Windows record gives a
      // name.
      rank = platform == 0 ? 1 : language == 0x0409 ? 3 : 2;
    } else if (platform == 1 && encoding == 0) {
      text = decode_latin1(raw);
    } else {
      continue;
    }
    std::string trimmed = qor::trim_ws(text);
    // A blank name never takes a slot, so a blank typographic family still lets the plain family
    // through.
    if (trimmed.empty()) continue;
    NameSlot& kept = slots[static_cast<std::size_t>(slot)];
    // Strictly greater: of two records with equal rank, the earlier one stays.
    if (!kept.value || rank > kept.rank) {
      kept.value = std::move(trimmed);
      kept.rank = rank;
    }
  }
  std::optional<std::string> family = slots[2].value ? slots[2].value : slots[0].value;
  // The family is required; a missing PostScript name is passed on as an empty optional.
  if (!family) return std::nullopt;
  return FontNames{std::move(*family), std::move(slots[1].value)};
}

}  // namespace qor_toolkit_gtk
