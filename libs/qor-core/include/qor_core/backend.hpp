#pragma once
// The seam between the element tree and the native toolkit: every native effect of the tree is
// one call of this interface. The GTK backend implements it; tests use a recording fake.
// All calls run on the main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_core/accessibility.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/canvas_export_requests.hpp"
#include "qor_core/canvas_items.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/cursor.hpp"
#include "qor_core/drag_and_drop.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/modal_request.hpp"
#include "qor_core/monitor_record.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_core/status_item.hpp"
#include "qor_core/text_entry_options.hpp"
#include "qor_core/text_run.hpp"
#include "qor_core/theme.hpp"
#include "qor_core/toolbar_item_records.hpp"
#include "qor_core/transition.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_records.hpp"
#include "qor_core/view_callbacks.hpp"
#include "qor_core/window_command.hpp"
#include "qor_core/window_opening.hpp"

namespace qor_core {

class Backend {
 public:
  virtual ~Backend() = default;

  // Node widgets.
  // A new widget for a native node, owned by the caller. Props and updates stay erased: they are
  // the records of whatever piece kinds the application registers with the renderer registry,
  // which the seam cannot name; each renderer reads back its own kind's record.
  virtual GRef<GObject> create_node_widgets(std::string_view kind, qor::AnyRef props,
                                            std::uint64_t node) = 0;
  // Applies an update record to the widget of a node whose kind is `kind`, with the native kind
  // the node was made with.
  virtual void update_node_widgets(GObject* widget, NativeKind native, std::string_view kind,
                                   qor::AnyRef update, const Transition* transition) = 0;
  // Puts `child` into `ancestor`'s native container at `position` among its native views.
  virtual void attach_child(GObject* ancestor, GObject* child, std::uint32_t position) = 0;
  virtual void detach_child(GObject* ancestor, GObject* child) = 0;
  // The widget with one owning reference taken (a floating reference is sunk).
  virtual GRef<GObject> retain_widget(GObject* widget) = 0;
  // Runs the kind's unmount operation, when the kind has one.
  virtual void dispatch_named_handler(std::string_view kind, GObject* widget) = 0;
  // Detaches and forgets the widget, then releases it.
  virtual void unmount_node(GRef<GObject> widget) = 0;
  virtual NativeInspection inspect_widget(GObject* widget) = 0;
  virtual void apply_accessibility(GObject* widget, const AccessibilityInfo& info) = 0;
  virtual void announce(std::string_view text, std::uint8_t priority) = 0;

  // Layout.
  // Natural size of the widget for the proposal (a label's text laid out at the proposed width).
  virtual Size measure_label(GObject* widget, std::string_view kind, SizeProposal proposal) = 0;
  // The widget's natural baseline at `width`; none for kinds the backend does not know.
  virtual std::optional<double> native_baseline(GObject* widget, std::string_view kind,
                                                double width) = 0;
  // Moves and sizes the widget inside its parent's fixed-position container, animated when a
  // transition is given; it ends at `rect` either way.
  virtual void place_child(GObject* widget, Rect rect, const Transition* transition) = 0;
  // Sizes the widget's scrollable content child, when it has one.
  virtual void set_size_request(GObject* widget, double width, double height) = 0;
  // Laid-out size of a text run with its font description.
  virtual Size measure_text(const TextRun& run) = 0;

  // Events and focus.
  virtual void set_focus(GObject* widget, std::uint64_t node, bool focus) = 0;
  virtual void set_focusable(GObject* widget, std::uint64_t node, bool focusable) = 0;
  virtual void enable_gestures(GObject* widget, std::uint64_t node, GestureKind kind) = 0;
  virtual void scroll_to(GObject* widget, double x, double y, double width, double height,
                         bool animate) = 0;
  virtual void set_window_drag_region(GObject* widget, bool region) = 0;

  // Frames.
  // Runs `callback` once on the widget's next frame-clock tick (registered as a frame callback);
  // the guard's cancel removes both the frame callback and the tick.
  virtual TickGuard add_tick_callback(GObject* widget,
                                      qor::UniqueFunction<void(const FrameInfo&)> callback) = 0;

  // Widget tweaks.
  virtual std::optional<GRef<GObject>> set_label_selectable(GObject* widget, bool selectable) = 0;
  virtual void set_opacity(GObject* widget, const Transition* transition, double opacity) = 0;
  // Applies a text field's options (secure entry and the like); a replacement widget when the
  // field had to become another native class, none when it changed in place.
  virtual std::optional<GRef<GObject>> set_text_field_options(GObject* widget,
                                                              const TextEntryOptions& options) = 0;
  // Moves the widget to `target` from its current size, animated when a transition is given.
  virtual void animate_frame(GObject* widget, Rect target, const Transition* transition,
                             double width, double height) = 0;
  // Re-encodes a canvas's drawing from `items` at the given size and queues a redraw.
  virtual void invalidate_canvas(GObject* widget, const std::vector<CanvasItem>& items,
                                 double width, double height) = 0;
  // A named cursor or a custom cursor name; CursorName::Default is the default pointer.
  virtual void set_cursor(GObject* widget, const Cursor& cursor) = 0;
  // Adds "destructive-action" to the widget's style classes when `destructive`; false, changing
  // nothing, when the object is no toolkit widget.
  virtual bool apply_destructive_style(GObject* widget, bool destructive) = 0;

  // Lists and tree views: the native view calls these from now on, in place of earlier ones.
  virtual void bind_list(GObject* widget, ListCallbacks callbacks) = 0;
  virtual void bind_tree(GObject* widget, TreeViewCallbacks callbacks) = 0;

  // Menus.
  virtual void install_menu_bar(const std::vector<MenuItem>& items) = 0;
  virtual void attach_context_menu(GObject* widget, std::uint64_t node,
                                   const std::vector<MenuItem>& items) = 0;
  // The builder runs each time the menu is about to open.
  virtual void attach_context_menu_fn(GObject* widget, std::uint64_t node,
                                      ContextMenuBuilder builder) = 0;

  // Header bar and toolbar items.
  // Applies the changes to the header bar of the widget's window; the backend's result flag.
  virtual bool set_header_items(GObject* widget, const std::vector<ToolbarOp>& items) = 0;
  // Brings the widget's toolbar box in line with the keyed list.
  virtual void update_toolbar_items(GObject* widget, const ItemSpecList& items) = 0;
  // Changes one shown item of the window's bar in place; false when the window has no bar.
  virtual bool patch_toolbar_item(GObject* window, const ItemPatch& patch) = 0;

  // Drag and drop: the payload provider and the drop-target description of the transfer code.
  virtual void install_drag_source(GObject* widget, DragPayloadProvider provider) = 0;
  virtual void install_drop_target(GObject* widget, DropTargetSpec target) = 0;

  // Images and capture.
  virtual void release_image_entry(std::uint64_t handle) = 0;
  virtual std::optional<ImageInfo> with_state(std::uint64_t handle) = 0;
  virtual std::vector<ImageFormat> supported_formats() = 0;
  virtual qor::Expected<Bytes> capture_window() = 0;
  virtual qor::Expected<Bytes> capture_widget_window() = 0;
  // Capture of the window whose content is `widget` (a window other than the main one).
  virtual qor::Expected<Bytes> capture_dialog(GObject* widget) = 0;

  // Windows and platform services.
  // Makes the native window that shows the window root `root` (transient for the main window when
  // asked). Failed where the backend opens no further windows.
  virtual WindowShell build_window_shell(std::uint64_t root, const AppDescription& description,
                                         bool transient) {
    (void)root;
    (void)description;
    (void)transient;
    return {};
  }
  virtual void set_content_size(GObject* widget, double width, double height) = 0;
  virtual void close_dialog(GObject* widget) = 0;
  virtual void present_dialog(GObject* widget) = 0;
  virtual void set_window_title(GObject* widget, std::string_view title) = 0;
  virtual void quit_application() = 0;
  // Puts the window into a state or frame.
  virtual void apply_window_command(GObject* window, const WindowCommand& command) = 0;
  virtual bool is_dark() = 0;
  virtual bool prefers_reduced_motion() = 0;
  virtual void set_color_scheme(Theme theme) = 0;
  virtual void set_badge_count(std::optional<std::uint64_t> count) = 0;
  virtual SupportLevel capability_support(Cap capability) = 0;
  virtual void set_visible(GObject* widget, bool visible) = 0;
  // Flips the sidebar of a navigation node shown as a split; answers whether it is one.
  virtual bool toggle_split_pane(GObject* view) = 0;
  // Shows or hides the sidebar and the content column of a navigation node shown as a split;
  // answers whether it is one.
  virtual bool set_split_panes_visible(GObject* view, bool sidebar, bool column) = 0;
  virtual qor::Expected<qor::Unit> open_uri(std::string_view uri) = 0;
  // Shows the request; the answer comes back later as a presentation-answer event.
  virtual void present_modal(std::uint64_t presentation, const ModalRequest& request) = 0;
  // Closes what present_modal showed, answering it as dismissed.
  virtual void dismiss_presentation(std::uint64_t presentation) = 0;
  virtual std::vector<std::string> list_font_families() = 0;

  // Image requests: each is answered by an event to the all-ones node (ImageDecoded,
  // ImageEncoded, CanvasRendered, PdfExported), possibly before the call returns.
  // Decodes `bytes` and registers the image under `handle`.
  virtual void decode_image(std::uint64_t request, std::uint64_t handle, Bytes bytes) = 0;
  virtual void encode_image(std::uint64_t request, const ImageEncodeRequest& image) = 0;
  virtual void render_canvas_image(std::uint64_t request, const CanvasImageRequest& drawing) = 0;
  virtual void export_pdf(std::uint64_t request, const PdfExportRequest& what) = 0;
  // Arms a capture of the next painted frame of `window` (the main window when null); the
  // capture's state.
  virtual qor::Expected<CaptureValue> request_capture(GObject* window, std::uint32_t capture) = 0;

  // Platform services.
  // Shows the application's status items in the system tray.
  virtual qor::Expected<qor::Unit> start_tray(const std::vector<StatusItem>& items) = 0;
  virtual void set_progress(std::uint8_t state, double value) = 0;
  virtual qor::Expected<qor::Unit> hold_application(bool hold) = 0;
  // One record per monitor of the display.
  virtual std::vector<MonitorRecord> monitor_count() = 0;
  // Where the window whose content is `window` lies on the screen; none when the platform cannot
  // tell, and then no frame is remembered for it.
  virtual std::optional<Rect> window_screen_frame(GObject* window) {
    (void)window;
    return std::nullopt;
  }
  // Reports the scrolled window's edge overshoots as events of its node.
  virtual void on_edge_overshot(GObject* widget, std::uint64_t argument) = 0;
};

}  // namespace qor_core
