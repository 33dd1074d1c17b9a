#pragma once
// What a decoder may read, in one list: whatever confines its files (Landlock, or the application
// opening files on its behalf) checks against this list and no other.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk {

// The decoder's own entries under /proc that decoding reads, "/proc/self" standing for the
// decoder itself: its memory map, which the C library reads for the main thread's stack and the
// sanitizers for their reports. Nothing else there: fd/ would reopen what its descriptors lead
// to with other rights, mountinfo and net/ show the host's mounts and every socket of its
// network.
inline constexpr std::array<std::string_view, 1> kDecoderProcEntries = {"/proc/self/maps"};

// Absolute paths, each readable with everything under it: the libraries (the folders of those
// already mapped among them) and the loaders (with their cache, the loaders that cache lists,
// and the loader's cache of libraries), the MIME data, the fonts, their configuration and caches,
// and kDecoderProcEntries. No other path under /proc, /sys or /dev, whatever a variable, a cache
// or a library's place names; paths in normal form, each once, a path under another one on the
// list left out. Paths that do not exist may be listed: they allow nothing.
std::vector<std::string> decoder_read_list();

}  // namespace qor_toolkit_gtk
