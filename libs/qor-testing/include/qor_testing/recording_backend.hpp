#pragma once
// A backend that records every call as a readable line, in order, and answers from small
// settable tables. Its widgets are plain GObjects named after their node ("3v1"), so reference
// counts are real and leaks show.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/function.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/monitor_record.hpp"

namespace qor_testing {

class RecordingBackend final : public qor_core::Backend {
 public:
  // What the backend answers; tests change it before or between calls.
  struct Script {
    bool dark = false;
    bool reduced_motion = false;
    std::map<qor_core::Cap, qor_core::SupportLevel> capabilities;  // missing: unsupported
    std::vector<qor_core::ImageFormat> formats{
        qor_core::ImageFormat::Png, qor_core::ImageFormat::Heif, qor_core::ImageFormat::Tiff,
        qor_core::ImageFormat::Bmp};
    std::map<std::uint64_t, qor_core::ImageInfo> images;
    std::vector<std::string> font_families{"Sans"};
    // What inspecting a widget answers: its entry by widget name, else `inspection`.
    std::map<std::string, qor_core::NativeInspection, std::less<>> inspections;
    qor_core::NativeInspection inspection;
    bool header_items_applied = true;
    // Selectable labels and text-field options answer a new widget ("<name>+"), as a backend
    // whose selectable label or secure field is another native class does.
    bool replace_widgets = false;
    // Layout: a label or button measures as its text's entry, else as `text_size`, whatever
    // the proposal; widgets without text measure as `widget_size`.
    std::map<std::string, qor_core::Size, std::less<>> text_sizes;
    qor_core::Size text_size{100, 20};
    qor_core::Size widget_size{0, 0};
    std::optional<double> baseline;
    // What capturing the main window answers: these PNG bytes, else the failure "no window".
    std::optional<qor_core::Bytes> window_capture;
    // What arming or reading a render checkpoint answers.
    qor_core::CaptureValue capture_checkpoint = qor_core::CapturePending{};
    std::uint64_t measure_calls = 0;  // measure_label calls, not logged
    bool log_placements = true;       // "place ..." lines; off in benchmarks
    // Off: a prop update logs no line and only counts in `unlogged_updates`, so benchmarks
    // count updates without paying for their description.
    bool log_updates = true;
    std::uint64_t unlogged_updates = 0;
    // Every operation list set_header_items received, and every toolbar patch, in order.
    std::vector<std::vector<qor_core::ToolbarOp>> header_item_lists;
    std::vector<qor_core::ItemPatch> toolbar_patches;
    // When set, called with each node's props record as its widgets are created, and with each
    // update record, so tests can read what the log only names.
    qor::SharedFn<void(std::string_view kind, qor::AnyRef props)> on_props;
    qor::SharedFn<void(std::string_view kind, qor::AnyRef update)> on_update;
    // Windows: the monitors listed, and the screen frame of a window by its widget's name
    // (missing: none, as on a platform that cannot tell).
    std::vector<qor_core::MonitorRecord> monitors;
    std::map<std::string, qor_core::Rect, std::less<>> screen_frames;
    // What build_window_shell answers; an opened or pending window gets a widget named after
    // its root.
    qor_core::WindowOpenForm window_shell = qor_core::WindowOpenForm::Failed;
  };

  // The callbacks the tree bound native lists and tree views with, by widget name. They go
  // with the backend, as the native views would drop them.
  struct ViewBindings {
    std::map<std::string, qor_core::ListCallbacks, std::less<>> lists;
    std::map<std::string, qor_core::TreeViewCallbacks, std::less<>> trees;
  };

  RecordingBackend();
  ~RecordingBackend() override;

  // The call log; it outlives the backend, which the tree owns and drops.
  std::shared_ptr<std::vector<std::string>> log() const { return log_; }
  std::shared_ptr<Script> script() const { return script_; }
  std::shared_ptr<ViewBindings> view_bindings() const { return views_; }

  // A new widget named `name`, owned by the caller (the content widget of a tree, say).
  static qor_core::GRef<GObject> make_widget(std::string_view name);
  // The name a widget was made with; "?" for a widget not made here.
  static std::string name_of(GObject* widget);
  // The text a widget measures by; kept from its props (label text, button title).
  static void set_text(GObject* widget, std::string_view text);
  // Widgets made here and not finalized yet, on this thread.
  static std::size_t live_widgets();

  qor_core::GRef<GObject> create_node_widgets(std::string_view kind, qor::AnyRef props,
                                              std::uint64_t node) override;
  void update_node_widgets(GObject* widget, qor_core::NativeKind native, std::string_view kind,
                           qor::AnyRef update, const qor_core::Transition* transition) override;
  void attach_child(GObject* ancestor, GObject* child, std::uint32_t position) override;
  void detach_child(GObject* ancestor, GObject* child) override;
  qor_core::GRef<GObject> retain_widget(GObject* widget) override;
  void dispatch_named_handler(std::string_view kind, GObject* widget) override;
  void unmount_node(qor_core::GRef<GObject> widget) override;
  qor_core::NativeInspection inspect_widget(GObject* widget) override;
  void apply_accessibility(GObject* widget, const qor_core::AccessibilityInfo& info) override;
  void announce(std::string_view text, std::uint8_t priority) override;
  qor_core::Size measure_label(GObject* widget, std::string_view kind,
                               qor_core::SizeProposal proposal) override;
  std::optional<double> native_baseline(GObject* widget, std::string_view kind,
                                        double width) override;
  void place_child(GObject* widget, qor_core::Rect rect,
                   const qor_core::Transition* transition) override;
  void set_size_request(GObject* widget, double width, double height) override;
  qor_core::Size measure_text(const qor_core::TextRun& run) override;
  void set_focus(GObject* widget, std::uint64_t node, bool focus) override;
  void set_focusable(GObject* widget, std::uint64_t node, bool focusable) override;
  void enable_gestures(GObject* widget, std::uint64_t node, qor_core::GestureKind kind) override;
  void scroll_to(GObject* widget, double x, double y, double width, double height,
                 bool animate) override;
  void set_window_drag_region(GObject* widget, bool region) override;
  // Registers the callback as a frame callback; a test runs it with run_frame_callback_with.
  qor_core::TickGuard add_tick_callback(
      GObject* widget, qor::UniqueFunction<void(const qor_core::FrameInfo&)> callback) override;
  std::optional<qor_core::GRef<GObject>> set_label_selectable(GObject* widget,
                                                              bool selectable) override;
  void set_opacity(GObject* widget, const qor_core::Transition* transition,
                   double opacity) override;
  std::optional<qor_core::GRef<GObject>> set_text_field_options(
      GObject* widget, const qor_core::TextEntryOptions& options) override;
  void animate_frame(GObject* widget, qor_core::Rect target, const qor_core::Transition* transition,
                     double width, double height) override;
  void invalidate_canvas(GObject* widget, const std::vector<qor_core::CanvasItem>& items,
                         double width, double height) override;
  void set_cursor(GObject* widget, const qor_core::Cursor& cursor) override;
  // Answers true for a widget made here, as for a toolkit widget.
  bool apply_destructive_style(GObject* widget, bool destructive) override;
  void bind_list(GObject* widget, qor_core::ListCallbacks callbacks) override;
  void bind_tree(GObject* widget, qor_core::TreeViewCallbacks callbacks) override;
  void install_menu_bar(const std::vector<qor_core::MenuItem>& items) override;
  void attach_context_menu(GObject* widget, std::uint64_t node,
                           const std::vector<qor_core::MenuItem>& items) override;
  void attach_context_menu_fn(GObject* widget, std::uint64_t node,
                              qor_core::ContextMenuBuilder builder) override;
  bool set_header_items(GObject* widget, const std::vector<qor_core::ToolbarOp>& items) override;
  void update_toolbar_items(GObject* widget, const qor_core::ItemSpecList& items) override;
  bool patch_toolbar_item(GObject* window, const qor_core::ItemPatch& patch) override;
  void apply_window_command(GObject* window, const qor_core::WindowCommand& command) override;
  void install_drag_source(GObject* widget, qor_core::DragPayloadProvider provider) override;
  void install_drop_target(GObject* widget, qor_core::DropTargetSpec target) override;
  void release_image_entry(std::uint64_t handle) override;
  std::optional<qor_core::ImageInfo> with_state(std::uint64_t handle) override;
  std::vector<qor_core::ImageFormat> supported_formats() override;
  qor::Expected<qor_core::Bytes> capture_window() override;
  qor::Expected<qor_core::Bytes> capture_widget_window() override;
  qor::Expected<qor_core::Bytes> capture_dialog(GObject* widget) override;
  void set_content_size(GObject* widget, double width, double height) override;
  void close_dialog(GObject* widget) override;
  void present_dialog(GObject* widget) override;
  void set_window_title(GObject* widget, std::string_view title) override;
  void quit_application() override;
  bool is_dark() override;
  bool prefers_reduced_motion() override;
  void set_color_scheme(qor_core::Theme theme) override;
  void set_badge_count(std::optional<std::uint64_t> count) override;
  qor_core::SupportLevel capability_support(qor_core::Cap capability) override;
  void set_visible(GObject* widget, bool visible) override;
  bool toggle_split_pane(GObject* view) override;
  bool set_split_panes_visible(GObject* view, bool sidebar, bool column) override;
  qor::Expected<qor::Unit> open_uri(std::string_view uri) override;
  void present_modal(std::uint64_t presentation, const qor_core::ModalRequest& request) override;
  void dismiss_presentation(std::uint64_t presentation) override;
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
  std::optional<qor_core::Rect> window_screen_frame(GObject* window) override;
  qor_core::WindowShell build_window_shell(std::uint64_t root,
                                           const qor_core::AppDescription& description,
                                           bool transient) override;
  void on_edge_overshot(GObject* widget, std::uint64_t argument) override;

 private:
  void record(std::string line);

  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<Script> script_;
  std::shared_ptr<ViewBindings> views_;
};

}  // namespace qor_testing
