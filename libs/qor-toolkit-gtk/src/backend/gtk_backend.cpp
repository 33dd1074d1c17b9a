// The backend object: event sink, widget retention and unmount, image queries, and the neutral
// answers of the operations whose widgets come with later work.
#include "qor_toolkit_gtk/gtk_backend.hpp"

#include <adwaita.h>

#include <cmath>
#include <utility>

#include "backend/backend_state.hpp"
#include "qor/num.hpp"
#include "qor_toolkit_gtk/qor_cell.hpp"

namespace qor_toolkit_gtk {
namespace {

void unparent_if_parented(GtkWidget* widget) {
  if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
}

void detach_from_parent(GtkWidget* widget) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (parent == nullptr) return;
  if (is_qor_cell(parent)) {
    remove_cell_child(parent, widget);
  } else if (GTK_IS_FIXED(parent)) {
    gtk_fixed_remove(GTK_FIXED(parent), widget);
  } else if (ADW_IS_VIEW_STACK(parent)) {
    adw_view_stack_remove(ADW_VIEW_STACK(parent), widget);
  }
}

// Takes the widget out of the backend's records, in the order later records may rely on.
void forget_node_widget(GtkWidget* widget) {
  BackendThreadState& state = backend_state();
  (void)state.widget_classes.remove(widget);
  qor_contract::forget_widget(widget);
  (void)state.animations.remove(widget);
  (void)state.child_positions.remove(widget);
  (void)state.placement_exempt.remove(widget);
  (void)state.label_texts.remove(widget);
  (void)state.tree_states.remove(widget);
  (void)state.list_states.remove(widget);
  (void)state.nav_menus.remove(widget);
  if (auto menus = state.menu_widgets.remove(widget)) {
    for (const qor_core::GRef& menu : *menus) unparent_if_parented(GTK_WIDGET(menu.get()));
  }
  if (auto popover = state.context_popovers.remove(widget)) {
    unparent_if_parented(GTK_WIDGET(popover->get()));
  }
  (void)state.containers.remove(widget);
  (void)state.widget_texts.remove(widget);
  (void)state.gesture_marks.remove(widget);
}

}  // namespace

GtkBackend::GtkBackend(qor_contract::RendererRegistry renderers)
    : renderers_(std::move(renderers)) {}

GtkBackend::~GtkBackend() = default;

void GtkBackend::set_event_sink(EventSink sink) {
  EventSink previous;  // released after the borrow
  {
    auto slot = backend_state().event_sink.borrow_mut();
    previous = std::exchange(*slot, std::move(sink));
  }
}

void GtkBackend::set_main_content(GtkWidget* widget) { main_content_.set(G_OBJECT(widget)); }

qor_core::GRef GtkBackend::retain_widget(GObject* widget) { return qor_core::GRef::retain(widget); }

void GtkBackend::dispatch_named_handler(std::string_view kind, GObject* widget) {
  const auto found = renderers_.find(kind);
  if (found == renderers_.end() || found->second.unmount == nullptr) return;
  found->second.unmount(*this, GTK_WIDGET(widget));
}

void GtkBackend::unmount_node(qor_core::GRef widget) {
  if (!widget || !GTK_IS_WIDGET(widget.get())) return;
  GtkWidget* gtk_widget = GTK_WIDGET(widget.get());
  forget_node_widget(gtk_widget);
  detach_from_parent(gtk_widget);
}

std::optional<qor_core::ImageInfo> GtkBackend::with_state(std::uint64_t handle) {
  auto images = backend_state().images.borrow();
  const auto found = images->find(handle);
  if (found == images->end()) return std::nullopt;
  return found->second.info;
}

void GtkBackend::release_image_entry(std::uint64_t handle) {
  std::optional<ImageEntry> released;  // dropped after the borrow
  {
    auto images = backend_state().images.borrow_mut();
    if (auto found = images->find(handle); found != images->end()) {
      released.emplace(std::move(found->second));
      images->erase(found);
    }
  }
}

// Neutral answers until the operations' widgets exist.

qor_core::GRef GtkBackend::create_node_widgets(std::string_view, qor::AnyRef, std::uint64_t) {
  return {};
}
void GtkBackend::update_node_widgets(GObject*, std::string_view, qor::AnyRef,
                                     const qor_core::Transition*) {}
void GtkBackend::attach_child(GObject*, GObject*, std::uint32_t) {}
void GtkBackend::detach_child(GObject*, GObject*) {}
qor_core::WidgetInspection GtkBackend::inspect_widget(GObject*) { return {}; }
void GtkBackend::apply_accessibility(GObject*, const qor_core::AccessibilityInfo&) {}
void GtkBackend::set_focus(GObject*, std::uint64_t, bool) {}
void GtkBackend::set_focusable(GObject*, std::uint64_t, bool) {}
void GtkBackend::enable_gestures(GObject*, std::uint64_t, qor_core::GestureKind) {}
void GtkBackend::scroll_to(GObject*, double, double, double, double, bool) {}
void GtkBackend::set_window_drag_region(GObject*, bool) {}
std::optional<qor_core::GRef> GtkBackend::set_label_selectable(GObject*, bool) {
  return std::nullopt;
}
void GtkBackend::set_opacity(GObject*, const qor_core::Transition*, double) {}
void GtkBackend::install_menu_bar(const std::vector<qor_core::MenuItem>&) {}
void GtkBackend::attach_context_menu(GObject*, std::uint64_t,
                                     const std::vector<qor_core::MenuItem>&) {}
void GtkBackend::attach_context_menu_fn(GObject*, std::uint64_t,
                                        qor::SharedFn<std::vector<qor_core::MenuItem>()>) {}
bool GtkBackend::set_header_items(GObject*, const std::vector<qor_core::ToolbarOp>&) {
  return false;
}
void GtkBackend::update_toolbar_items(GObject*, const qor_core::ItemSpecList&) {}
void GtkBackend::install_drag_source(GObject*, qor::AnyBox) {}
void GtkBackend::install_drop_target(GObject*, qor::AnyBox) {}
std::vector<qor_core::ImageFormat> GtkBackend::supported_formats() { return {}; }
qor::Expected<qor_core::Bytes> GtkBackend::capture_window() {
  return qor::Expected<qor_core::Bytes>::failure("gtk: window capture is not available");
}
qor::Expected<qor_core::Bytes> GtkBackend::capture_widget_window() {
  return qor::Expected<qor_core::Bytes>::failure("gtk: window capture is not available");
}
void GtkBackend::set_content_size(GObject*, double, double) {}

// The widget's own natural size: its width for the proposal's width (or unconstrained), then its
// height for that width.
qor_core::Size GtkBackend::measure_label(GObject* widget, std::string_view,
                                         qor_core::SizeProposal proposal) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return {};
  GtkWidget* gtk_widget = GTK_WIDGET(widget);
  int minimum = 0;
  int natural = 0;
  gtk_widget_measure(gtk_widget, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr,
                     nullptr);
  double width = natural;
  if (proposal.width) width = std::fmax(std::fmin(width, *proposal.width), minimum);
  gtk_widget_measure(gtk_widget, GTK_ORIENTATION_VERTICAL, qor::to_native_px(width), &minimum,
                     &natural, nullptr, nullptr);
  return {width, static_cast<double>(natural)};
}
// Placement, content sizing, text runs and frame ticks come with the node widgets; until then
// they answer neutrally.
std::optional<double> GtkBackend::native_baseline(GObject*, std::string_view, double) {
  return std::nullopt;
}
void GtkBackend::place_child(GObject*, qor_core::Rect, const qor_core::Transition*) {}
void GtkBackend::set_size_request(GObject*, double, double) {}
qor_core::Size GtkBackend::measure_text(qor::AnyRef) { return {}; }
qor_core::TickGuard GtkBackend::add_tick_callback(
    GObject*, qor::UniqueFunction<void(const qor_core::FrameInfo&)>) {
  return {};
}
void GtkBackend::close_dialog(GObject*) {}
void GtkBackend::present_dialog(GObject*) {}
void GtkBackend::set_window_title(GObject*, std::string_view) {}
void GtkBackend::quit_application() {}
bool GtkBackend::is_dark() { return false; }
bool GtkBackend::prefers_reduced_motion() { return false; }
void GtkBackend::set_color_scheme(qor_core::Theme) {}
void GtkBackend::set_badge_count(std::optional<std::uint64_t>) {}
void GtkBackend::set_visible(GObject*, bool) {}
qor::Expected<qor::Unit> GtkBackend::open_uri(std::string_view) {
  return qor::Expected<qor::Unit>::failure("gtk: opening URIs is not available");
}
std::vector<std::string> GtkBackend::list_font_families() { return {}; }
void GtkBackend::present_modal(std::uint64_t, const qor_core::ModalRequest&) {}
void GtkBackend::dismiss_presentation(std::uint64_t) {}

}  // namespace qor_toolkit_gtk
