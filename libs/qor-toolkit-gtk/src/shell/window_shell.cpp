// The window shell: chrome, tracking and the main window's assembly.
#include "qor_toolkit_gtk/window_shell.hpp"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "../backend/backend_state.hpp"
#include "../input/deferred_tasks.hpp"
#include "../input/window_signals.hpp"
#include "compat/toolbar_view.hpp"
#include "corrections/decoration_names.hpp"
#include "corrections/menu_names.hpp"
#include "corrections/removed_focus.hpp"
#include "corrections/style_refresh.hpp"
#include "corrections/window_narrowing.hpp"
#include "frames/frame_coordinator.hpp"
#include "images/icons.hpp"
#include "input/signal_events.hpp"
#include "layout/qor_cell.hpp"
#include "layout/window_sizing.hpp"
#include "menus/menu_model.hpp"
#include "menus/menu_shortcuts.hpp"
#include "qor/log.hpp"
#include "qor/num.hpp"
#include "qor/text_forms.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/documents.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/node_id.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "shell/capture_scale.hpp"
#include "shell/shell_records.hpp"
#include "shell/window_frame.hpp"
#include "shell/window_title.hpp"
#include "text/text_measure.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr std::string_view kShellTarget = "qor_toolkit_gtk::shell";
constexpr std::string_view kToolkitTarget = "qor_toolkit_gtk";
// The bar height assumed when the header bar measures below one pixel.
constexpr int kFallbackBarHeight = 47;

thread_local constinit qor::ThreadSlot<ShellThreadState> t_shell_state{"shell thread state"};

void install_transparent_css_once() {
  ShellThreadState& state = shell_state();
  if (state.transparent_css_installed) return;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  state.transparent_css_installed = true;
  add_display_css(kTransparentWindowCss);
}

GtkWidget* overlay_controls_box(int height, GtkPackType side) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(box, -1, height);
  gtk_widget_set_valign(box, GTK_ALIGN_START);
  gtk_widget_set_halign(box, side == GTK_PACK_START ? GTK_ALIGN_START : GTK_ALIGN_END);
  GtkWidget* controls = gtk_window_controls_new(side);
  gtk_widget_set_valign(controls, GTK_ALIGN_CENTER);
  gtk_widget_set_margin_start(controls, 6);
  gtk_widget_set_margin_end(controls, 6);
  gtk_box_append(GTK_BOX(box), controls);
  return box;
}

// Once the content has a size, a window asked for another content size grows or shrinks by
// the difference: the chrome around the content (header bar, the border of a window drawn
// without a compositor) is known only now. Done once GTK's layout is over, outside the
// allocation, in the layout GDK runs again for it.
void correct_content_size(GtkWidget* cell, int width, int height) {
  GtkRoot* root = gtk_widget_get_root(cell);
  if (root == nullptr || !GTK_IS_WINDOW(root)) return;
  auto found = shell_records().windows.lookup(GTK_WIDGET(root));
  if (!found || !(*found)->wanted_content) return;
  const auto [wanted_width, wanted_height] = *std::exchange((*found)->wanted_content, std::nullopt);
  const int grow_width = clamp_to_int32(wanted_width) - width;
  const int grow_height = clamp_to_int32(wanted_height) - height;
  if (grow_width == 0 && grow_height == 0) return;
  post_frame_step(
      cell, FrameStep::WindowContentSize,
      [window = qor_core::GWeak<GtkWindow>(GTK_WINDOW(root)), grow_width, grow_height] {
        const qor_core::GRef<GtkWindow> alive = window.lock();
        if (!alive) return;
        int default_width = 0;
        int default_height = 0;
        gtk_window_get_default_size(alive.get(), &default_width, &default_height);
        gtk_window_set_default_size(alive.get(), default_width + grow_width,
                                    default_height + grow_height);
      },
      FrameCatchUp::NextFrame);
}

// The bars above the window's content were allocated before the content reports its size, and
// what the report changes in them (the toolbar items of the width the window now has) would be
// drawn where they were: they are laid out again once this layout is done, before the frame is
// drawn.
void lay_out_bars_after_layout(GtkWidget* cell) {
  GtkWidget* view = gtk_widget_get_parent(cell);
  if (view == nullptr || !is_toolbar_view(view) || gtk_widget_get_frame_clock(cell) == nullptr) {
    return;
  }
  // The layout phase runs again while it is asked for: the step runs in this frame.
  post_frame_step(
      cell, FrameStep::ToolbarBarsLayout,
      [bars = qor_core::GWeak<GObject>(G_OBJECT(toolbar_view_top_bars(view)))] {
        if (const qor_core::GRef<GObject> held = bars.lock()) {
          gtk_widget_queue_resize(GTK_WIDGET(held.get()));
        }
      },
      FrameCatchUp::NextFrame);
}

// The content size report of a window's cell: each new size goes to the node as kind 26; the
// main window's widgets sized from it follow.
void watch_content_size(GtkWidget* cell, bool has_node, std::uint64_t node) {
  auto last = std::make_shared<std::pair<int, int>>(-1, -1);
  const std::uint64_t target = has_node ? node : qor_core::kWindowRootBits;
  set_cell_allocate_hook(
      cell, qor::share_fn<void(int, int)>([cell, last, has_node, target](int w, int h) {
        correct_content_size(cell, w, h);
        if (*last == std::pair{w, h}) return;
        *last = {w, h};
        const double width = w;
        const double height = h;
        if (!has_node) window_size_pass(width, height);
        emit_event(target, qor_core::TreeEvent::WindowResized{width, height});
        lay_out_bars_after_layout(cell);
      }));
}

void register_backend_window(GtkWidget* window, GtkWidget* cell, bool has_node,
                             std::uint64_t node) {
  auto record = std::make_shared<BackendWindowRecord>();
  record->cell.set(G_OBJECT(cell));
  record->node = has_node ? node : qor_core::kWindowRootBits;
  shell_records().windows.insert(window, std::move(record));
  follow_narrowing_requests(GTK_WINDOW(window));
  // Maximize, fullscreen and activity, and once realized the surface's own state, which tells
  // about minimizing.
  connect_window_state_reports(GTK_WINDOW(window));
}

}  // namespace

void set_window_content_size(GtkWindow* window, double width, double height) {
  auto found = shell_records().windows.lookup(GTK_WIDGET(window));
  const qor_core::GRef<GObject> cell = found ? (*found)->cell.lock() : qor_core::GRef<GObject>();
  if (cell && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
      gtk_widget_get_width(GTK_WIDGET(cell.get())) > 0) {
    // Shown: the chrome around the content is what the window's size (which GTK keeps as its
    // default size) has beyond its content now.
    int window_width = 0;
    int window_height = 0;
    gtk_window_get_default_size(window, &window_width, &window_height);
    const int chrome_width = window_width - gtk_widget_get_width(GTK_WIDGET(cell.get()));
    const int chrome_height = window_height - gtk_widget_get_height(GTK_WIDGET(cell.get()));
    gtk_window_set_default_size(window, clamp_to_int32(width) + chrome_width,
                                clamp_to_int32(height) + chrome_height);
    return;
  }
  const double top = title_bar_height(window).value_or(0.0);
  gtk_window_set_default_size(window, clamp_to_int32(width), clamp_to_int32(height + top));
  if (found) (*found)->wanted_content = std::pair{width, height};
}

void correct_captured_size(GtkWindow* window, GtkWidget* header_bar,
                           const qor_core::AppDescription& description) {
  const int natural = natural_height(header_bar);
  const int bar = natural < 1 ? kFallbackBarHeight : natural;
  gtk_window_set_default_size(window, clamp_to_int32(description.width),
                              clamp_to_int32(description.height + bar));
  // Once laid out, the bar's real height replaces the measured one.
  post_idle_task([window = qor_core::GWeak<GtkWindow>(window),
                  header = qor_core::GWeak<GtkWidget>(header_bar), bar, width = description.width,
                  height = description.height] {
    const qor_core::GRef<GtkWindow> alive = window.lock();
    const qor_core::GRef<GtkWidget> bar_widget = header.lock();
    if (!alive || !bar_widget) return;
    const int allocated = gtk_widget_get_allocated_height(bar_widget.get());
    if (allocated <= 0 || allocated == bar) return;
    gtk_window_set_default_size(alive.get(), clamp_to_int32(width),
                                clamp_to_int32(height + allocated));
  });
}

ShellThreadState::~ShellThreadState() {
  if (auto held = hold.try_borrow_mut()) {
    if (const qor_core::GRef<GApplication> alive = (*held)->lock()) {
      g_application_release(alive.get());
    }
  }
}

ShellThreadState& shell_state() { return t_shell_state.get(); }

int clamp_to_int32(double value) noexcept { return qor::sat_cast<int>(value); }

int natural_height(GtkWidget* widget) {
  int minimum = 0;
  int natural = 0;
  gtk_widget_measure(widget, GTK_ORIENTATION_VERTICAL, -1, &minimum, &natural, nullptr, nullptr);
  return natural;
}

void track_window(ShellWindow record) {
  if (const qor_core::GRef<GtkWindow> window = record.window.lock()) {
    qor_core::connect(window.get(), "destroy",
                      [](GtkWindow* destroyed) { drop_window_records(destroyed); });
  }
  std::vector<ShellWindow> gone;  // released after the borrow
  auto windows = shell_state().windows.borrow_mut();
  std::erase_if(*windows, [&](ShellWindow& entry) {
    if (entry.window.lock()) return false;
    gone.push_back(std::move(entry));
    return true;
  });
  windows->push_back(std::move(record));
}

void drop_window_records(GtkWindow* window) {
  std::vector<ShellWindow> dropped;  // released after the borrow
  {
    auto windows = shell_state().windows.borrow_mut();
    // A window on its way out may already read as gone through its weak reference.
    std::erase_if(*windows, [&](ShellWindow& entry) {
      const qor_core::GRef<GtkWindow> held = entry.window.lock();
      if (held && held.get() != window) return false;
      dropped.push_back(std::move(entry));
      return true;
    });
  }
}

std::optional<ShellWindow> tracked_window(GtkWindow* window) {
  auto windows = shell_state().windows.borrow();
  for (const ShellWindow& entry : *windows) {
    if (entry.window.lock().get() == window) return entry;
  }
  return std::nullopt;
}

std::optional<double> title_bar_height(GtkWindow* window) {
  const auto record = tracked_window(window);
  if (!record) return std::nullopt;
  if (!record->has_top_bar) return 0.0;
  GtkWidget* bar = record->header_bar.get();
  const int allocated = gtk_widget_get_allocated_height(bar);
  if (allocated >= 1) return static_cast<double>(allocated);
  const int natural = natural_height(bar);
  return natural >= 1 ? static_cast<double>(natural) : 0.0;
}

bool assemble_window_content(GtkWindow* window, GtkWidget* toolbar_view, GtkWidget* header_bar,
                             const qor_core::AppDescription& description) {
  install_solid_frame_css_once();
  ShellWindow record;
  record.window.set(window);
  record.header_bar = qor_core::GRef<GtkWidget>::retain(header_bar);
  if (description.title_bar == qor_core::TitleBarStyle::HeaderBar) {
    shell_records().header_bars.insert(GTK_WIDGET(window), HeaderRecord{record.header_bar, {}, {}});
    toolbar_view_add_top_bar(toolbar_view, header_bar);
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), toolbar_view);
    record.has_top_bar = true;
  } else if (description.title_bar == qor_core::TitleBarStyle::Overlay) {
    const int natural = natural_height(header_bar);
    const int bar_height = natural < 1 ? kFallbackBarHeight : natural;
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), toolbar_view);
    for (GtkPackType side : {GTK_PACK_START, GTK_PACK_END}) {
      GtkWidget* box = overlay_controls_box(bar_height, side);
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay), box);
      record.window_controls.push_back(
          qor_core::GRef<GtkWidget>::retain(gtk_widget_get_first_child(box)));
    }
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), overlay);
    record.title_bar_inset = bar_height;
  } else {
    adw_application_window_set_content(ADW_APPLICATION_WINDOW(window), toolbar_view);
  }
  gtk_window_set_resizable(window, description.resizable);
  if (!description.decorated) gtk_window_set_decorated(window, FALSE);
  if (description.window_style == qor_core::WindowStyle::Transparent) {
    install_transparent_css_once();
    gtk_widget_add_css_class(GTK_WIDGET(window), "qor-transparent");
  }
  if (description.min_size) {
    int top = 0;
    if (record.has_top_bar) {
      top = natural_height(header_bar);
      if (top < 1) top = 0;
    }
    gtk_widget_set_size_request(GTK_WIDGET(window), clamp_to_int32(description.min_size->first),
                                clamp_to_int32(description.min_size->second + top));
  }
  const bool has_top_bar = record.has_top_bar;
  track_window(std::move(record));
  return has_top_bar;
}

ApplicationWindow create_application_window(GtkApplication* application,
                                            const qor_core::AppDescription& description,
                                            bool has_node, std::uint64_t node) {
  GtkWidget* window = adw_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), description.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), clamp_to_int32(description.width),
                              clamp_to_int32(description.height));
  GtkWidget* fixed = new_layout_fixed();
  GtkWidget* cell = new_fill_cell();
  attach_cell_child(cell, fixed);
  GtkWidget* header_bar = adw_header_bar_new();
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_bar), new_window_title(GTK_WINDOW(window)));
  GtkWidget* view = toolbar_view_new();
  toolbar_view_set_content(view, cell);
  assemble_window_content(GTK_WINDOW(window), view, header_bar, description);
  watch_content_size(cell, has_node, node);
  register_backend_window(window, cell, has_node, node);
  connect_context_menu_keys(GTK_WINDOW(window));
  release_focus_of_removed_widgets(GTK_WINDOW(window));
  name_menus_as_they_open(GTK_WINDOW(window));
  name_decorations_as_shown();
  pass_application_shortcuts_everywhere();
  // Its widgets are measured before its first frame styles them.
  refresh_compared_styles(GTK_WINDOW(window));
  return {window, fixed, header_bar};
}

void apply_application_icon(GtkWindow* window, const qor_core::AppDescription& description,
                            std::string_view icon_name) {
  if (!description.icon) return;
  const std::optional<std::string> name = install_application_icon(*description.icon, icon_name);
  if (!name) {
    qor::log(qor::Level::Warn, kShellTarget, "gtk: no application icon from image {}",
             qor::debug_str(*description.icon));
    return;
  }
  gtk_window_set_default_icon_name(name->c_str());
  gtk_window_set_icon_name(window, name->c_str());
}

void assemble_shell_window(qor::BorrowCell<Activation>& activation, GtkApplication* application) {
  qor_core::AppDescription description;
  {
    auto state = activation.borrow_mut();
    if (!state->description) {
      if (const qor_core::GRef<GtkWindow> main = state->main_window.lock()) {
        qor::log(qor::Level::Debug, kShellTarget, "gtk: activated again; presenting the main window");
        // Presenting alone raises a shown window but leaves a minimised one hidden.
        gtk_window_unminimize(main.get());
        gtk_window_present(main.get());
      }
      return;
    }
    description = std::move(*state->description);
    state->description.reset();
  }
  const ApplicationWindow built =
      create_application_window(application, description, false, qor_core::kWindowRootBits);
  GtkWindow* window = GTK_WINDOW(built.window);
  activation.borrow_mut()->main_window.set(window);
  if (const auto record = tracked_window(window); record && record->title_bar_inset) {
    qor::log(qor::Level::Debug, kShellTarget, "gtk: overlay title bar inset {}",
             qor::display_f64(*record->title_bar_inset));
    qor_core::set_safe_area_override({*record->title_bar_inset, 0, 0, 0});
  }
  const double h = title_bar_height(window).value_or(0.0);
  const bool scaled = capture_scale().has_value();
  if (scaled && h > 0) correct_captured_size(window, built.header_bar, description);
  connect_main_window_signals(window, application);
  connect_main_window_keys(window);
  check_app_font_families(GTK_WIDGET(window));
  if (const char* id = g_application_get_application_id(G_APPLICATION(application))) {
    apply_application_icon(window, description, id);
  }
  apply_icon_env(window);
  qor::UniqueFunction<void(std::unique_ptr<qor_core::Backend>, qor_core::GRef<GObject>, double,
                           double)>
      build;
  qor::UniqueFunction<std::unique_ptr<qor_core::Backend>(GtkWidget*)> make_backend;
  {
    auto state = activation.borrow_mut();
    build = std::move(state->build);
    make_backend = std::move(state->make_backend);
  }
  const double content_height = (h == 0.0 || scaled)
                                    ? description.height
                                    : std::max(0.0, description.height - kFallbackBarHeight);
  if (build && make_backend) {
    build(make_backend(built.content), qor_core::GRef<GObject>::retain(G_OBJECT(built.content)),
          description.width, content_height);
  }
  if (!description.start_hidden) gtk_window_present(window);
}

void on_open_request(std::span<GFile* const> files, GApplication* application) {
  std::vector<std::string> uris;
  uris.reserve(files.size());
  for (GFile* file : files) {
    const qor_core::GOwned<gchar> uri(g_file_get_uri(file));
    if (uri != nullptr) uris.emplace_back(uri.get());
  }
  qor::log(qor::Level::Debug, kToolkitTarget, "gtk: open request {}", qor::debug_list(uris));
  qor_core::queue_open_documents(uris);
  // With documents on the command line GApplication says "open" instead of "activate": the
  // main window must still be built.
  g_application_activate(application);
}

void set_application_hold(bool hold, GApplication* application) {
  auto held = shell_state().hold.borrow_mut();
  if (hold) {
    if (application == nullptr || held->lock()) return;
    g_application_hold(application);
    held->set(application);
    record_application_hold(true);  // closing the main window now asks instead of quitting
    return;
  }
  if (const qor_core::GRef<GApplication> alive = held->lock()) g_application_release(alive.get());
  held->set(nullptr);
  record_application_hold(false);
}

bool application_held() { return static_cast<bool>(shell_state().hold.borrow()->lock()); }

}  // namespace qor_toolkit_gtk
