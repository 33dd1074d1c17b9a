/*
 * Percent-encodes element keys and decodes them strictly, so a key has one accepted spelling. The
 * decoder refuses whatever the encoder would not write, such as "%2f" for "%2F". Both ask
 * is_unreserved_key_byte(), so widening that set makes escapes that were valid before fail to
 * decode.
 */
#include "qor/element_key_text.hpp"

#include "qor/utf8.hpp"

namespace qor {
namespace {

int upper_hex(unsigned char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool is_unreserved_key_byte(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void append_encoded_element_key(std::string& out, std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char ch : key) {
    const auto byte = static_cast<unsigned char>(ch);
    if (is_unreserved_key_byte(byte)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
}

Expected<std::string> decode_element_key_text(std::string_view key) {
  using Decoded = Expected<std::string>;
  std::string decoded;
  decoded.reserve(key.size());
  for (std::size_t k = 0; k < key.size(); ++k) {
    const auto c = static_cast<unsigned char>(key[k]);
    if (is_unreserved_key_byte(c)) {
      decoded.push_back(static_cast<char>(c));
      continue;
    }
    // The second test holds when fewer than two characters follow "%": "%4" has size 2, and 0 + 2
    // >= 2 fails it.
    if (c != '%' || k + 2 >= key.size()) {
      return Decoded::failure("noncanonical element key; use percent-encoded UTF-8");
    }
    const int high = upper_hex(static_cast<unsigned char>(key[k + 1]));
    const int low = upper_hex(static_cast<unsigned char>(key[k + 2]));
    if (high < 0 || low < 0) {
      return Decoded::failure("element key escapes require uppercase hexadecimal");
    }
    const auto byte = static_cast<unsigned char>(high * 16 + low);
    // "%41" is refused because "A" stands for itself.
    if (is_unreserved_key_byte(byte)) return Decoded::failure("unnecessary element key escape");
    decoded.push_back(static_cast<char>(byte));
    k += 2;
  }
  // Checked on the whole result, since one character may span several escapes: "%C3%A9" is a
  // single "é".
  if (!utf8_valid(decoded)) return Decoded::failure("element key is not UTF-8");
  return decoded;
}

}  // namespace qor
