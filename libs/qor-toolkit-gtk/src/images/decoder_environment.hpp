#pragma once
// What of the program's environment a decoder is given: the variables decoding reads (the
// locale, where the loaders, the MIME data and the fonts and their caches are), the dynamic
// loader's (the program must load as it did) and the sanitizers' options. Nothing else: no
// token, no address of a bus, display or the session's runtime folder.

#include <string_view>

namespace qor_toolkit_gtk {

// Whether the entry "NAME=value" goes to a decoder. The decoder's marker is added apart.
bool given_to_decoders(std::string_view entry) noexcept;

}  // namespace qor_toolkit_gtk
