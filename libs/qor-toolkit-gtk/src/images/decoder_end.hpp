#pragma once
// Why a decoder that gave no answer gave none, from how its process ended.

#include <chrono>
#include <cstdint>
#include <string>

namespace qor_toolkit_gtk {

struct DecoderEnd {
  int status = 0;                       // as waitpid gives it
  std::chrono::microseconds cpu{0};     // the CPU time it used, all its threads
};

struct DecoderEndLimits {
  std::uint64_t memory_bytes = 0;
  std::chrono::seconds cpu{0};
};

// Each way of ending has its own text: an exit, the CPU-time limit (SIGXCPU, or SIGKILL at the
// hard limit), a kill from outside, an abort, a fault, another signal.
std::string decoder_end_text(const DecoderEnd& end, const DecoderEndLimits& limits);

}  // namespace qor_toolkit_gtk
