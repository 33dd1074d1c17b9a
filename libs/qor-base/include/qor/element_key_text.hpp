#pragma once
// The key part of a keyed element id ("pref_value:<key>"): UTF-8 bytes in canonical
// percent-encoding. One rule for the side that writes keys and the side that reads them.

#include <string>
#include <string_view>

#include "qor/expected.hpp"

namespace qor {

// Letters, digits and "-", ".", "_", "~" stay as they are.
bool is_unreserved_key_byte(unsigned char byte) noexcept;

// Appends `key` to `out`, every other byte as "%" and two upper-case hexadecimal digits.
void append_encoded_element_key(std::string& out, std::string_view key);

// The key `encoded` stands for, or the refusal text ("noncanonical element key; use
// percent-encoded UTF-8", "element key escapes require uppercase hexadecimal", "unnecessary
// element key escape", "element key is not UTF-8").
Expected<std::string> decode_element_key_text(std::string_view encoded);

}  // namespace qor
