// A small program on qor_app::run for the start-up tests: a column of labels in the main window.
// It reports what the tests check on standard output, one line each, and quits through the
// application's "quit" action (the action Ctrl+Q triggers) after QOR_TEST_QUIT_MS milliseconds.
// QOR_TEST_MAXIMIZE=1 asks for the maximized state once the window is up; QOR_TEST_FRAME_KEY
// remembers the main window's frame under that key. QOR_TEST_SIGNAL_AT_END (SIGTERM, SIGINT or
// SIGHUP) raises that signal at the end of the run, as the toolkit takes the "quit" action out,
// after the program's ending and the quit signals' watches. QOR_TEST_STUCK_SAVE=1 queues a save
// of "test.stuck" whose write never ends, inside the store's locks, as on a disk that hung, and
// says "windows down" once its window, seen on screen, is no longer viewable while it waits. With
// QOR_TEST_HUNG_STORE=1 every open of the store's files never returns, as on a network home that
// stopped answering; the content reads "test.key" from the store and says what it found.
// QOR_TEST_TERM_MS raises SIGTERM that many milliseconds after the launch.

#include <adwaita.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "qor/env.hpp"
#include "qor/parse.hpp"
#include "qor/text_forms.hpp"
#include "qor_app/run.hpp"
#include "file/store_fs_impl.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_core/container_layouts.hpp"
#include "qor_core/documents.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/url_queue.hpp"
#include "qor_reactive/posting.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

// Last: its macros (None, Bool) would rename what the headers above declare.
#include <X11/Xlib.h>

namespace {

void say(const std::string& line) {
  const std::string text = line + "\n";
  (void)!write(STDOUT_FILENO, text.data(), text.size());
}

void report_window() {
  GApplication* app = g_application_get_default();
  GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(app));
  if (window == nullptr) {
    GList* windows = gtk_application_get_windows(GTK_APPLICATION(app));
    window = windows != nullptr ? GTK_WINDOW(windows->data) : nullptr;
  }
  if (window == nullptr) {
    say("no window");
    return;
  }
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  say("size " + std::to_string(width) + " " + std::to_string(height));
  say("windows " +
      std::to_string(g_list_length(gtk_application_get_windows(GTK_APPLICATION(app)))));
  say("scheme " +
      std::to_string(adw_style_manager_get_color_scheme(adw_style_manager_get_default())));
  gboolean animations = TRUE;
  g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &animations, nullptr);
  say(std::string("animations ") + (animations ? "on" : "off"));
}

// Asked before the window is shown, so that a display without a window manager applies it too.
void maximize_if_asked() {
  if (qor::env_text("QOR_TEST_MAXIMIZE") != "1") return;
  GList* windows = gtk_application_get_windows(GTK_APPLICATION(g_application_get_default()));
  if (windows != nullptr) qor_toolkit_gtk::request_window_state(GTK_WINDOW(windows->data), 2);
}

// Whether a top-level window named as this program's is viewable, on a connection of its own
// (called off the main thread).
bool window_viewable(Display* display) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
    return false;
  }
  bool viewable = false;
  for (unsigned i = 0; i < count && !viewable; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
      viewable = std::string(name) == "First Window" &&
                 XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                 attributes.map_state == IsViewable;
      XFree(name);
    }
  }
  if (children != nullptr) XFree(children);
  return viewable;
}

void queue_stuck_save_if_asked() {
  if (qor::env_text("QOR_TEST_STUCK_SAVE") != "1") return;
  qor_app::SaveFit stuck;
  stuck.fit = qor::share_fn<qor::Expected<qor_app::FittedText>(const std::string&,
                                                               std::optional<std::string_view>)>(
      [](const std::string&, std::optional<std::string_view>) -> qor::Expected<qor_app::FittedText> {
        Display* display = XOpenDisplay(nullptr);
        bool seen_up = false;
        bool said = false;
        for (;;) {
          if (display != nullptr && !said) {
            const bool up = window_viewable(display);
            seen_up |= up;
            if (seen_up && !up) {
              say("windows down");
              said = true;
            }
          }
          ::usleep(50 * 1000);
        }
      });
  qor_app::queue_save(
      "test.stuck", qor_app::SaveText([] { return qor::Expected<std::string>(std::string("1")); }),
      stuck);
}

void raise_signal_at_end_if_asked() {
  const std::optional<std::string> name = qor::env_text("QOR_TEST_SIGNAL_AT_END");
  if (!name) return;
  static int number = 0;
  number = *name == "SIGINT" ? SIGINT : *name == "SIGHUP" ? SIGHUP : SIGTERM;
  g_signal_connect(g_application_get_default(), "action-removed::quit",
                   G_CALLBACK(+[](GActionGroup*, gchar*, gpointer) { std::raise(number); }),
                   nullptr);
}

// Every open of the store's files waits for ever, as on a network home that stopped answering.
void hang_store_if_asked() {
  if (qor::env_text("QOR_TEST_HUNG_STORE") != "1") return;
  static qor_part_preferences::detail::StoreFs hung = qor_part_preferences::detail::system_store_fs();
  hung.open = [](const char*, int, mode_t) -> int {
    for (;;) ::pause();
  };
  qor_part_preferences::detail::swap_store_fs_for_tests(&hung);
  // A program that cannot end is ended, so the test sees it fail rather than wait for ever.
  ::alarm(30);
}

void build(qor_core::NodeId root) {
  if (qor::env_text("QOR_TEST_HUNG_STORE") == "1") {
    say("test.key " + qor_part_preferences::prefs_get("test.key").value_or("none"));
  }
  const qor_core::NodeId column = qor_core::add_layout_node(
      root, std::make_shared<qor_core::StackLayout>(4.0, qor_core::StackAlignment::kStart, false),
      {}, 0);
  // Automation tests wait for it.
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeElementIds(tree).set_element_id(column, "first_column");
  });
  for (int i = 1; i <= 20; ++i) {
    const qor_core::LabelProps props{"Row " + std::to_string(i)};
    qor_core::add_native_node(column, "qor.label", props, {});
  }
}

}  // namespace

// fontconfig keeps its configuration for the life of the process; under LeakSanitizer that is
// not this program's leak (the test programs carry the same suppression).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
  hang_store_if_asked();
  using qor_core::LifecyclePhase;
  for (auto phase :
       {LifecyclePhase::WillLaunch, LifecyclePhase::DidLaunch, LifecyclePhase::DidBecomeActive,
        LifecyclePhase::WillResignActive, LifecyclePhase::WillTerminate, LifecyclePhase::DidExit}) {
    qor_core::on_lifecycle(
        phase, qor::share_fn<void()>([phase] {
          say(std::string("phase ") + std::string(qor_core::lifecycle_phase_name(phase)));
        }));
  }
  qor_core::on_lifecycle(LifecyclePhase::DidLaunch, qor::share_fn<void()>([] {
                           maximize_if_asked();
                           raise_signal_at_end_if_asked();
                           queue_stuck_save_if_asked();
                           if (const auto term = qor::parse_int<std::uint32_t>(
                                   qor::env_text("QOR_TEST_TERM_MS").value_or(""))) {
                             qor_reactive::post_main_task_after(*term, [] { std::raise(SIGTERM); });
                           }
                           qor_reactive::post_main_task([] { say("task after launch"); });
                           qor_reactive::post_main_task_after(300, [] { report_window(); });
                           const auto quit_ms = qor::parse_int<std::uint32_t>(
                               qor::env_text("QOR_TEST_QUIT_MS").value_or("2500"));
                           qor_reactive::post_main_task_after(quit_ms.value_or(2500), [] {
                             g_action_group_activate_action(
                                 G_ACTION_GROUP(g_application_get_default()), "quit", nullptr);
                           });
                         }));
  qor_core::set_document_handler(qor::share_fn<void(std::vector<std::string>)>(
      [](std::vector<std::string> documents) { say("documents " + qor::debug_list(documents)); }));
  qor_core::add_url_handler(qor::share_fn<bool(std::string_view)>([](std::string_view url) {
    say("url " + std::string(url));
    return true;
  }));
  qor_core::AppDescription description = qor_core::AppDescription{}.with_version("0.5.0");
  description.title = "First Window";
  description.width = 960;
  description.height = 640;
  description.min_size = std::pair{320.0, 400.0};
  if (auto key = qor::env_text("QOR_TEST_FRAME_KEY")) description.frame_key = std::move(*key);
  return qor_app::run(
      std::move(description), {}, [](qor_core::NodeId root) { build(root); }, argc, argv);
}
