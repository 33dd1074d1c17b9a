#pragma once
// The loaders a gdk-pixbuf loader cache lists. The cache is a text file of entries separated by
// blank lines; lines starting with '#' are comments; an entry's first line is its loader's path,
// in double quotes, with C escapes (\\, \", \n, \101…), and its other lines describe the format:
//
//   "/app/lib/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-svg.so"
//   "svg" 6 "gdk-pixbuf" "Scalable Vector Graphics" "LGPL"
//   …
//
// gdk-pixbuf opens the loaders only once a format is first asked for, which in a decoder is after
// its files are confined: the loaders must be on its read list.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk {

// A cache of every loader there is takes a few kilobytes.
inline constexpr std::size_t kMaxLoaderCacheBytes = std::size_t{1} << 20;

// The loaders' paths, in the cache's order, each once. Only absolute paths in normal form (no
// empty, "." or ".." part, no NUL byte, no '/' at the end) are taken: an entry whose path is not
// one, or whose quotes do not close, is skipped, as gdk-pixbuf skips what it cannot read.
std::vector<std::string> loader_cache_paths(std::string_view cache);

// The loaders listed by the cache file at `path`, read as the calling process may; none when it
// cannot be read or is longer than kMaxLoaderCacheBytes.
std::vector<std::string> loaders_in_cache_file(const std::string& path);

}  // namespace qor_toolkit_gtk
