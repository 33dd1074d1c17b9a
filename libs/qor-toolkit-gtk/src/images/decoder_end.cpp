// The texts of a decoder's ending.
#include "images/decoder_end.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>

namespace qor_toolkit_gtk {
namespace {

std::string signal_name(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}

}  // namespace

std::string decoder_end_text(const DecoderEnd& end, const DecoderEndLimits& limits) {
  if (WIFEXITED(end.status)) {
    return fmt::format("the decoder ended with status {} and no answer", WEXITSTATUS(end.status));
  }
  if (!WIFSIGNALED(end.status)) {
    return fmt::format("the decoder ended with status {} and no answer", end.status);
  }
  const int signal = WTERMSIG(end.status);
  const std::string name = signal_name(signal);
  const auto memory_mib = limits.memory_bytes >> 20;
  switch (signal) {
    case SIGXCPU:
      return fmt::format("the decoder passed its CPU-time limit of {} s", limits.cpu.count());
    case SIGKILL:
      // The kernel kills at the hard CPU limit, a second past the soft one.
      if (limits.cpu.count() > 0 && end.cpu >= limits.cpu) {
        return fmt::format("the decoder passed its CPU-time limit of {} s", limits.cpu.count());
      }
      return "the decoder was killed from outside (SIGKILL: the system short of memory, or "
             "another program)";
    case SIGABRT:
      return fmt::format(
          "the decoder stopped on {} (the image library gave up: out of its {} MiB of memory "
          "or a fault)",
          name, memory_mib);
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
      return fmt::format("the decoder stopped on {} (a fault of the image library)", name);
    default:
      return fmt::format("the decoder stopped on {} (sent from outside)", name);
  }
}

std::string decoder_pause_text(int signal) {
  return fmt::format("the decoder was paused by {} (sent from outside) and was killed",
                     signal_name(signal));
}

}  // namespace qor_toolkit_gtk
