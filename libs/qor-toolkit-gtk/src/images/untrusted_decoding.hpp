#pragma once
// Whether this system decodes untrusted images at all. A decoder is only as safe as what confines
// it: where nothing can confine the files it opens (no Landlock, nor a kernel that lets the
// application open them on its behalf, `serve_decoder_opens`; or a filter on the program that
// withholds both), a taken-over image library would read every file of the user's, so no image
// from outside is decoded and each picture of one stays not shown.

#include <optional>
#include <string>

namespace qor_toolkit_gtk {

// None where decoders can be confined; otherwise why images from outside are not decoded, which
// the first call says once in the log (WARN, "untrusted images are not decoded: …"). Any thread;
// the answer is the same for the whole run.
std::optional<std::string> untrusted_decoding_refusal();

}  // namespace qor_toolkit_gtk
