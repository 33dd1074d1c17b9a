#pragma once
// What a decoder may read, in one list: whatever confines its files (Landlock, or the application
// opening files on its behalf) checks against this list and no other.

#include <string>
#include <vector>

namespace qor_toolkit_gtk {

// Absolute paths, each readable with everything under it: the libraries and the loaders (with
// their cache and the loader's cache of libraries), the MIME data, the fonts, their configuration
// and caches, and the decoder's own entries under /proc ("/proc/self", which stands for the
// decoder itself). Paths that do not exist may be listed: they allow nothing.
std::vector<std::string> decoder_read_list();

}  // namespace qor_toolkit_gtk
