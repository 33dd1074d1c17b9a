#pragma once
// What holds a decoder besides its system-call filter, set on itself before it reads a byte of
// its request: an unprivileged user (a decoder of a program run by root drops to the overflow
// user), a user namespace of its own in which its threads are counted and bounded, hard limits
// on its descriptors and threads that it cannot raise, and the files it may open confined to what
// decoding reads (Landlock, where the kernel has it).

#include <string>
#include <vector>

namespace qor_toolkit_gtk {

// The threads a decoder may run, its first included: the SVG library's drawing pool and the
// threads of GLib and the sanitizers with room to spare.
inline constexpr int kDecoderMaxThreads = 16;
// The descriptors a decoder may hold: its channel, stderr, the loaders' and fonts' files as they
// are read.
inline constexpr int kDecoderMaxDescriptors = 64;

struct DecoderUser {
  // Whether the decoder has a user namespace of its own, where its threads are counted apart
  // from the user's other processes.
  bool own_namespace = false;
  // What did not hold, said in words; empty when all did.
  std::vector<std::string> notes;
};

// Takes on the decoder's user and namespace. Changing either clears the parent-death signal, so
// this comes before it is set.
DecoderUser confine_decoder_user();

// Sets the decoder's hard limits (on its threads only in a namespace of its own: elsewhere the
// count is the user's) and confines the files it may open. Adds what did not hold to `notes`.
void confine_decoder_resources(bool own_namespace, std::vector<std::string>& notes);

}  // namespace qor_toolkit_gtk
