#pragma once
// Why a decoder that gave no answer gave none, from how its process ended or was stopped.

#include <chrono>
#include <cstdint>
#include <string>

namespace qor_toolkit_gtk {

struct DecoderEnd {
  int status = 0;                    // as waitpid gives it
  std::chrono::microseconds cpu{0};  // the CPU time it used, all its threads
};

struct DecoderEndLimits {
  std::uint64_t memory_bytes = 0;
  std::chrono::seconds cpu{0};
};

// Each way of ending has its own text: an exit, the CPU-time limit (SIGXCPU, or SIGKILL at the
// hard limit), a kill from outside, an abort, a fault, another signal.
std::string decoder_end_text(const DecoderEnd& end, const DecoderEndLimits& limits);

// A decoder stopped by `signal` (SIGSTOP and the like) once it had its image: it never answers,
// and was killed.
std::string decoder_pause_text(int signal);

}  // namespace qor_toolkit_gtk
