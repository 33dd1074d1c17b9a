// Host operations that forward to the backend, the reserved positions with their fixed answers,
// and the neutral answers of operations whose modules are not wired yet (each marked by the
// operation's name).
#include <utility>

#include "qor_core/tree.hpp"
#include "tree/tree_data.hpp"

namespace qor_core {
namespace {

constexpr std::uint8_t kCapSnapshot = 33;

GObject* widget_of(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  return n != nullptr ? n->widget.get() : nullptr;
}

// The node's widget with its own reference, held across the backend call.
GRef<GObject> widget_ref(const TreeData& data, NodeId node) {
  const Node* n = data.node(node);
  return n != nullptr ? n->widget : GRef<GObject>();
}

}  // namespace

// Forwards.

bool Tree::is_dark() { return data_->backend->is_dark(); }
bool Tree::reduce_motion() { return data_->backend->prefers_reduced_motion(); }
void Tree::set_color_scheme(Theme theme) { data_->backend->set_color_scheme(theme); }
void Tree::set_badge_count(std::optional<std::uint64_t> count) {
  data_->backend->set_badge_count(count);
}
void Tree::announce(std::string_view text, std::uint8_t priority) {
  data_->backend->announce(text, priority);
}
qor::Expected<Bytes> Tree::capture_main_window() { return data_->backend->capture_window(); }
qor::Expected<Bytes> Tree::capture_widget_window() {
  return data_->backend->capture_widget_window();
}
std::optional<ImageInfo> Tree::image_info(std::uint64_t handle) {
  return data_->backend->with_state(handle);
}
std::vector<ImageFormat> Tree::supported_image_formats() {
  return data_->backend->supported_formats();
}
void Tree::release_image_entry(std::uint64_t handle) {
  data_->backend->release_image_entry(handle);
}
std::vector<std::string> Tree::font_families() { return data_->backend->list_font_families(); }
Size Tree::measure_text(qor::AnyRef run) { return data_->backend->measure_text(run); }
void Tree::quit() { data_->backend->quit_application(); }
void Tree::close_window(NodeId node) {
  if (GObject* widget = widget_of(*data_, node)) data_->backend->close_dialog(widget);
}
void Tree::present_window(NodeId node) {
  if (GObject* widget = widget_of(*data_, node)) data_->backend->present_dialog(widget);
}
void Tree::set_window_state(NodeId node, qor::AnyRef request) {
  if (GObject* widget = widget_of(*data_, node))
    data_->backend->apply_window_command(widget, request);
}
void Tree::set_window_title(NodeId node, std::string_view title) {
  if (GObject* widget = widget_of(*data_, node)) data_->backend->set_window_title(widget, title);
}
std::uint8_t Tree::supports(std::uint8_t capability) {
  return data_->backend->capability_support(capability);
}
void Tree::set_visible(NodeId node, bool visible) {
  if (const GRef<GObject> widget = widget_ref(*data_, node))
    data_->backend->set_visible(widget.get(), visible);
}
qor::Expected<qor::Unit> Tree::open_uri(std::string_view uri) {
  return data_->backend->open_uri(uri);
}
void Tree::present_modal(std::uint64_t presentation, const ModalRequest& request) {
  data_->backend->present_modal(presentation, request);
}
void Tree::dismiss_presentation(std::uint64_t presentation) {
  data_->backend->dismiss_presentation(presentation);
}
void Tree::set_undo_state(const UndoMenuState& state) { data_->undo_menu_state = state; }
const std::optional<UndoMenuState>& Tree::undo_menu_state() const { return data_->undo_menu_state; }

// Handlers.

void Tree::add_handler(NodeId node, NodeHandler handler) {
  // A removed node's list is gone for good: a handler added to it would never be released, and a
  // dispatch to the stale key would still reach it.
  if (!data_->nodes.contains(node)) return;
  data_->handlers[node].push_back(std::move(handler));
}

std::vector<NodeHandler> Tree::handlers(NodeId node) const {
  auto found = data_->handlers.find(node);
  if (found == data_->handlers.end()) return {};
  return found->second;
}

TickGuard Tree::add_tick_callback(NodeId node,
                                  qor::UniqueFunction<void(const FrameInfo&)> callback) {
  const Node* n = data_->node(node);
  if (n == nullptr || !n->widget) return {};  // the callback goes unrun
  GRef<GObject> widget = n->widget;
  return data_->backend->add_tick_callback(widget.get(), std::move(callback));
}

bool Tree::delivers_phase(LifecyclePhase phase) const {
  return phase != LifecyclePhase::WillEnterForeground &&
         phase != LifecyclePhase::DidEnterBackground &&
         phase != LifecyclePhase::DidReceiveMemoryWarning;
}

// Fixed answers.

std::uint8_t Tree::reserved_76() { return 2; }
void Tree::reserved_102() {}
void Tree::reserved_106() {}
std::uint8_t Tree::reserved_115() { return 2; }
std::uint64_t Tree::reserved_116() { return 0; }
std::optional<std::uint64_t> Tree::reserved_117() { return std::nullopt; }
void Tree::reserved_119() {}
void Tree::reserved_120() {}
void Tree::reserved_134(NodeId) {}
bool Tree::reserved_135(NodeId) { return false; }
bool Tree::native_back() { return false; }
bool Tree::transitions_settled() { return true; }
std::optional<std::array<double, 4>> Tree::capture_insets() { return std::nullopt; }
void Tree::install_shortcuts(qor::AnyRef) {}
void Tree::set_launcher_shortcuts(std::vector<MenuItem>) {}
void Tree::note_nav_state(std::string_view) {}
void Tree::accept_text_flags(NodeId, qor::AnyRef) {}
void Tree::run_native_callback(std::uint64_t, std::uint64_t, std::uint64_t,
                               qor::UniqueFunction<void()> callback) {
  callback();
}

// Image requests, capture and platform services.

void Tree::decode_image(std::uint64_t request, std::uint64_t handle, Bytes bytes) {
  data_->backend->decode_image(request, handle, std::move(bytes));
}
void Tree::encode_image(std::uint64_t request, qor::AnyRef image) {
  data_->backend->encode_image(request, image);
}
void Tree::render_canvas_image(std::uint64_t request, qor::AnyRef drawing) {
  data_->backend->render_canvas_image(request, drawing);
}
void Tree::export_pdf(std::uint64_t request, qor::AnyRef what) {
  data_->backend->export_pdf(request, what);
}
std::uint8_t Tree::snapshot_support() { return data_->backend->capability_support(kCapSnapshot); }

qor::Expected<CaptureValue> Tree::request_capture(std::optional<NodeId> window_root,
                                                  std::uint32_t capture) {
  GRef<GObject> widget;
  if (window_root && *window_root != root()) {
    const Node* n = data_->node(*window_root);
    if (n == nullptr || !n->widget) return qor::Expected<CaptureValue>::failure("window is gone");
    widget = n->widget;
  }
  return data_->backend->request_capture(widget.get(), capture);
}

// The backend flips the pane: the two arguments are the callers' and not needed to do so.
bool Tree::set_split_pane_visible(NodeId node, bool, bool) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  return widget && data_->backend->toggle_split_pane(widget.get());
}
void Tree::on_edge_overshot(NodeId node, std::uint64_t argument) {
  if (const GRef<GObject> widget = widget_ref(*data_, node)) {
    data_->backend->on_edge_overshot(widget.get(), argument);
  }
}
qor::Expected<qor::Unit> Tree::start_tray(qor::AnyRef tray) {
  return data_->backend->start_tray(tray);
}
void Tree::set_progress(std::uint8_t state, double value) {
  data_->backend->set_progress(state, value);
}
qor::Expected<qor::Unit> Tree::hold_application(bool hold) {
  return data_->backend->hold_application(hold);
}
std::vector<qor::AnyBox> Tree::monitors() { return data_->backend->monitor_count(); }
std::optional<Rect> Tree::native_window_frame(NodeId node) {
  const GRef<GObject> widget = widget_ref(*data_, node);
  if (!widget) return std::nullopt;
  return data_->backend->window_screen_frame(widget.get());
}
qor::AnyBox Tree::take_node_entry(std::uint64_t first, std::uint64_t second) {
  return data_->backend->take_node_entry(first, second);
}

}  // namespace qor_core
