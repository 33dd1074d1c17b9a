#pragma once

#include <string>
#include <string_view>

namespace qor_script_protocol {

// Standard Base64 (A–Z, a–z, 0–9, "+", "/"), padded with "=", no line breaks; "" for no bytes.
std::string base64_encode(std::string_view bytes);

}  // namespace qor_script_protocol
