#pragma once
// A decoder whose files nothing in the kernel confines hands its opens to the application: a
// filter of its own makes every open wait for the application, which is given the filter's
// listener and opens on the decoder's behalf only what the read list allows
// (`serve_decoder_opens`).

#include <optional>
#include <string>

namespace qor_toolkit_gtk {

// The descriptor a decoder gets, beside its channel, when the application brokers its opens: a
// socket it sends the listener on, once.
inline constexpr int kDecoderOpensChannel = 4;

// Makes this process's opens wait for the application and sends the application the listener;
// none when done, else why not. Only before the decoder's system-call filter, which refuses the
// calls this makes.
std::optional<std::string> hand_opens_to_application();

}  // namespace qor_toolkit_gtk
