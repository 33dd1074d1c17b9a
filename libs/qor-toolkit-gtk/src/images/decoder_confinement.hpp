#pragma once
// What holds a decoder besides its system-call filter, set on itself before it reads a byte of
// its request: an unprivileged user (a decoder of a program run by root drops to the overflow
// user), a user namespace of its own in which its threads are counted and bounded, hard limits
// on its descriptors and threads that it cannot raise, and the files it may open confined to what
// decoding reads (Landlock, where the kernel has it).

#include <cstdint>
#include <optional>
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
  // Whether the decoder has a user namespace of its own with its user mapped there, where a
  // kernel of 5.14 or later counts its threads apart from the user's other processes.
  bool own_namespace = false;
  // Whether the decoder, started by root, is still root: it must decode nothing.
  bool root_kept = false;
  // The tasks of the decoder's user besides its own when it took its user, counted before it
  // left the first namespace; none when /proc could not be listed.
  std::optional<std::uint64_t> others_tasks;
  // Whether what the decoder may open is confined to its read list.
  bool files_confined = false;
  // What did not hold, said in words; empty when all did.
  std::vector<std::string> notes;
};

// Whether this kernel can confine the files a decoder opens (Landlock, which a filter on the
// program may also withhold).
bool decoder_files_confinable();

// Takes on the decoder's user and namespace. Changing either clears the parent-death signal, so
// this comes before it is set.
DecoderUser confine_decoder_user();

// Sets the decoder's hard limits (its threads bounded to its own allowance where they are counted
// apart, else to the user's other tasks plus that allowance) and confines the files it may open.
// Adds what did not hold to `user.notes`.
void confine_decoder_resources(DecoderUser& user);

}  // namespace qor_toolkit_gtk
