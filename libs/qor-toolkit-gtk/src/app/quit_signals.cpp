// The signals that end a session, turned into the application's quit.
#include "app/quit_signals.hpp"

#include <glib-unix.h>

#include <csignal>
#include <string_view>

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

struct Watch {
  GApplication* application;
  std::string_view name;
};

gboolean on_quit_signal(gpointer data) noexcept {
  qor::ffi_guard([data] {
    const auto* watch = static_cast<const Watch*>(data);
    qor::log(qor::Level::Info, kQuitSignalsTarget, "{} received; quitting", watch->name);
    g_application_quit(watch->application);
  });
  return G_SOURCE_CONTINUE;
}

void free_watch(gpointer data) noexcept { delete static_cast<Watch*>(data); }

}  // namespace

QuitSignals::QuitSignals(GApplication* application) {
  for (std::size_t i = 0; i < kQuitSignals.size(); ++i) {
    sources_[i] = g_unix_signal_add_full(G_PRIORITY_HIGH, kQuitSignals[i].number, &on_quit_signal,
                                         new Watch{application, kQuitSignals[i].name}, &free_watch);
  }
}

QuitSignals::~QuitSignals() {
  // Removing the last watch of a signal gives it back its default action.
  for (guint source : sources_) {
    if (source != 0) g_source_remove(source);
  }
}

}  // namespace qor_toolkit_gtk
