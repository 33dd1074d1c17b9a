#pragma once
// The colour scheme the user chose for the application.

#include <cstdint>

namespace qor_core {

enum class Theme : std::uint8_t { Light = 0, Dark = 1, System = 2 };

}  // namespace qor_core
