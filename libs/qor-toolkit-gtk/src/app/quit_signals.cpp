// The quit signals: a handler of the process's own that writes each signal into a pipe, and a
// watch on that pipe that quits the application while it runs.
//
// GLib's signal watches install their handler with the first watch of a signal and give the
// signal back its default action with the last one, which a program that ends or runs again
// cannot use: a signal there would kill it. The handler here stays for the process instead, and
// only its watch comes and goes.
#include "app/quit_signals.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "lists/list_row_drag.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kQuitSignalsTarget = "qor_toolkit_gtk";

struct QuitSignal {
  int number;
  std::string_view name;
};
constexpr std::array<QuitSignal, 3> kQuitSignals{
    {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}};

struct SignalPipe {
  int read_end = -1;
  int write_end = -1;
  int error = 0;  // why it could not be made
};

// Made at the first watch and kept open for the process: the handler may write at any moment.
// Neither end blocks: a full pipe drops a signal the watch will see anyway.
const SignalPipe& signal_pipe() {
  static const SignalPipe pipe = [] {
    SignalPipe made;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      made.read_end = ends[0];
      made.write_end = ends[1];
    } else {
      made.error = errno;
    }
    return made;
  }();
  return pipe;
}

// The pipe's write end while a watch lives; -1 otherwise, when a caught signal does nothing.
constinit std::atomic<int> watched_end{-1};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

void on_quit_signal(int number) noexcept {
  const int saved = errno;
  const int end = watched_end.load(std::memory_order_acquire);
  if (end >= 0) {
    const auto byte = static_cast<unsigned char>(number);
    (void)!::write(end, &byte, 1);
  }
  errno = saved;
}

void catch_quit_signals() {
  struct sigaction action {};
  action.sa_handler = &on_quit_signal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const QuitSignal& signal : kQuitSignals) sigaddset(&action.sa_mask, signal.number);
  for (const QuitSignal& signal : kQuitSignals) ::sigaction(signal.number, &action, nullptr);
}

// Takes every byte the pipe holds, calling `seen` with each.
template <class Seen>
void drain(int fd, Seen seen) {
  std::array<unsigned char, 64> bytes{};
  for (;;) {
    const ssize_t count = ::read(fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    for (ssize_t i = 0; i < count; ++i) seen(bytes[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

// What one watch has seen. A storm of signals (a script that sends them in a loop) quits once
// and is logged once, with the count of the others when the watch ends, not with a line each.
struct QuitSignals::Seen {
  GApplication* application = nullptr;
  std::uint64_t received = 0;
};

namespace {

gboolean on_signals_written(gint fd, GIOCondition, gpointer data) noexcept {
  qor::ffi_guard([fd, data] {
    auto* seen = static_cast<QuitSignals::Seen*>(data);
    drain(fd, [seen](unsigned char number) {
      for (const QuitSignal& signal : kQuitSignals) {
        if (signal.number != number) continue;
        if (seen->received++ == 0) {
          qor::log(qor::Level::Info, kQuitSignalsTarget, "{} received; quitting", signal.name);
        }
        (void)cancel_row_drag();  // a row drag held meanwhile drops nothing
        g_application_quit(seen->application);
      }
    });
  });
  return G_SOURCE_CONTINUE;
}

}  // namespace

QuitSignals::QuitSignals(GApplication* application)
    : seen_(std::make_unique<Seen>(Seen{application, 0})) {
  const SignalPipe& pipe = signal_pipe();
  if (pipe.read_end < 0) {
    qor::log(qor::Level::Warn, kQuitSignalsTarget,
             "quit signals keep their default actions: no pipe for them ({})",
             std::strerror(pipe.error));
    return;
  }
  // Signals that came after an earlier watch ended did nothing then, and do nothing now.
  drain(pipe.read_end, [](unsigned char) {});
  source_ = g_unix_fd_add_full(G_PRIORITY_HIGH, pipe.read_end, G_IO_IN, &on_signals_written,
                               seen_.get(), nullptr);
  watched_end.store(pipe.write_end, std::memory_order_release);
  catch_quit_signals();
}

QuitSignals::~QuitSignals() {
  watched_end.store(-1, std::memory_order_release);
  if (source_ != 0) g_source_remove(source_);
  if (seen_->received > 1) {
    qor::log(qor::Level::Info, kQuitSignalsTarget, "{} more quit signals received while quitting",
             seen_->received - 1);
  }
}

}  // namespace qor_toolkit_gtk
