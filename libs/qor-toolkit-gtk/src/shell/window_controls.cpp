// Filtering the decoration layout and the window changes that refresh it.
#include "shell/window_controls.hpp"

#include <vector>

#include "qor/text.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qor_toolkit_gtk {
namespace {

std::vector<std::string_view> split_keeping_empty(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool allowed_name(std::string_view name, AllowedButtons allowed) {
  if (name == "close") return allowed.closable;
  if (name == "minimize") return allowed.minimizable;
  if (name == "maximize") return allowed.maximizable;
  return true;
}

std::string join(const std::vector<std::string_view>& pieces, char separator) {
  std::string joined;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += separator;
    joined += pieces[i];
  }
  return joined;
}

// Updates the tracked record of the window; false when there is none.
template <class F>
bool update_record(GtkWindow* window, F&& change) {
  auto windows = shell_state().windows.borrow_mut();
  for (ShellWindow& entry : *windows) {
    if (entry.window.lock().get() == window) {
      change(entry);
      return true;
    }
  }
  return false;
}

void set_size(GtkWindow* window, const std::optional<std::pair<double, double>>& size,
              bool request) {
  const double top = title_bar_height(window).value_or(0.0);
  if (!size) {
    if (request) gtk_widget_set_size_request(GTK_WIDGET(window), -1, -1);
    return;
  }
  const int width = clamp_to_int32(size->first);
  const int height = clamp_to_int32(size->second + top);
  if (request) {
    gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  } else {
    gtk_window_set_default_size(window, width, height);
  }
}

}  // namespace

std::string filter_layout_side(std::string_view side, AllowedButtons allowed) {
  std::vector<std::string_view> kept;
  for (std::string_view name : split_keeping_empty(side, ',')) {
    if (allowed_name(name, allowed)) kept.push_back(name);
  }
  return join(kept, ',');
}

std::string parse_decoration_layout(std::string_view layout, AllowedButtons allowed) {
  std::vector<std::string> sides;
  for (std::string_view side : split_keeping_empty(layout, ':')) {
    sides.push_back(filter_layout_side(side, allowed));
  }
  return join(std::vector<std::string_view>(sides.begin(), sides.end()), ':');
}

bool window_controls_layout(GtkWindow* window, std::string_view layout) {
  const auto record = tracked_window(window);
  if (!record) return false;
  const AllowedButtons allowed{gtk_window_get_deletable(window) != FALSE, record->minimizable,
                               record->maximizable};
  const std::string filtered = parse_decoration_layout(layout, allowed);
  adw_header_bar_set_decoration_layout(ADW_HEADER_BAR(record->header_bar.get()), filtered.c_str());
  for (const qor_core::GRef<GtkWidget>& controls : record->window_controls) {
    gtk_window_controls_set_decoration_layout(GTK_WINDOW_CONTROLS(controls.get()),
                                              filtered.c_str());
  }
  return true;
}

void decoration_layout_setting(GtkWindow* window) {
  std::string layout(kDefaultDecorationLayout);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    gchar* raw = nullptr;
    g_object_get(settings, "gtk-decoration-layout", &raw, nullptr);
    const qor_core::GOwned<gchar> value(raw);
    if (value != nullptr) layout = value.get();
  }
  window_controls_layout(window, layout);
}

void setup_window(GtkWindow* window, const WindowChange& change) {
  switch (change.kind) {
    case 2:
      set_size(window, change.size, false);
      break;
    case 3:
      set_size(window, change.size, true);
      break;
    case 7:
      gtk_window_set_resizable(window, change.flag);
      break;
    case 8:
      if (update_record(window, [&](ShellWindow& entry) { entry.minimizable = change.flag; })) {
        decoration_layout_setting(window);
      }
      break;
    case 9:
      if (update_record(window, [&](ShellWindow& entry) { entry.maximizable = change.flag; })) {
        decoration_layout_setting(window);
      }
      break;
    case 10:
      gtk_window_set_deletable(window, change.flag);
      decoration_layout_setting(window);
      break;
    case 11:
      if (change.flag) {
        gtk_window_present(window);
      } else {
        gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
      }
      break;
    default:
      break;
  }
}

}  // namespace qor_toolkit_gtk
