#pragma once
// The core's own callers name the file replacement as they always have.

#include "qor_core/file_replace.hpp"

namespace qor_core::detail {

using qor_core::replace_file;

}  // namespace qor_core::detail
