#pragma once
// The application's side of a decoder's brokered opens: where nothing in the kernel confines the
// files a decoder opens (no Landlock), each of its opens waits until a thread of the application
// looks at it. The path is read from the decoder's memory and resolved as the decoder would
// ("/proc/self" is the decoder), and only a file on the decoder's read list, opened for reading,
// is opened here and handed in; anything else fails with EACCES and is logged as the decoder's
// refusal (a system link on the list that leads off it, quietly). The decoder may still look at any
// path's metadata (stat, access, readlink): names, sizes and times, never contents.

#include <sys/types.h>

#include <string>

#include "qor/expected.hpp"
#include "qor/unique_fd.hpp"

namespace qor_toolkit_gtk {

// Whether this kernel lets the application open files on a decoder's behalf: a filter's listener
// (Linux 5.0) that can hand a descriptor in (5.9).
bool decoder_opens_brokerable();

// Whether this run brokers decoders' opens: the kernel cannot confine them (no Landlock) and can
// broker them.
bool decoder_opens_brokered();

// The two sides of a decoder's opens channel (this process's, the decoder's) where its opens are
// brokered, both invalid elsewhere; why not when the sockets could not be made.
struct DecoderOpensChannel {
  qor::UniqueFd here;
  qor::UniqueFd there;
};
qor::Expected<DecoderOpensChannel> open_decoder_opens_channel();

// Serves, on a thread of its own, the opens of the decoder `decoder`, whose listener comes on
// `channel` (this side of its opens channel, taken over). The thread ends with the decoder, or
// at once when the decoder sends no listener.
void serve_decoder_opens(int channel, pid_t decoder);

}  // namespace qor_toolkit_gtk
