// A window's styles taken afresh over two frames, once however often it is asked before they come.
#include "corrections/style_refresh.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

#include "corrections/gtk_corrections.hpp"
#include "frames/frame_coordinator.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::GWeak;

constexpr const char* kRefreshClass = "qor-style-refresh";
constexpr const char* kRecordKey = "qor-style-refresh";
constexpr const char* kInstalledKey = "qor-style-refresh-css";
// currentColor is the window's colour here, and what every widget inherits as its secondary
// caret's colour: scaled alpha makes a value GTK sees as different, drawn as the same colour.
constexpr std::string_view kRefreshCss =
    "window.qor-style-refresh { -gtk-secondary-caret-color: alpha(currentColor, 0.999999); }";

enum class RefreshStep : std::uint8_t {
  None = 0,
  Asked = 1,  // the property is set as the next frame begins
  Set = 2,    // set; taken back as the frame after it begins
};

// Where a window's refresh is, kept with the window.
struct RefreshRecord {
  RefreshStep step = RefreshStep::None;
  // The clock the next step is queued on: a clock gone (the window unrealized) took it along.
  GWeak<GdkFrameClock> clock;
  gulong realize_handler = 0;
};

void delete_record(gpointer record) noexcept { delete static_cast<RefreshRecord*>(record); }

RefreshRecord& record_of(GtkWidget* window) {
  auto* record = static_cast<RefreshRecord*>(g_object_get_data(G_OBJECT(window), kRecordKey));
  if (record != nullptr) return *record;
  record = new RefreshRecord;
  g_object_set_data_full(G_OBJECT(window), kRecordKey, record, &delete_record);
  return *record;
}

// Whether the next step of the refresh under way is still to run.
bool under_way(GtkWidget* window, const RefreshRecord& record) {
  if (record.step == RefreshStep::None) return false;
  if (record.realize_handler != 0) return true;
  const GRef<GdkFrameClock> clock = record.clock.lock();
  return clock && clock.get() == gtk_widget_get_frame_clock(window);
}

// Installed once per display, before the first refresh on it.
void install_refresh_css(GdkDisplay* display) {
  if (display == nullptr || g_object_get_data(G_OBJECT(display), kInstalledKey) != nullptr) return;
  auto provider = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kRefreshCss.data(),
                                  static_cast<gssize>(kRefreshCss.size()));
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The display keeps it for as long as it lives.
  g_object_set_data_full(G_OBJECT(display), kInstalledKey, provider.release(), &g_object_unref);
}

void post_step(GtkWidget* window, RefreshStep step);

// Runs as a frame of the window begins, before GTK restyles it: the property set in one frame,
// taken back in the next.
void run_step(const GWeak<GtkWidget>& target) {
  const GRef<GtkWidget> window = target.lock();
  if (!window) return;
  RefreshRecord& record = record_of(window.get());
  if (record.step == RefreshStep::Asked) {
    gtk_widget_add_css_class(window.get(), kRefreshClass);
    post_step(window.get(), RefreshStep::Set);
    return;
  }
  gtk_widget_remove_css_class(window.get(), kRefreshClass);
  record.step = RefreshStep::None;
}

// Both steps wait for a frame not begun yet: the frame that sets the property must restyle the
// window before the next one takes it back.
void post_step(GtkWidget* window, RefreshStep step) {
  RefreshRecord& record = record_of(window);
  record.step = step;
  record.clock.set(gtk_widget_get_frame_clock(window));
  post_frame_step(
      window, FrameStep::StyleRefresh, [target = GWeak<GtkWidget>(window)] { run_step(target); },
      FrameCatchUp::NextFrame);
}

}  // namespace

void refresh_compared_styles(GtkWindow* window) {
  if (!correction_needed(GtkCorrection::StyleComparison)) return;
  GtkWidget* widget = GTK_WIDGET(window);
  if (gtk_widget_in_destruction(widget)) return;
  RefreshRecord& record = record_of(widget);
  if (under_way(widget, record)) return;
  // A refresh whose clock went with its queued step may have left the property set.
  gtk_widget_remove_css_class(widget, kRefreshClass);
  install_refresh_css(gtk_widget_get_display(widget));
  if (gtk_widget_get_frame_clock(widget) != nullptr) {
    post_step(widget, RefreshStep::Asked);
    return;
  }
  // Without a frame clock the coordinator would run the steps at idle, both before the first frame.
  record.step = RefreshStep::Asked;
  record.realize_handler = qor_core::connect(widget, "realize", [](GtkWidget* realized) {
    RefreshRecord& waiting = record_of(realized);
    g_signal_handler_disconnect(realized, std::exchange(waiting.realize_handler, 0));
    post_step(realized, RefreshStep::Asked);
  });
}

void refresh_compared_styles_everywhere() {
  if (!correction_needed(GtkCorrection::StyleComparison)) return;
  GListModel* windows = gtk_window_get_toplevels();
  const guint count = g_list_model_get_n_items(windows);
  for (guint i = 0; i < count; ++i) {
    const auto window =
        GRef<GtkWindow>::adopt(static_cast<GtkWindow*>(g_list_model_get_item(windows, i)));
    if (gtk_widget_get_mapped(GTK_WIDGET(window.get()))) refresh_compared_styles(window.get());
  }
}

}  // namespace qor_toolkit_gtk
