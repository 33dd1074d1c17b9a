#pragma once

// The GTK 4 / libadwaita implementation of the element tree's backend seam. The operations whose
// work comes later (dialog captures, modal dialogs) fail with a text or change nothing. Main
// thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "qor_contract/renderer_registration.hpp"
#include "qor_core/backend.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"

namespace qor_toolkit_gtk {

class GtkBackend final : public qor_core::Backend {
 public:
  explicit GtkBackend(qor_contract::RendererRegistry renderers = {});
  ~GtkBackend() override;

  // Events.
  // Installs the host's sink for emit_event, releasing the earlier one. Panics "already
  // borrowed" while the sink slot is borrowed.
  void set_event_sink(EventSink sink);

  // The widget announcements go through: the main window's content.
  void set_main_content(GtkWidget* widget);

  // Node widgets.
  qor_core::GRef<GObject> create_node_widgets(std::string_view kind, qor::AnyRef props,
                                              std::uint64_t node) override;
  void update_node_widgets(GObject* widget, qor_core::NativeKind native, std::string_view kind,
                           qor::AnyRef update, const qor_core::Transition* transition) override;
  void attach_child(GObject* ancestor, GObject* child, std::uint32_t position) override;
  void detach_child(GObject* ancestor, GObject* child) override;
  qor_core::GRef<GObject> retain_widget(GObject* widget) override;
  // Calls the unmount operation of the kind's renderer registration, when there is one.
  void dispatch_named_handler(std::string_view kind, GObject* widget) override;
  // Clears the widget out of every backend record (its CSS provider leaves the display),
  // detaches it from its parent, then releases it.
  void unmount_node(qor_core::GRef<GObject> widget) override;
  qor_core::NativeInspection inspect_widget(GObject* widget) override;
  void apply_accessibility(GObject* widget, const qor_core::AccessibilityInfo& info) override;
  // Hands the message to the screen reader through the main content widget when this GTK has
  // gtk_accessible_announce and an AT-SPI context; does nothing otherwise.
  void announce(std::string_view text, std::uint8_t priority) override;

  // Events and focus.
  void set_focus(GObject* widget, std::uint64_t node, bool focus) override;
  void set_focusable(GObject* widget, std::uint64_t node, bool focusable) override;
  void enable_gestures(GObject* widget, std::uint64_t node, qor_core::GestureKind kind) override;
  void scroll_to(GObject* widget, double x, double y, double width, double height,
                 bool animate) override;
  void set_window_drag_region(GObject* widget, bool region) override;
  // Pull-to-refresh of a scroll node: a top-edge overshoot of its scrolled window sends the node
  // kind 33 "pullrefresh:begin".
  void on_edge_overshot(GObject* widget, std::uint64_t node) override;

  // Layout.
  qor_core::Size measure_label(GObject* widget, std::string_view kind,
                               qor_core::SizeProposal proposal) override;
  std::optional<double> native_baseline(GObject* widget, std::string_view kind,
                                        double width) override;
  void place_child(GObject* widget, qor_core::Rect rect,
                   const qor_core::Transition* transition) override;
  void set_size_request(GObject* widget, double width, double height) override;
  qor_core::Size measure_text(const qor_core::TextRun& run) override;

  // Widget tweaks that come with their widgets.
  std::optional<qor_core::GRef<GObject>> set_text_field_options(
      GObject* widget, const qor_core::TextEntryOptions& options) override;
  void animate_frame(GObject* widget, qor_core::Rect target, const qor_core::Transition* transition,
                     double width, double height) override;
  void invalidate_canvas(GObject* widget, const std::vector<qor_core::CanvasItem>& items,
                         double width, double height) override;
  void set_cursor(GObject* widget, const qor_core::Cursor& cursor) override;
  bool apply_destructive_style(GObject* widget, bool destructive) override;

  // Frames.
  qor_core::TickGuard add_tick_callback(
      GObject* widget, qor::UniqueFunction<void(const qor_core::FrameInfo&)> callback) override;

  // Widget tweaks.
  std::optional<qor_core::GRef<GObject>> set_label_selectable(GObject* widget,
                                                              bool selectable) override;
  void set_opacity(GObject* widget, const qor_core::Transition* transition,
                   double opacity) override;

  // Menus.
  void install_menu_bar(const std::vector<qor_core::MenuItem>& items) override;
  void attach_context_menu(GObject* widget, std::uint64_t node,
                           const std::vector<qor_core::MenuItem>& items) override;
  void attach_context_menu_fn(GObject* widget, std::uint64_t node,
                              qor_core::ContextMenuBuilder builder) override;

  // Header bar and toolbar items.
  bool set_header_items(GObject* widget, const std::vector<qor_core::ToolbarOp>& items) override;
  void update_toolbar_items(GObject* widget, const qor_core::ItemSpecList& items) override;
  bool patch_toolbar_item(GObject* window, const qor_core::ItemPatch& patch) override;
  // A state request goes to the window with its one-second settle report; a frame request sets
  // the default size (the origin cannot be applied on GTK).
  void apply_window_command(GObject* window, const qor_core::WindowCommand& command) override;

  // Drag and drop.
  void install_drag_source(GObject* widget, qor_core::DragPayloadProvider provider) override;
  void install_drop_target(GObject* widget, qor_core::DropTargetSpec target) override;

  // Images and capture.
  void release_image_entry(std::uint64_t handle) override;
  // Width, height, scale, format and alpha flag of the handle's image entry.
  std::optional<qor_core::ImageInfo> with_state(std::uint64_t handle) override;
  std::vector<qor_core::ImageFormat> supported_formats() override;
  qor::Expected<qor_core::Bytes> capture_window() override;
  qor::Expected<qor_core::Bytes> capture_widget_window() override;
  qor::Expected<qor_core::Bytes> capture_dialog(GObject* widget) override;

  // Windows and platform services.
  // A window for the tree's window root through the window shell; "no application" without one.
  qor_core::WindowShell build_window_shell(std::uint64_t root,
                                           const qor_core::AppDescription& description,
                                           bool transient) override;
  std::optional<qor_core::Rect> window_screen_frame(GObject* widget) override;
  // The default size of the widget's window: the content size plus its header bar.
  void set_content_size(GObject* widget, double width, double height) override;
  // Asks a window the shell opened to close; its close request reports back.
  void close_dialog(GObject* widget) override;
  void present_dialog(GObject* widget) override;
  void set_window_title(GObject* widget, std::string_view title) override;
  void quit_application() override;
  bool is_dark() override;
  bool prefers_reduced_motion() override;
  void set_color_scheme(qor_core::Theme theme) override;
  void set_badge_count(std::optional<std::uint64_t> count) override;
  // The support level of a capability code: 0 supported, 1 with limitations, 2 unsupported.
  qor_core::SupportLevel capability_support(qor_core::Cap capability) override;
  void set_visible(GObject* widget, bool visible) override;
  // Shows or hides a three-pane split's sidebar; false when the view is no such split.
  bool toggle_split_pane(GObject* view) override;
  bool set_split_panes_visible(GObject* view, bool sidebar, bool column) override;
  qor::Expected<qor::Unit> open_uri(std::string_view uri) override;
  void present_modal(std::uint64_t presentation, const qor_core::ModalRequest& request) override;
  void dismiss_presentation(std::uint64_t presentation) override;
  void bind_list(GObject* widget, qor_core::ListCallbacks callbacks) override;
  void bind_tree(GObject* widget, qor_core::TreeViewCallbacks callbacks) override;
  std::vector<std::string> list_font_families() override;

  // Image requests and platform services.
  void decode_image(std::uint64_t request, std::uint64_t handle, qor_core::Bytes bytes) override;
  void encode_image(std::uint64_t request, const qor_core::ImageEncodeRequest& image) override;
  void render_canvas_image(std::uint64_t request,
                           const qor_core::CanvasImageRequest& drawing) override;
  void export_pdf(std::uint64_t request, const qor_core::PdfExportRequest& what) override;
  qor::Expected<qor_core::CaptureValue> request_capture(GObject* window,
                                                        std::uint32_t capture) override;
  qor::Expected<qor::Unit> start_tray(const std::vector<qor_core::StatusItem>& items) override;
  void set_progress(std::uint8_t state, double value) override;
  qor::Expected<qor::Unit> hold_application(bool hold) override;
  std::vector<qor_core::MonitorRecord> monitor_count() override;

 private:
  qor_contract::RendererRegistry renderers_;
  qor_core::GWeak<GObject> main_content_;
};

}  // namespace qor_toolkit_gtk
