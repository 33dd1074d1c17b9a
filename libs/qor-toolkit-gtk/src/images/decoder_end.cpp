// The texts of a decoder's ending.
#include "images/decoder_end.hpp"

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>

#include <charconv>
#include <cstring>

namespace qor_toolkit_gtk {
namespace {

// The C library gives the abbreviation without its prefix ("KILL" becomes "SIGKILL") and null for
// a number it has no name for, such as a real-time signal, which is then shown as its bare number.
std::string signal_name(int signal) {
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation != nullptr ? std::string("SIG") + abbreviation : std::to_string(signal);
}

}  // namespace

std::string decoder_end_text(const DecoderEnd& end, const DecoderEndLimits& limits) {
  if (WIFEXITED(end.status)) {
    return fmt::format("the decoder ended with status {} and no answer", WEXITSTATUS(end.status));
  }
  // Neither an exit nor a death by signal: WTERMSIG would mean nothing here, so the raw status is
  // shown as it came.
  if (!WIFSIGNALED(end.status)) {
    return fmt::format("the decoder ended with status {} and no answer", end.status);
  }
  const int signal = WTERMSIG(end.status);
  const std::string name = signal_name(signal);
  // Whole MiB, rounded down: 335544320 bytes give 320.
  const auto memory_mib = limits.memory_bytes >> 20;
  // GLib stops the process on SIGTRAP when it cannot allocate: a fault's signal, but no fault.
  if (end.failed_allocation && (signal == SIGTRAP || signal == SIGABRT)) {
    return fmt::format(
        "the decoder ran out of memory (an allocation of {} bytes failed, within its {} MiB)",
        *end.failed_allocation, memory_mib);
  }
  // An allocation GLib reported has been answered above, so SIGTRAP and SIGABRT get here only
  // without one; moving that check below the switch would have them told as a fault or as the
  // library giving up.
  switch (signal) {
    case SIGXCPU:
      return fmt::format("the decoder passed its CPU-time limit of {} s", limits.cpu.count());
    // With a limit of 10 s, 10400000 µs used tells of the limit and 3000000 µs of a kill from
    // outside. A limit of zero is left out, since any CPU time at all would reach it.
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

// Tries each "GLib-ERROR" in turn, looking no further than the end of its line, and returns the
// first size that reads whole; an error of another kind is passed over and the search goes on.
std::optional<std::uint64_t> glib_failed_allocation(std::string_view messages) {
  constexpr std::string_view kError = "GLib-ERROR";
  constexpr std::string_view kFailed = "failed to allocate ";
  for (std::size_t at = messages.find(kError); at != std::string_view::npos;
       at = messages.find(kError, at + 1)) {
    // On a last line without a newline, find gives npos and the count stays huge; substr clamps it
    // to the end of the text.
    const std::string_view line = messages.substr(at, messages.find('\n', at) - at);
    const std::size_t failed = line.find(kFailed);
    if (failed == std::string_view::npos) continue;
    const std::string_view number = line.substr(failed + kFailed.size());
    std::uint64_t bytes = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), bytes);
    // A number too large for 64 bits comes back as an error and is passed over. Asking for "
    // bytes" after the digits keeps out a number cut short where the captured text ends.
    if (error == std::errc() &&
        std::string_view(end, number.data() + number.size()).starts_with(" bytes")) {
      return bytes;
    }
  }
  return std::nullopt;
}

std::string decoder_pause_text(int signal) {
  return fmt::format("the decoder was paused by {} (sent from outside) and was killed",
                     signal_name(signal));
}

}  // namespace qor_toolkit_gtk
