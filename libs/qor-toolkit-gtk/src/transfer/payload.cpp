/*
 * Packs transfer items into one byte block and reads such a block back, refusing the whole payload
 * at the first broken rule. The layout is the eight header bytes, a 32-bit item count, then per
 * item a representation count, and per representation two lengths followed by the MIME text and
 * the data. Both directions apply the same count, name and duplicate rules, so what encode accepts
 * decode can read. Reader does no bounds checks of its own; decode checks the remaining length
 * before each read.
 */
#include "qor_toolkit_gtk/transfer_payload.hpp"

#include <algorithm>
#include <array>

#include "qor/utf8.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::array<std::uint8_t, 8> kHeader = {'Q', 'O', 'R', 'D', 'N', 'D', 0x00, 0x01};
constexpr std::uint32_t kMaxItems = 256;
constexpr std::uint32_t kMaxRepresentations = 32;
constexpr std::size_t kMaxMimeLength = 255;

bool is_mime_byte(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // The separators of MIME parameters are absent, so "text/plain;charset=utf-8" is refused.
  return std::string_view("!#$&+-.^_").find(c) != std::string_view::npos;
}

// Least significant byte first: 256 becomes 00 01 00 00. Bits above the low 32 are dropped, so
// callers check their limits before calling.
void put_u32(std::vector<std::uint8_t>& out, std::uint64_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The comparison is exact, so "text/plain" and "Text/Plain" count as two types.
bool repeats(const std::vector<std::string_view>& seen, std::string_view mime) {
  return std::find(seen.begin(), seen.end(), mime) != seen.end();
}

// Missing data is written as length zero and comes back from decoding as an empty buffer, not as
// null.
std::size_t data_size(const TransferRepresentation& r) { return r.data ? r.data->size() : 0; }

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t left() const { return bytes_.size() - pos_; }

  // Needs four bytes left; the caller compares with left() first.
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }

  // The view points into the payload and needs `n` <= left(), as subspan does not check.
  std::span<const std::uint8_t> take(std::size_t n) {
    const auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace

bool is_valid_mime_type(std::string_view text) noexcept {
  if (text.size() > kMaxMimeLength) return false;
  const std::size_t slash = text.find('/');
  // There must be text on both sides of the slash: "text/" and "/plain" fail, as does an empty
  // string, which has no slash.
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
  if (text.find('/', slash + 1) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != slash && !is_mime_byte(text[i])) return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> encode_transfer_payload(
    const std::vector<TransferItem>& items) {
  if (items.empty() || items.size() > kMaxItems) return std::nullopt;
  std::vector<std::uint8_t> out(kHeader.begin(), kHeader.end());
  put_u32(out, items.size());
  // The running length is checked in 64 bits before anything is appended, so no sum of
  // representation sizes can wrap around the cap.
  std::uint64_t length = out.size();
  for (const TransferItem& item : items) {
    if (item.empty() || item.size() > kMaxRepresentations) return std::nullopt;
    length += 4;
    if (length > kMaxTransferPayload) return std::nullopt;
    put_u32(out, item.size());
    // The views point into the item's own strings, which outlive this loop.
    std::vector<std::string_view> seen;
    for (const TransferRepresentation& r : item) {
      if (!is_valid_mime_type(r.mime_type) || r.mime_type == kTransferMimeType ||
          repeats(seen, r.mime_type)) {
        return std::nullopt;
      }
      seen.push_back(r.mime_type);
      std::uint64_t next = 0;
      // The 8 stands for the two length fields. One item holding "text/plain" with 5 data bytes
      // totals 8 + 4 + 4 + 8 + 10 + 5 = 39.
      if (__builtin_add_overflow(length, std::uint64_t{8} + r.mime_type.size(), &next) ||
          __builtin_add_overflow(next, std::uint64_t{data_size(r)}, &next) ||
          next > kMaxTransferPayload) {
        return std::nullopt;
      }
      length = next;
      put_u32(out, r.mime_type.size());
      put_u32(out, data_size(r));
      out.insert(out.end(), r.mime_type.begin(), r.mime_type.end());
      if (r.data) out.insert(out.end(), r.data->begin(), r.data->end());
    }
  }
  return out;
}

std::optional<std::vector<TransferItem>> decode_transfer_payload(
    std::span<const std::uint8_t> payload) {
  // The size test must precede std::equal, which reads eight bytes; 12 is the header plus the item
  // count.
  if (payload.size() > kMaxTransferPayload || payload.size() < kHeader.size() ||
      !std::equal(kHeader.begin(), kHeader.end(), payload.begin()) || payload.size() < 12) {
    return std::nullopt;
  }
  Reader in(payload);
  in.take(kHeader.size());
  const std::uint32_t item_count = in.u32();
  if (item_count < 1 || item_count > kMaxItems) return std::nullopt;
  std::vector<TransferItem> items;
  // The count was limited above, so a forged number cannot cause a huge reservation.
  items.reserve(item_count);
  for (std::uint32_t i = 0; i < item_count; ++i) {
    if (in.left() < 4) return std::nullopt;
    const std::uint32_t count = in.u32();
    if (count < 1 || count > kMaxRepresentations) return std::nullopt;
    TransferItem item;
    item.reserve(count);
    for (std::uint32_t j = 0; j < count; ++j) {
      if (in.left() < 8) return std::nullopt;
      const std::uint32_t mime_length = in.u32();
      const std::uint32_t data_length = in.u32();
      if (mime_length > kMaxMimeLength || mime_length > in.left()) return std::nullopt;
      const auto mime_bytes = in.take(mime_length);
      const std::string_view mime(reinterpret_cast<const char*>(mime_bytes.data()),
                                  mime_bytes.size());
      if (!qor::utf8_valid(mime) || !is_valid_mime_type(mime) || mime == kTransferMimeType) {
        return std::nullopt;
      }
      for (const TransferRepresentation& earlier : item) {
        if (earlier.mime_type == mime) return std::nullopt;
      }
      // Checked after the MIME text is taken, so left() counts just what follows it.
      if (data_length > in.left()) return std::nullopt;
      const auto data = in.take(data_length);
      item.push_back(TransferRepresentation{
          std::string(mime),
          std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end())});
    }
    items.push_back(std::move(item));
  }
  // Bytes after the last item make the payload invalid.
  if (in.left() != 0) return std::nullopt;
  return items;
}

}  // namespace qor_toolkit_gtk
