// The recording backend of headless tests.
#include "qor_testing/recording_backend.hpp"

#include "qor_core/window_records.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <new>
#include <optional>
#include <string>
#include <utility>

#include "qor/text_forms.hpp"
#include "qor_core/frames.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/props.hpp"
#include "qor_core/toolbar_items.hpp"

namespace qor_testing {
namespace {

// Widgets made by make_widget and not yet finalized; being thread_local, the count is separate for
// each thread.
thread_local std::size_t live_widget_count = 0;

}  // namespace
}  // namespace qor_testing

// The recording backend's widgets: plain objects that carry the name of their node and the text
// they measure by, read without any lookup.
struct QorRecordingWidget {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent, and the casts below rely on the same address.
  GObject parent;
  // Constructed at init, destroyed at finalize.
  std::string name;
  // None and an empty string differ for measuring: none gives the script's widget_size, while an
  // empty string is looked up in text_sizes like other text.
  std::optional<std::string> text;  // none until set
};
struct QorRecordingWidgetClass {
  GObjectClass parent_class;
};

// Generates qor_recording_widget_get_type and the qor_recording_widget_parent_class pointer, and
// binds the class_init and init functions below by their names, so renaming one of them breaks the
// build.
G_DEFINE_TYPE(QorRecordingWidget, qor_recording_widget, G_TYPE_OBJECT)

static void qor_recording_widget_finalize(GObject* object) {
  auto* widget = reinterpret_cast<QorRecordingWidget*>(object);
  using std::string;
  using Text = std::optional<std::string>;
  // GObject frees the instance as raw memory and runs no C++ destructors, so both members are
  // destroyed by hand, before the parent finalize at the end takes the instance apart. A new C++
  // member needs the same pair: placement new in init and a destructor call here.
  widget->name.~string();
  widget->text.~Text();
  --qor_testing::live_widget_count;
  G_OBJECT_CLASS(qor_recording_widget_parent_class)->finalize(object);
}

static void qor_recording_widget_class_init(QorRecordingWidgetClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = qor_recording_widget_finalize;
}

static void qor_recording_widget_init(QorRecordingWidget* widget) {
  // g_object_new gives zeroed memory, not constructed objects; assigning to a std::string there
  // without this placement new would be undefined behavior.
  new (&widget->name) std::string();
  new (&widget->text) std::optional<std::string>();
}

namespace qor_testing {
namespace {

// Names a node by its low 32 bits, then v, then its high 32 bits: 0x0000000200000005 becomes
// "5v2". Log lines, view bindings and the script's per-widget tables use this form.
std::string node_name(std::uint64_t node) {
  return fmt::format("{}v{}", static_cast<std::uint32_t>(node),
                     static_cast<std::uint32_t>(node >> 32));
}

std::string flag(bool value) { return value ? "true" : "false"; }

}  // namespace

// The log, script and view bindings are held by shared_ptr so that other holders can outlive the
// backend; the guard from add_tick_callback does this with the log.
RecordingBackend::RecordingBackend()
    : log_(std::make_shared<std::vector<std::string>>()),
      script_(std::make_shared<Script>()),
      views_(std::make_shared<ViewBindings>()) {}

RecordingBackend::~RecordingBackend() {
  // The callbacks hold list sources; a test keeping the bindings must not keep those.
  views_->lists.clear();
  views_->trees.clear();
}

// Makes a widget with no text set. g_object_new returns one owned reference, which the GRef adopts
// instead of adding another; an extra reference would keep the widget from being finalized and
// live_widget_count from falling back.
qor_core::GRef<GObject> RecordingBackend::make_widget(std::string_view name) {
  auto* widget =
      static_cast<QorRecordingWidget*>(g_object_new(qor_recording_widget_get_type(), nullptr));
  widget->name = name;
  ++live_widget_count;
  return qor_core::GRef<GObject>::adopt(G_OBJECT(widget));
}

// Gives the label used for a widget in log lines and as a key: "null" for no widget, "?" for a
// GObject of another type, otherwise the stored name. The type check must come before the cast,
// which is unchecked.
std::string RecordingBackend::name_of(GObject* widget) {
  if (widget == nullptr) return "null";
  if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_recording_widget_get_type())) return "?";
  return reinterpret_cast<QorRecordingWidget*>(widget)->name;
}

std::size_t RecordingBackend::live_widgets() { return live_widget_count; }

void RecordingBackend::record(std::string line) { log_->push_back(std::move(line)); }

// Logs the creation, runs the script's on_props hook, then makes the widget. For labels and
// buttons the text or title is stored at once so measure_label can size them; other kinds start
// without text and measure as the script's widget_size.
qor_core::GRef<GObject> RecordingBackend::create_node_widgets(std::string_view kind,
                                                              qor::AnyRef props,
                                                              std::uint64_t node) {
  std::string name = node_name(node);
  record(fmt::format("create {} {}", name, kind));
  if (script_->on_props) (*script_->on_props)(kind, props);
  qor_core::GRef<GObject> widget = make_widget(name);
  if (const auto* label = props.get_if<qor_core::LabelProps>()) {
    set_text(widget.get(), label->text);
  } else if (const auto* button = props.get_if<qor_core::ButtonProps>()) {
    set_text(widget.get(), button->title);
  }
  return widget;
}

// Changes the text used by measure_label and writes no log line. Null and widgets of other types
// are ignored.
void RecordingBackend::set_text(GObject* widget, std::string_view text) {
  if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_recording_widget_get_type())) return;
  auto* recording = reinterpret_cast<QorRecordingWidget*>(widget);
  recording->text = text;
}

namespace {

// A picture's change, after the kind: " source name \"gear\"", " source bytes 4",
// " source handle 7", " tint 1 0 0 1" or " tint none".
std::string describe_image_update(const qor_core::ImageUpdate& update) {
  if (const auto* tint = std::get_if<qor_core::ImageTintUpdate>(&update)) {
    if (!tint->tint) return " tint none";
    const qor_core::Color& c = *tint->tint;
    return fmt::format(" tint {} {} {} {}", qor::display_f64(c.red), qor::display_f64(c.green),
                       qor::display_f64(c.blue), qor::display_f64(c.alpha));
  }
  const qor_core::ImageSource& source = std::get<qor_core::ImageSourceUpdate>(update).source;
  if (const auto* name = std::get_if<qor_core::ImageName>(&source)) {
    return " source name " + qor::debug_str(name->name);
  }
  if (const auto* bytes = std::get_if<qor_core::ImageBytes>(&source)) {
    return fmt::format(" source bytes {}", bytes->bytes ? bytes->bytes->size() : 0);
  }
  return fmt::format(" source handle {}", std::get<qor_core::ImageHandle>(source).handle);
}

// The payload of a list or tree-view update, after the kind: " row_height 7 40.3".
std::string describe_view_update(qor::AnyRef update) {
  auto positions = [](const std::vector<std::uint64_t>& values) {
    return fmt::format("[{}]", fmt::join(values, ", "));
  };
  if (const auto* list = update.get_if<qor_core::ListUpdate>()) {
    // The payload's type picks the branch at compile time. The lambda has no return after the last
    // branch, so a new alternative of ListUpdate needs a branch of its own.
    return std::visit(
        [&](const auto& u) -> std::string {
          using U = std::decay_t<decltype(u)>;
          using L = qor_core::ListUpdate;
          if constexpr (std::is_same_v<U, L::Reload>) return " reload";
          if constexpr (std::is_same_v<U, L::Rows>)
            return fmt::format(" rows {}", u.entries.size());
          if constexpr (std::is_same_v<U, L::RowHeight>) {
            return fmt::format(" row_height {} {}", u.item, qor::display_f64(u.height));
          }
          if constexpr (std::is_same_v<U, L::ScrollToEnd>) return " scroll_to_end";
          if constexpr (std::is_same_v<U, L::ScrollToRow>)
            return fmt::format(" scroll_to_row {}", u.position);
          if constexpr (std::is_same_v<U, L::Select>) return " select " + positions(u.positions);
          if constexpr (std::is_same_v<U, L::Mode>) return fmt::format(" mode {}", u.mode);
          if constexpr (std::is_same_v<U, L::Splice>) {
            // Position, then the counts removed and added: replacing two rows at 5 by three reads
            // " splice 5 2 3".
            return fmt::format(" splice {} {} {}", u.position, u.removed, u.added);
          }
        },
        list->payload);
  }
  if (const auto* tree = update.get_if<qor_core::TreeUpdate>()) {
    // The same rule as for lists: a new TreeUpdate alternative needs its own branch.
    return std::visit(
        [&](const auto& u) -> std::string {
          using U = std::decay_t<decltype(u)>;
          using T = qor_core::TreeUpdate;
          if constexpr (std::is_same_v<U, T::Reload>) return " reload";
          if constexpr (std::is_same_v<U, T::Expand>)
            return fmt::format(" expand {} {}", u.row, u.expanded);
          if constexpr (std::is_same_v<U, T::Select>) return " select " + positions(u.rows);
          if constexpr (std::is_same_v<U, T::ScrollTo>) return fmt::format(" scroll_to {}", u.row);
        },
        tree->payload);
  }
  if (const auto* image = update.get_if<qor_core::ImageUpdate>()) {
    return describe_image_update(*image);
  }
  if (const auto* cover = update.get_if<qor_core::CoverUpdate>()) {
    // Looked up by the variant's index, so the order must match that of CoverUpdate's
    // alternatives; index 2 gives " shield". A fifth alternative would read past the end of the
    // array unless a name is added.
    constexpr std::string_view kNames[] = {" show", " show_color", " shield", " hide"};
    const bool shielded = std::visit(
        [](const auto& u) {
          // Alternatives without a shielded member count as false; the requires test keeps the
          // lambda compiling for them.
          if constexpr (requires { u.shielded; }) {
            return u.shielded;
          } else {
            return false;
          }
        },
        *cover);
    return std::string(kNames[cover->index()]) + (shielded ? " shielded" : "");
  }
  // An update of a type not tested above adds nothing, so its log line has just the widget, the
  // kind and perhaps " animated".
  return {};
}

}  // namespace

// Logs the update or, with log_updates off, just counts it, and runs the script's on_update hook
// in both cases. The widget's stored text is left alone here, so measure_label sees a changed text
// only after set_text is called.
void RecordingBackend::update_node_widgets(GObject* widget, qor_core::NativeKind,
                                           std::string_view kind, qor::AnyRef update,
                                           const qor_core::Transition* transition) {
  // Returns before the describe step, so no text is built for updates that aren't logged;
  // unlogged_updates still lets a test see how many came.
  if (!script_->log_updates) {
    ++script_->unlogged_updates;
    if (script_->on_update) (*script_->on_update)(kind, update);
    return;
  }
  record(fmt::format("update {} {}{}{}", name_of(widget), kind, describe_view_update(update),
                     transition != nullptr ? " animated" : ""));
  if (script_->on_update) (*script_->on_update)(kind, update);
}

// Keeps the callbacks under the widget's name so they can be looked up later. Binding the same
// name again replaces the earlier callbacks; unmount_node drops them.
void RecordingBackend::bind_list(GObject* widget, qor_core::ListCallbacks callbacks) {
  record(fmt::format("bind_list {}", name_of(widget)));
  views_->lists.insert_or_assign(name_of(widget), std::move(callbacks));
}

void RecordingBackend::bind_tree(GObject* widget, qor_core::TreeViewCallbacks callbacks) {
  record(fmt::format("bind_tree {}", name_of(widget)));
  views_->trees.insert_or_assign(name_of(widget), std::move(callbacks));
}

// Logs the relation and builds no widget tree: the ancestor gains no reference to the child, so
// the child's lifetime depends on the references held elsewhere.
void RecordingBackend::attach_child(GObject* ancestor, GObject* child, std::uint32_t position) {
  record(fmt::format("attach {} under {} at {}", name_of(child), name_of(ancestor), position));
}

void RecordingBackend::detach_child(GObject* ancestor, GObject* child) {
  record(fmt::format("detach {} from {}", name_of(child), name_of(ancestor)));
}

qor_core::GRef<GObject> RecordingBackend::retain_widget(GObject* widget) {
  record(fmt::format("retain {}", name_of(widget)));
  return qor_core::GRef<GObject>::retain(widget);
}

void RecordingBackend::dispatch_named_handler(std::string_view kind, GObject* widget) {
  record(fmt::format("named {} {}", kind, name_of(widget)));
}

// Takes the reference by value, so it is released with the call; the widget is finalized then
// unless someone else still holds it. Its list and tree callbacks go in either case.
void RecordingBackend::unmount_node(qor_core::GRef<GObject> widget) {
  const std::string name = name_of(widget.get());
  record(fmt::format("unmount {}", name));
  views_->lists.erase(name);
  views_->trees.erase(name);
}

qor_core::NativeInspection RecordingBackend::inspect_widget(GObject* widget) {
  const std::string name = name_of(widget);
  record(fmt::format("inspect {}", name));
  auto found = script_->inspections.find(name);
  return found != script_->inspections.end() ? found->second : script_->inspection;
}

void RecordingBackend::apply_accessibility(GObject* widget, const qor_core::AccessibilityInfo&) {
  record(fmt::format("accessibility {}", name_of(widget)));
}

void RecordingBackend::announce(std::string_view text, std::uint8_t priority) {
  record(fmt::format("announce {} {}", qor::debug_str(text), priority));
}

// Sizes come from the script and the size proposal is ignored. A widget of another type or without
// text gives widget_size; a stored text gives its entry in text_sizes, or text_size if it has
// none. With an entry of 40 by 16 for "OK", a button titled "OK" measures 40 by 16 and one titled
// "Go", without an entry, gets text_size.
qor_core::Size RecordingBackend::measure_label(GObject* widget, std::string_view,
                                               qor_core::SizeProposal) {
  ++script_->measure_calls;
  if (!G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_recording_widget_get_type())) {
    return script_->widget_size;
  }
  const std::optional<std::string>& text = reinterpret_cast<QorRecordingWidget*>(widget)->text;
  if (!text) return script_->widget_size;
  const auto found = script_->text_sizes.find(std::string_view(*text));
  return found != script_->text_sizes.end() ? found->second : script_->text_size;
}

std::optional<double> RecordingBackend::native_baseline(GObject*, std::string_view, double) {
  return script_->baseline;
}

// With log_placements off the call leaves no trace, not even a count, unlike update_node_widgets.
void RecordingBackend::place_child(GObject* widget, qor_core::Rect rect,
                                   const qor_core::Transition* transition) {
  if (!script_->log_placements) return;
  record(fmt::format("place {} {} {} {} {}{}", name_of(widget), qor::display_f64(rect.x),
                     qor::display_f64(rect.y), qor::display_f64(rect.width),
                     qor::display_f64(rect.height), transition != nullptr ? " animated" : ""));
}

void RecordingBackend::set_size_request(GObject* widget, double width, double height) {
  record(fmt::format("size request {} {} {}", name_of(widget), qor::display_f64(width),
                     qor::display_f64(height)));
}

// Returns text_size for every run without consulting text_sizes, so entries there affect
// measure_label but not this call.
qor_core::Size RecordingBackend::measure_text(const qor_core::TextRun&) {
  return script_->text_size;
}

void RecordingBackend::set_focus(GObject* widget, std::uint64_t node, bool focus) {
  record(fmt::format("focus {} {} {}", name_of(widget), node_name(node), flag(focus)));
}

void RecordingBackend::set_focusable(GObject* widget, std::uint64_t node, bool focusable) {
  record(fmt::format("focusable {} {} {}", name_of(widget), node_name(node), flag(focusable)));
}

void RecordingBackend::enable_gestures(GObject* widget, std::uint64_t node,
                                       qor_core::GestureKind kind) {
  record(
      fmt::format("gestures {} {} {}", name_of(widget), node_name(node), static_cast<int>(kind)));
}

void RecordingBackend::scroll_to(GObject* widget, double x, double y, double width, double height,
                                 bool animate) {
  record(fmt::format("scroll {} {} {} {} {} {}", name_of(widget), qor::display_f64(x),
                     qor::display_f64(y), qor::display_f64(width), qor::display_f64(height),
                     flag(animate)));
}

void RecordingBackend::set_window_drag_region(GObject* widget, bool region) {
  record(fmt::format("drag-region {} {}", name_of(widget), flag(region)));
}

// Registers the callback with the frame callbacks of qor_core and returns a guard that cancels it.
// Registration comes first because the id it returns goes into the log line.
qor_core::TickGuard RecordingBackend::add_tick_callback(
    GObject* widget, qor::UniqueFunction<void(const qor_core::FrameInfo&)> callback) {
  std::uint64_t id = qor_core::add_frame_callback(std::move(callback));
  record(fmt::format("tick {} {}", name_of(widget), id));
  // Captures the log by shared_ptr and not the backend, so a guard that outlives the backend can
  // still write its line. The id pairs the two lines: "tick 5v2 3" and later "cancel tick 3".
  return qor_core::TickGuard([log = log_, id] {
    log->push_back(fmt::format("cancel tick {}", id));
    qor_core::remove_frame_callback(id);
  });
}

// With replace_widgets off, std::nullopt reports that the widget is kept. With it on, a new widget
// named after the old one plus "+" is returned: "5v2" becomes "5v2+", and a second replacement
// "5v2++". The new one has no text, so it measures as widget_size until set_text is called.
std::optional<qor_core::GRef<GObject>> RecordingBackend::set_label_selectable(GObject* widget,
                                                                              bool selectable) {
  record(fmt::format("selectable {} {}", name_of(widget), flag(selectable)));
  if (!script_->replace_widgets) return std::nullopt;
  return make_widget(name_of(widget) + "+");
}

// Replaces the widget under the same rule and naming as set_label_selectable; the options
// themselves are not logged.
std::optional<qor_core::GRef<GObject>> RecordingBackend::set_text_field_options(
    GObject* widget, const qor_core::TextEntryOptions&) {
  record(fmt::format("text-field-options {}", name_of(widget)));
  if (!script_->replace_widgets) return std::nullopt;
  return make_widget(name_of(widget) + "+");
}

void RecordingBackend::set_opacity(GObject* widget, const qor_core::Transition* transition,
                                   double opacity) {
  record(fmt::format("opacity {} {}{}", name_of(widget), qor::display_f64(opacity),
                     transition != nullptr ? " animated" : ""));
}

void RecordingBackend::animate_frame(GObject* widget, qor_core::Rect target,
                                     const qor_core::Transition* transition, double width,
                                     double height) {
  record(fmt::format(
      "animate {} {} {} {} {} from {} {}{}", name_of(widget), qor::display_f64(target.x),
      qor::display_f64(target.y), qor::display_f64(target.width), qor::display_f64(target.height),
      qor::display_f64(width), qor::display_f64(height), transition != nullptr ? " animated" : ""));
}

void RecordingBackend::invalidate_canvas(GObject* widget,
                                         const std::vector<qor_core::CanvasItem>& items,
                                         double width, double height) {
  record(fmt::format("canvas {} {} items {} {}", name_of(widget), items.size(),
                     qor::display_f64(width), qor::display_f64(height)));
}

void RecordingBackend::set_cursor(GObject* widget, const qor_core::Cursor&) {
  record(fmt::format("cursor {}", name_of(widget)));
}

// Reports true for recording widgets and false for null or other types, whatever the value of
// destructive.
bool RecordingBackend::apply_destructive_style(GObject* widget, bool destructive) {
  record(fmt::format("destructive {} {}", name_of(widget), destructive));
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_recording_widget_get_type());
}

void RecordingBackend::install_menu_bar(const std::vector<qor_core::MenuItem>& items) {
  record(fmt::format("menu-bar {}", items.size()));
}

void RecordingBackend::attach_context_menu(GObject* widget, std::uint64_t node,
                                           const std::vector<qor_core::MenuItem>& items) {
  record(fmt::format("context-menu {} {} {}", name_of(widget), node_name(node), items.size()));
}

void RecordingBackend::attach_context_menu_fn(GObject* widget, std::uint64_t node,
                                              qor_core::ContextMenuBuilder) {
  record(fmt::format("context-menu-fn {} {}", name_of(widget), node_name(node)));
}

// The log line holds just the number of items, so a copy of the full list goes to
// header_item_lists for tests that check the content. The result is scripted, which lets a test
// play a backend that doesn't apply the items.
bool RecordingBackend::set_header_items(GObject* widget,
                                        const std::vector<qor_core::ToolbarOp>& items) {
  record(fmt::format("header-items {} {}", name_of(widget), items.size()));
  script_->header_item_lists.push_back(items);
  return script_->header_items_applied;
}

void RecordingBackend::update_toolbar_items(GObject* widget, const qor_core::ItemSpecList& items) {
  record(fmt::format("toolbar-items {} {}", name_of(widget), items.size()));
}

// Logs the index of the patch's variant alternative and the item id, keeps a copy of the patch in
// toolbar_patches, and reports true.
bool RecordingBackend::patch_toolbar_item(GObject* window, const qor_core::ItemPatch& patch) {
  record(fmt::format("toolbar-patch {} {} {}", name_of(window), patch.index(),
                     qor_core::patch_item_id(patch)));
  script_->toolbar_patches.push_back(patch);
  return true;
}

void RecordingBackend::apply_window_command(GObject* window,
                                            const qor_core::WindowCommand& command) {
  if (const auto* state = std::get_if<qor_core::window_command::SetState>(&command)) {
    record(fmt::format("window-state {} {}", name_of(window), static_cast<int>(state->state)));
    return;
  }
  if (const auto* frame = std::get_if<qor_core::window_command::SetFrame>(&command)) {
    // Origin and size are optional independently of each other: an origin of 10, 20 without a size
    // reads "origin 10,20 size none".
    record(fmt::format(
        "window-frame {} origin {} size {}", name_of(window),
        frame->origin ? fmt::format("{},{}", frame->origin->first, frame->origin->second) : "none",
        frame->size ? fmt::format("{}x{}", frame->size->first, frame->size->second) : "none"));
    return;
  }
  record(fmt::format("window-command {}", name_of(window)));
}

void RecordingBackend::install_drag_source(GObject* widget, qor_core::DragPayloadProvider) {
  record(fmt::format("drag-source {}", name_of(widget)));
}

void RecordingBackend::install_drop_target(GObject* widget, qor_core::DropTargetSpec) {
  record(fmt::format("drop-target {}", name_of(widget)));
}

// Erasing the entry makes a later with_state for this handle return std::nullopt. An unknown
// handle is logged and otherwise ignored.
void RecordingBackend::release_image_entry(std::uint64_t handle) {
  record(fmt::format("release-image {}", handle));
  script_->images.erase(handle);
}

std::optional<qor_core::ImageInfo> RecordingBackend::with_state(std::uint64_t handle) {
  record(fmt::format("image-state {}", handle));
  auto found = script_->images.find(handle);
  if (found == script_->images.end()) return std::nullopt;
  return found->second;
}

std::vector<qor_core::ImageFormat> RecordingBackend::supported_formats() {
  record("formats");
  return script_->formats;
}

// Fails with "no window" unless the script holds a window_capture, which is then returned and
// stays in place for later calls.
qor::Expected<qor_core::Bytes> RecordingBackend::capture_window() {
  record("capture-window");
  if (script_->window_capture) return *script_->window_capture;
  return qor::Expected<qor_core::Bytes>::failure("no window");
}

qor::Expected<qor_core::Bytes> RecordingBackend::capture_widget_window() {
  record("capture-widget-window");
  return qor::Expected<qor_core::Bytes>::failure("no window");
}

qor::Expected<qor_core::Bytes> RecordingBackend::capture_dialog(GObject* widget) {
  record(fmt::format("capture-dialog {}", name_of(widget)));
  return qor::Expected<qor_core::Bytes>::failure("no window");
}

void RecordingBackend::set_content_size(GObject* widget, double width, double height) {
  record(fmt::format("content-size {} {} {}", name_of(widget), qor::display_f64(width),
                     qor::display_f64(height)));
}

void RecordingBackend::close_dialog(GObject* widget) {
  record(fmt::format("close {}", name_of(widget)));
}

void RecordingBackend::present_dialog(GObject* widget) {
  record(fmt::format("present {}", name_of(widget)));
}

void RecordingBackend::set_window_title(GObject* widget, std::string_view title) {
  record(fmt::format("title {} {}", name_of(widget), qor::debug_str(title)));
}

void RecordingBackend::quit_application() { record("quit"); }

// Queries are logged as well as changes. The answer comes from the script and is not affected by
// set_color_scheme, which just logs.
bool RecordingBackend::is_dark() {
  record("is-dark");
  return script_->dark;
}

bool RecordingBackend::prefers_reduced_motion() {
  record("reduced-motion");
  return script_->reduced_motion;
}

void RecordingBackend::set_color_scheme(qor_core::Theme theme) {
  record(fmt::format("color-scheme {}", static_cast<int>(theme)));
}

// A count of 0 logs "badge 0" and stays distinct from no count, "badge none".
void RecordingBackend::set_badge_count(std::optional<std::uint64_t> count) {
  record(count ? fmt::format("badge {}", *count) : std::string("badge none"));
}

// Capabilities the script doesn't mention are Unsupported, so a test must list those it wants to
// rely on.
qor_core::SupportLevel RecordingBackend::capability_support(qor_core::Cap capability) {
  record(fmt::format("capability {}", static_cast<int>(capability)));
  auto found = script_->capabilities.find(capability);
  return found != script_->capabilities.end() ? found->second : qor_core::SupportLevel::Unsupported;
}

void RecordingBackend::set_visible(GObject* widget, bool visible) {
  record(fmt::format("visible {} {}", name_of(widget), flag(visible)));
}

bool RecordingBackend::toggle_split_pane(GObject* view) {
  record(fmt::format("toggle-split-pane {}", name_of(view)));
  return false;
}

bool RecordingBackend::set_split_panes_visible(GObject* view, bool sidebar, bool column) {
  record(fmt::format("split-panes {} {} {}", name_of(view), flag(sidebar), flag(column)));
  return false;
}

qor::Expected<qor::Unit> RecordingBackend::open_uri(std::string_view uri) {
  record(fmt::format("open-uri {}", qor::debug_str(uri)));
  return qor::Unit{};
}

void RecordingBackend::present_modal(std::uint64_t presentation,
                                     const qor_core::ModalRequest& request) {
  record(fmt::format("present-modal {} kind {}", presentation, request.index()));
}

void RecordingBackend::dismiss_presentation(std::uint64_t presentation) {
  record(fmt::format("dismiss-presentation {}", presentation));
}

std::vector<std::string> RecordingBackend::list_font_families() {
  record("font-families");
  return script_->font_families;
}

// Logs the request and the number of bytes and decodes nothing; no result for the request is
// delivered from here. The encode, canvas and PDF requests below are handled the same way.
void RecordingBackend::decode_image(std::uint64_t request, std::uint64_t handle,
                                    qor_core::Bytes bytes) {
  record(fmt::format("decode-image {} {} {}", request, handle, bytes.size()));
}

void RecordingBackend::encode_image(std::uint64_t request, const qor_core::ImageEncodeRequest&) {
  record(fmt::format("encode-image {}", request));
}

void RecordingBackend::render_canvas_image(std::uint64_t request,
                                           const qor_core::CanvasImageRequest&) {
  record(fmt::format("render-canvas-image {}", request));
}

void RecordingBackend::export_pdf(std::uint64_t request, const qor_core::PdfExportRequest&) {
  record(fmt::format("export-pdf {}", request));
}

// A null window is logged as "main", not as the "null" of name_of. The answer is the script's
// capture_checkpoint, whatever the window.
qor::Expected<qor_core::CaptureValue> RecordingBackend::request_capture(GObject* window,
                                                                        std::uint32_t capture) {
  record(
      fmt::format("request-capture {} {}", window != nullptr ? name_of(window) : "main", capture));
  return script_->capture_checkpoint;
}

qor::Expected<qor::Unit> RecordingBackend::start_tray(const std::vector<qor_core::StatusItem>&) {
  record("start-tray");
  return qor::Unit{};
}

void RecordingBackend::set_progress(std::uint8_t state, double value) {
  record(fmt::format("progress {} {}", state, qor::display_f64(value)));
}

qor::Expected<qor::Unit> RecordingBackend::hold_application(bool hold) {
  record(fmt::format("hold-application {}", hold));
  return qor::Unit{};
}

std::vector<qor_core::MonitorRecord> RecordingBackend::monitor_count() {
  record("monitors");
  return script_->monitors;
}

// The script picks the form of the shell. The line is written for a failed form too, so a test can
// see the attempt.
qor_core::WindowShell RecordingBackend::build_window_shell(std::uint64_t root,
                                                           const qor_core::AppDescription&,
                                                           bool transient) {
  const std::string name = node_name(root);
  const qor_core::WindowOpenForm form = script_->window_shell;
  record(
      fmt::format("window-shell {} transient {} form {}", name, transient, static_cast<int>(form)));
  // A failed shell has no widget: returning before make_widget leaves live_widgets unchanged.
  if (form == qor_core::WindowOpenForm::Failed) return {};
  return qor_core::WindowShell{form, make_widget(name)};
}

// Looks the frame up by the window's name and writes no log line; a window without an entry gives
// std::nullopt.
std::optional<qor_core::Rect> RecordingBackend::window_screen_frame(GObject* window) {
  auto found = script_->screen_frames.find(name_of(window));
  if (found == script_->screen_frames.end()) return std::nullopt;
  return found->second;
}

void RecordingBackend::on_edge_overshot(GObject* widget, std::uint64_t argument) {
  record(fmt::format("edge-overshot {} {}", name_of(widget), argument));
}

}  // namespace qor_testing
