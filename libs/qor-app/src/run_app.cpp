// The run sequence: process-wide preparation, the launch step and the composition root.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "link_tables.hpp"
#include "nav_state_saves.hpp"
#include "qor/app_dirs.hpp"
#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/logger.hpp"
#include "qor/memory_profile.hpp"
#include "qor/panic.hpp"
#include "qor/thread_slot.hpp"
#include "qor_app/run.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/appearance.hpp"
#include "qor_core/autodrive.hpp"
#include "qor_core/layout_settings.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/panic_recovery.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/window_env.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_script/startup.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/embedded_images.hpp"
#include "save_notice.hpp"
#include "window_content.hpp"

namespace qor_app {
namespace {

qor_core::BackendLauncher& launcher() {
  qor_core::BackendLauncher* installed = qor_core::backend_launcher();
  if (installed == nullptr) qor::panic("qor_app: no backend launcher installed");
  return *installed;
}

// Set when the program's end left saves to a writer that did not answer (a disk that hung):
// the writer holds the store, so whatever ends the process after the exit line must not wait
// for it.
std::atomic<bool>& saves_left_behind() {
  static std::atomic<bool> left{false};
  return left;
}

// How long the program's end waits for its saves with the windows up. Saves on a disk that
// answers are written well within it; past it, the windows would stay on screen, frozen (the
// main loop has ended), for as long as the store does not answer.
constexpr std::chrono::milliseconds kWindowsUpWait{250};
constexpr std::string_view kLifecycleTarget = "qor_app::run";

// Unmaps every window of the program at once, the main loop having ended.
void take_windows_down() {
  GList* windows = gtk_window_list_toplevels();
  for (GList* window = windows; window != nullptr; window = window->next) {
    gtk_widget_set_visible(GTK_WIDGET(window->data), FALSE);
  }
  g_list_free(windows);
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_flush(display);
  qor::log(qor::Level::Debug, kLifecycleTarget,
           "the windows are down while the last saves wait for the preference store");
}

// Writes what is queued, waiting for the store at most kExitSaveWait, and makes the exit a
// failed one when a save was lost: the last one failed, or the store did not answer.
void end_saves() {
  const std::vector<std::string> unsaved =
      flush_saves_within(kExitSaveWait, kWindowsUpWait, [] { take_windows_down(); });
  if (!unsaved.empty()) {
    std::string keys;
    for (const std::string& key : unsaved) {
      keys += fmt::format("{}`{}`", keys.empty() ? "" : ", ", key);
    }
    qor_core::report_exit_failure(fmt::format(
        "the preference store did not answer within {} s: {} not saved", kExitSaveWait.count(),
        keys));
    saves_left_behind().store(true);
    return;
  }
  if (std::optional<std::string> failure = last_save_failure()) {
    qor_core::report_exit_failure("the last save failed: " + *failure);
  }
}

void launch_backend(qor_core::AppDescription description, ContentFn content) {
  qor_core::set_platform_name("linux-gtk");
  qor_core::set_toolkit_name("gtk");
  if (!description.name && !description.title.empty()) description.name = description.title;
  qor_core::apply_window_env(description);
  qor_core::register_main_description(description);
  qor_core::install_panic_recovery();
  launcher().install_posters();
  qor_core::install_reactive_hooks();
  const bool native = qor_core::toolkit_name() != "mock";
  if (native) qor_core::register_exit_hook();
  qor::start_memory_profile(description.name.value_or(std::string()), description.version);
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::WillLaunch);
  watch_failing_saves();
  watch_store_lines_aside();
  // Saves still being written reach the disk before the program reports its exit (unless the
  // store does not answer), and a lost one makes the exit a failed one. A quit signal that comes
  // meanwhile (a session that ends sends more than one) does not cut the writes short, nor one
  // that comes after, while the program tears down (the toolkit's signals then do nothing).
  launcher().run_application(description, window_content_builder(std::move(content)), [] {
    // A quit signal is dispatched before the idle drain: a change made just before it has not
    // queued its save yet.
    qor_reactive::drain_effects();
    end_saves();
  });
  qor_core::dispatch_lifecycle(qor_core::LifecyclePhase::DidExit);
}

}  // namespace

void install_composition(ElementIdDecls application_ids) {
  install_link_tables(application_ids);
  qor_toolkit_gtk::install_backend_launcher();
  qor_core::install_run_hooks({&qor_script::start_script_from_env,
                               &install_saved_nav_state_store,
                               &qor_core::run_autodrive});
}

void set_start_layout_direction(std::string_view chosen_locale) {
  const std::optional<std::string> requested = qor::env_text("QOR_LOCALE");
  const bool asked = requested && !requested->empty();
  qor_core::set_layout_direction(
      qor_localization::is_rtl_language(asked ? std::string_view(*requested) : chosen_locale));
}

void run_app(qor_core::AppDescription description, ContentFn content) {
  // First of all: what the steps below log (an automation token refused) reaches standard error.
  qor::init_logging();
  std::signal(SIGPIPE, SIG_IGN);
  // Before anything names a file or the GTK application after the id.
  if (description.app_id) qor::set_built_in_app_id(*description.app_id);
  // The store is read on a thread of its own: one that stopped answering (a network home that
  // hung) keeps the main thread waiting for it no longer than its bound, and the window comes up.
  qor_part_preferences::prefs_read_ahead();
  qor_part_preferences::prefs_read_without_waiting();
  const qor_core::RunHooks hooks = qor_core::run_hooks();
  if (hooks.start_script_from_env != nullptr) hooks.start_script_from_env();
  const std::vector<std::string> locales = launcher().system_locales();
  qor_localization::add_system_locales(locales);
  if (!qor_core::has_nav_state_store() && hooks.install_nav_state_store != nullptr) {
    hooks.install_nav_state_store();
  }
  if (description.source_language) {
    std::vector<qor_localization::CatalogPair> pairs;
    pairs.reserve(description.catalogs.size());
    for (const auto& [tag, ftl] : description.catalogs) pairs.push_back({tag, ftl});
    const std::string locale =
        qor_localization::start_localization(*description.source_language, pairs);
    set_start_layout_direction(locale);
  }
  if (description.title_fn) description.title = (*description.title_fn)();
  // Before the first window: its icon is one of them.
  qor_toolkit_gtk::register_embedded_images(description.images);
  launch_backend(std::move(description), std::move(content));
}

int run(qor_core::AppDescription description, ElementIdDecls element_ids, ContentFn content, int,
        char**) {
  install_composition(element_ids);
  run_app(std::move(description), std::move(content));
  // The exit line is written; a writer stuck in the kernel holds the store's lock, which the
  // exit handlers (a last flush) would wait for. The log is written unbuffered.
  if (saves_left_behind().load()) std::_Exit(kExitFailed);
  // GObjects held by per-thread records go while GTK is still alive.
  qor::teardown_thread_state();
  return qor_core::exit_failure() ? kExitFailed : 0;
}

}  // namespace qor_app
