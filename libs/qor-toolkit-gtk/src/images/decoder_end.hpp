#pragma once
// Why a decoder that gave no answer gave none, from how its process ended or was stopped.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor_toolkit_gtk {

struct DecoderEnd {
  int status = 0;                    // as waitpid gives it
  std::chrono::microseconds cpu{0};  // the CPU time it used, all its threads
  // The bytes of an allocation GLib said on the decoder's stderr it failed (GLib then stops the
  // process on SIGTRAP), none when it said no such thing.
  std::optional<std::uint64_t> failed_allocation;
};

struct DecoderEndLimits {
  std::uint64_t memory_bytes = 0;
  std::chrono::seconds cpu{0};
};

// Each way of ending has its own text: an exit, the CPU-time limit (SIGXCPU, or SIGKILL at the
// hard limit), a kill from outside, memory GLib could not allocate, an abort, a fault, another
// signal.
std::string decoder_end_text(const DecoderEnd& end, const DecoderEndLimits& limits);

// The bytes of the allocation GLib failed, as its fatal error reads in what the decoder wrote
// ("GLib-ERROR **: …: failed to allocate 335544320 bytes"); none when it holds no such error.
std::optional<std::uint64_t> glib_failed_allocation(std::string_view messages);

// A decoder stopped by `signal` (SIGSTOP and the like) once it had its image: it never answers,
// and was killed.
std::string decoder_pause_text(int signal);

}  // namespace qor_toolkit_gtk
