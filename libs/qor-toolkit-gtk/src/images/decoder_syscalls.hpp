#pragma once
// The system calls a decoder keeps once its limits hold: what reading, decoding and answering
// need. An image library taken over by hostile bytes can no longer start a process, leave its
// process group or session, write, rename or remove a file, reach a socket or the bus, touch
// another process, or push input into a terminal. A refused call fails (EPERM, or ENOSYS where
// the C library falls back on an older call); it never ends the decoder, which answers as usual.

#include <optional>
#include <string>

namespace qor_toolkit_gtk {

// Restricts the system calls of every thread of this process, for good. None when it holds;
// otherwise why not (a machine of another architecture, a kernel without the filter).
std::optional<std::string> restrict_decoder_system_calls();

}  // namespace qor_toolkit_gtk
