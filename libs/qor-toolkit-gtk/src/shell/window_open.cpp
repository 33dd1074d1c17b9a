// Further windows of the tree: opening one for a window root, finding and releasing it.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "../backend/backend_state.hpp"
#include "../backend/dialog_records.hpp"
#include "../input/deferred_tasks.hpp"
#include "../input/window_signals.hpp"
#include "menus/menu_model.hpp"
#include "qor/log.hpp"
#include "qor/panic.hpp"
#include "qor/text_forms.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/node_id.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kWindowOpenTarget = "qor_toolkit_gtk::shell";

// The windows opened so far that still exist, oldest first, each with its own reference.
std::vector<qor_core::GRef<GtkWindow>> live_opened_windows() {
  std::vector<qor_core::GRef<GtkWindow>> windows;
  auto opened = shell_state().opened.borrow();
  for (const OpenedWindow& entry : *opened) {
    if (qor_core::GRef<GtkWindow> window = entry.window.lock())
      windows.push_back(std::move(window));
  }
  return windows;
}

qor_core::GRef<GtkWindow> main_window_of(GtkWidget* main_content) {
  if (main_content == nullptr) return {};
  GtkRoot* root = gtk_widget_get_root(main_content);
  if (root == nullptr || !GTK_IS_WINDOW(root)) return {};
  return qor_core::GRef<GtkWindow>::retain(GTK_WINDOW(root));
}

// The window a dialog goes over, in order of preference; null when there is none.
qor_core::GRef<GtkWindow> dialog_parent(GtkWidget* main_content) {
  const std::vector<qor_core::GRef<GtkWindow>> opened = live_opened_windows();
  for (const qor_core::GRef<GtkWindow>& window : opened) {
    if (gtk_window_is_active(window.get())) return window;
  }
  const qor_core::GRef<GtkWindow> main = main_window_of(main_content);
  if (main && gtk_window_is_active(main.get())) return main;
  if (qor_core::GRef<GtkWindow> recent = backend_state().active_window.borrow()->lock()) {
    if (gtk_widget_get_visible(GTK_WIDGET(recent.get()))) return recent;
  }
  for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
    if (gtk_widget_get_visible(GTK_WIDGET(it->get()))) return *it;
  }
  return main;
}

gboolean destroy_window(gpointer data) noexcept {
  qor::ffi_guard([data] {
    auto* window = static_cast<qor_core::GRef<GtkWindow>*>(data);
    gtk_window_destroy(window->get());
  });
  return G_SOURCE_REMOVE;
}

void drop_window_ref(gpointer data) noexcept {
  delete static_cast<qor_core::GRef<GtkWindow>*>(data);
}

}  // namespace

GtkWidget* build_window_shell(std::uint64_t node, const qor_core::AppDescription& description,
                              std::uint8_t presentation, GtkWidget* main_content) {
  GApplication* application = g_application_get_default();
  if (application == nullptr || !GTK_IS_APPLICATION(application)) return nullptr;
  qor_core::GRef<GtkWindow> parent;
  if (presentation != 0) parent = dialog_parent(main_content);
  if (parent) {
    // A dialog over its parent: the record now, its frame with its first child.
    GtkWidget* content = register_dialog(node, description.title, GTK_WIDGET(parent.get()),
                                         description.width, description.height);
    if (presentation == 2) build_dialog_chrome(dialog_record_of(content));
    return content;
  }

  const ApplicationWindow built =
      create_application_window(GTK_APPLICATION(application), description, true, node);
  GtkWindow* window = GTK_WINDOW(built.window);
  if (const auto record = tracked_window(window); record && record->title_bar_inset) {
    qor::log(qor::Level::Debug, kWindowOpenTarget, "gtk: overlay title bar inset {}",
             qor::display_f64(*record->title_bar_inset));
    qor_core::set_window_insets(qor_core::NodeId::from_bits(node),
                                {*record->title_bar_inset, 0, 0, 0});
  }
  if (presentation != 0) {
    gtk_window_set_resizable(window, FALSE);
    if (parent) {
      gtk_window_set_transient_for(window, parent.get());
      gtk_window_set_destroy_with_parent(window, TRUE);
    }
  }
  connect_window_signals(window, node, GTK_APPLICATION(application));
  if (GActionGroup* actions = installed_menu_actions()) {
    gtk_widget_insert_action_group(built.window, std::string(kMenuActionPrefix).c_str(), actions);
  }
  if (!description.start_hidden) gtk_window_present(window);
  {
    auto opened = shell_state().opened.borrow_mut();
    std::erase_if(*opened, [](const OpenedWindow& entry) { return !entry.window.lock(); });
    opened->push_back(OpenedWindow{qor_core::GWeak<GtkWindow>(window),
                                   qor_core::GWeak<GtkWidget>(built.content), node});
  }
  return built.content;
}

GtkWindow* opened_window_of(GtkWidget* content) {
  if (content == nullptr) return nullptr;
  auto opened = shell_state().opened.borrow();
  for (const OpenedWindow& entry : *opened) {
    if (entry.content.lock().get() != content) continue;
    return entry.window.lock().get();  // the list's window stays alive
  }
  return nullptr;
}

bool release_opened_window(GtkWidget* content) {
  qor_core::GRef<GtkWindow> window;
  {
    auto opened = shell_state().opened.borrow_mut();
    auto found = std::find_if(opened->begin(), opened->end(), [&](const OpenedWindow& entry) {
      return entry.content.lock().get() == content;
    });
    if (found == opened->end()) return false;
    window = found->window.lock();
    opened->erase(found);
  }
  if (!window) return true;
  gtk_widget_set_visible(GTK_WIDGET(window.get()), FALSE);
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, destroy_window,
                  new qor_core::GRef<GtkWindow>(std::move(window)), drop_window_ref);
  return true;
}

}  // namespace qor_toolkit_gtk
