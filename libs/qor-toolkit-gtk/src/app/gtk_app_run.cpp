// The AdwApplication run and the launcher that hands it to the run sequence.
#include <adwaita.h>

#include <memory>
#include <utility>

#include "app/quit_signals.hpp"
#include "fonts/app_fonts.hpp"
#include "input/signal_events.hpp"
#include "lists/list_row_drag.hpp"
#include "menus/menu_model.hpp"
#include "qor/env.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/documents.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/posters.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kAppRunTarget = "qor_toolkit_gtk";

class GtkLauncher final : public qor_core::BackendLauncher {
 public:
  void install_posters() override { qor_core::install_glib_posters(); }
  std::vector<std::string> system_locales() override {
    return qor_localization::system_locale_list();
  }
  void run_application(const qor_core::AppDescription& description,
                       qor_core::WindowContentBuilder build, qor_core::AppEnding ending) override {
    run_gtk_application(description, std::move(build), qor_contract::build_renderer_registry(),
                        std::move(ending));
  }
};

}  // namespace

std::unique_ptr<GtkBackend> make_main_backend(qor_contract::RendererRegistry renderers,
                                              GtkWidget* content) {
  auto backend = std::make_unique<GtkBackend>(std::move(renderers));
  backend->set_main_content(content);
  backend->set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
      [](std::uint64_t node, qor_core::TreeEvent event) {
        qor_core::on_native_event(node, std::move(event));
      }));
  return backend;
}

std::string application_id_from(std::optional<std::string_view> value) {
  std::string built_in = qor::built_in_app_id();
  if (!value) return built_in;
  std::string id(*value);
  if (g_application_id_is_valid(id.c_str())) return id;
  qor::log(qor::Level::Warn, kAppRunTarget,
           "gtk: QOR_APP_ID {} is not a valid application id; using {}", qor::debug_str(id),
           built_in);
  return built_in;
}

std::vector<std::string> gtk_argument_list(std::span<const std::string> documents) {
  std::vector<std::string> args{"qor"};
  if (!documents.empty()) {
    args.emplace_back("--");
    args.insert(args.end(), documents.begin(), documents.end());
  }
  return args;
}

qor_core::GRef<GSimpleAction> add_quit_action(GtkApplication* application) {
  auto quit = qor_core::GRef<GSimpleAction>::adopt(g_simple_action_new("quit", nullptr));
  qor_core::connect(
      quit.get(), "activate",
      [held = qor_core::GRef<GtkApplication>::retain(application)](GSimpleAction*, GVariant*) {
        // A row drag held meanwhile ends without its drop, before the program saves and ends.
        (void)cancel_row_drag();
        g_application_quit(G_APPLICATION(held.get()));
      });
  g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit.get()));
  const char* quit_accels[] = {"<Primary>q", nullptr};
  gtk_application_set_accels_for_action(application, "app.quit", quit_accels);
  return quit;
}

void name_the_process(const qor_core::AppDescription& description, std::string_view id) {
  // Unset, GLib takes the first argument ("qor"), which the window manager and the
  // accessibility bus then show as the program's class and name.
  g_set_prgname(std::string(id).c_str());
  const std::string& name = description.name ? *description.name : description.title;
  // GLib warns when the name is set a second time in one process.
  static bool named = false;
  if (!named && !name.empty()) {
    g_set_application_name(name.c_str());
    named = true;
  }
}

void install_edit_command_handler() {
  qor_core::set_standard_command_handler(qor::share_fn<void(std::uint8_t)>(
      [](std::uint8_t command) { activate_edit_on_focus(command); }));
}

void run_gtk_application(const qor_core::AppDescription& description,
                         qor_core::WindowContentBuilder build,
                         qor_contract::RendererRegistry renderers, qor_core::AppEnding ending) {
  register_bundled_fonts();
  const std::string id = application_id_from(qor::env_text("QOR_APP_ID"));
  name_the_process(description, id);
  const auto application = qor_core::GRef<GApplication>::adopt(
      G_APPLICATION(g_object_new(ADW_TYPE_APPLICATION, "application-id", id.c_str(), "flags",
                                 G_APPLICATION_HANDLES_OPEN, nullptr)));
  GApplication* app = application.get();

  qor_core::connect(app, "open", [](GApplication* self, gpointer files, gint count, gchar*) {
    on_open_request(
        std::span<GFile* const>(static_cast<GFile* const*>(files), static_cast<std::size_t>(count)),
        self);
  });
  qor_core::connect(app, "startup", [](GApplication*) { theme_startup(); });

  const qor_core::GRef<GSimpleAction> quit = add_quit_action(GTK_APPLICATION(app));
  install_edit_command_handler();

  connect_application_events(app);

  auto activation = std::make_shared<qor::BorrowCell<Activation>>();
  {
    auto state = activation->borrow_mut();
    state->build = std::move(build);
    state->description = description;
    state->make_backend = [renderers = std::move(renderers)](GtkWidget* content) mutable {
      return make_main_backend(std::move(renderers), content);
    };
  }
  qor_core::connect(app, "activate", [activation](GApplication* self) {
    assemble_shell_window(*activation, GTK_APPLICATION(self));
  });

  const std::vector<std::string> args = gtk_argument_list(qor_core::collect_document_args());
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  int status = 0;
  {
    const QuitSignals quit_signals(app);
    status = g_application_run(app, static_cast<int>(args.size()), argv.data());
    // The watch stays while the program ends: a second quit signal is caught (and, the main
    // loop having ended, left undispatched) instead of killing the process in the middle of it;
    // from its end on, quit signals do nothing.
    if (ending) ending();
  }
  // The action's handler holds the application: taking the action out breaks that cycle.
  g_action_map_remove_action(G_ACTION_MAP(app), "quit");
  if (status < 0 || status > 255)
    qor::panic("gtk: application exit status {} out of range", status);
}

bool install_backend_launcher() {
  return qor_core::install_backend_launcher(std::make_unique<GtkLauncher>());
}

}  // namespace qor_toolkit_gtk
