#pragma once
// The system calls a decoder keeps once its limits hold: an allow list of what reading, decoding
// and answering need, found by tracing decoders over pictures of every format the program
// decodes. Every other call, and the allowed ones with other arguments (a descriptor's locks and
// leases, a terminal's modes, the parent-death signal, a process rather than a thread, a file
// opened for writing, memory made executable, a limit raised), fails with an error (EPERM, or
// ENOSYS where the C library falls back on an older call); it never ends the decoder, which
// answers as usual. Each refused call is said once on the decoder's stderr, which joins the log.

#include <optional>
#include <string>

namespace qor_toolkit_gtk {

// Restricts the system calls of every thread of this process, for good. None when it holds;
// otherwise why not (a machine of another architecture, a kernel without the filter).
std::optional<std::string> restrict_decoder_system_calls();

}  // namespace qor_toolkit_gtk
