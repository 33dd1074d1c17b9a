#pragma once
// How many times more CPU time decoding takes in a sanitized build than in a plain one.

#include "qor/sanitizers.hpp"

namespace qor_toolkit_gtk {

// The sanitizers check every memory access of our code and take over the allocator the image
// libraries draw with: an SVG filter chain of the fuzz corpus that draws in 1 s of CPU in a plain
// build took 3 to 4 s under AddressSanitizer on a busy machine. The CPU bounds of the scan and of
// the decoder grow by as much in such a build only, so that a picture within them in a plain
// build stays within them there; a plain build keeps its own bounds.
inline constexpr int kSanitizedCpuFactor = qor::kSanitized ? 4 : 1;

}  // namespace qor_toolkit_gtk
