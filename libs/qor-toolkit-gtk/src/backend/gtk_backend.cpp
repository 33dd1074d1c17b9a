// The backend object: event sink, widget retention and unmount, image queries, and the node
// widget operations, each handed to the unit of its subject.
#include "qor_toolkit_gtk/gtk_backend.hpp"

#include <adwaita.h>

#include <cmath>
#include <utility>

#include "backend/backend_state.hpp"
#include "backend/dialog_records.hpp"
#include "backend/modal_requests.hpp"
#include "backend/window_capture.hpp"
#include "corrections/decoration_names.hpp"
#include "corrections/removed_focus.hpp"
#include "images/image_records.hpp"
#include "images/picture_source.hpp"
#include "input/focus.hpp"
#include "input/frame_ticks.hpp"
#include "input/gestures.hpp"
#include "input/input_records.hpp"
#include "layout/child_placement.hpp"
#include "layout/cover_placement.hpp"
#include "layout/layout_records.hpp"
#include "layout/native_measure.hpp"
#include "layout/native_sizing.hpp"
#include "layout/qor_cell.hpp"
#include "lists/list_records.hpp"
#include "lists/list_views.hpp"
#include "menus/menu_records.hpp"
#include "motion/motion.hpp"
#include "motion/motion_records.hpp"
#include "qor/num.hpp"
#include "qor_contract/placeholder.hpp"
#include "qor_core/native_kind.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"
#include "readout/widget_readout.hpp"
#include "shell/launcher_updates.hpp"
#include "structure/nav_menu.hpp"
#include "structure/page_container.hpp"
#include "structure/structural_widgets.hpp"
#include "structure/structure_records.hpp"
#include "text/label_record.hpp"
#include "text/text_measure.hpp"
#include "transfer/drag_source.hpp"
#include "transfer/drop_target.hpp"
#include "widgets/leaf_records.hpp"
#include "widgets/node_widgets.hpp"
#include "widgets/text_field_options.hpp"
#include "widgets/widget_cursor.hpp"

namespace qor_toolkit_gtk {
namespace {

// Takes the tree's operations on node widgets and hands each to the unit that does the work,
// keeping for itself the type checks, the choice of builder and the teardown. An object that is no
// GtkWidget is ignored or gets an empty answer. The backend holds the renderer table and a weak
// link to the main content; the event sink, images, windows and per-widget records are shared
// state reached through functions. A node's widget is created, attached, updated and placed, and
// at last unmounted, which releases its window or dialog, then its records, then its place in the
// parent.
void unparent_if_parented(GtkWidget* widget) {
  if (gtk_widget_get_parent(widget) != nullptr) gtk_widget_unparent(widget);
}

// Takes the widget out through its container's own removal call, since these containers keep data
// of their own for a child. With a parent of another class, or none, nothing happens.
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

// Drops the widget's record from each table, in the order given.
template <class... Tables>
void remove_from(GtkWidget* widget, const Tables&... tables) {
  ((void)tables.remove(widget), ...);
}

// Takes the widget out of the backend's records, in the order later records may rely on.
void forget_node_widget(GtkWidget* widget) {
  // The tables are looked up by widget pointer. An address can be used again once a widget is
  // freed, so an entry left behind could answer for a different widget.
  const LeafRecords& leaf = leaf_records();
  const LayoutRecords& layout = layout_records();
  const ListRecords& lists = list_records();
  const StructureRecords& structure = structure_records();
  const MenuRecords& menus = menu_records();
  remove_from(widget, leaf.widget_classes);
  qor_contract::forget_widget(widget);
  remove_from(widget, motion_records().animations, motion_records().child_positions,
              layout.placement_exempt, text_records().label_texts, leaf.button_contents,
              layout.cover_nodes, layout.sheet_covers);
  forget_cover(widget);
  remove_from(widget, lists.tree_states, lists.list_states);
  forget_list_widget(widget);
  remove_from(widget, structure.nav_menus);
  // These menus hang on the widget as hand-parented children, which GTK wants unparented before
  // their parent is finalized. Removing the record hands its references over, so they last through
  // the loop.
  if (auto menu_widgets = menus.menu_widgets.remove(widget)) {
    for (const qor_core::GRef<GObject>& menu : *menu_widgets) {
      unparent_if_parented(GTK_WIDGET(menu.get()));
    }
  }
  // The context popover is treated the same way; one that has already lost its parent is just
  // released.
  if (auto popover = menus.context_popovers.remove(widget)) {
    unparent_if_parented(GTK_WIDGET(popover->get()));
  }
  remove_from(widget, structure.containers, leaf.widget_texts, input_records().gesture_marks,
              structure.page_widgets, structure.pane_roles);
  forget_structural_widget(widget);
  // Among these goes the capture slot. A capture step still waiting for a frame shares the slot
  // and can complete it without the table.
  remove_from(widget, menus.context_menu_builders, menus.context_menu_wired, structure.row_headers,
              lists.row_keys, leaf.choice_lists, image_records().capture_slots);
  forget_picture(widget);
}

}  // namespace

// Taken by value and moved in, so the backend owns the table in which it looks kinds up to create,
// update, measure and unmount.
GtkBackend::GtkBackend(qor_contract::RendererRegistry renderers)
    : renderers_(std::move(renderers)) {}

GtkBackend::~GtkBackend() = default;

void GtkBackend::set_event_sink(EventSink sink) {
  EventSink previous;  // released after the borrow
  {
    auto slot = backend_state().event_sink.borrow_mut();
    // The old sink is swapped out rather than overwritten: destroying it can run code that reaches
    // for the slot, which is still borrowed here.
    previous = std::exchange(*slot, std::move(sink));
  }
}

// The link is weak, so the backend doesn't keep the main content alive. Users of it lock it first
// and must handle an empty result.
void GtkBackend::set_main_content(GtkWidget* widget) { main_content_.set(G_OBJECT(widget)); }

qor_core::GRef<GObject> GtkBackend::retain_widget(GObject* widget) {
  return qor_core::GRef<GObject>::retain(widget);
}

// Runs a renderer's unmount function and no other. A kind that isn't in the table, or whose
// renderer has no such function, is passed over.
void GtkBackend::dispatch_named_handler(std::string_view kind, GObject* widget) {
  const auto found = renderers_.find(kind);
  if (found == renderers_.end() || found->second.unmount == nullptr) return;
  found->second.unmount(*this, GTK_WIDGET(widget));
}

// The reference is taken by value, so the widget lives through every step below, even as its
// window, its records and its parent let go of it.
void GtkBackend::unmount_node(qor_core::GRef<GObject> widget) {
  if (!widget || !GTK_IS_WIDGET(widget.get())) return;
  GtkWidget* gtk_widget = GTK_WIDGET(widget.get());
  // A window root's content goes with its window or dialog.
  (void)release_opened_window(gtk_widget);
  (void)forget_registered_dialog(gtk_widget);
  forget_node_widget(gtk_widget);
  // If the dialog or window was destroyed above, the widget may have no parent left, which is
  // accepted.
  detach_from_parent(gtk_widget);
}

// Looks up a registered image by its handle. The info is copied out, so the answer doesn't point
// into the table once the borrow ends; an unknown or released handle gives none.
std::optional<qor_core::ImageInfo> GtkBackend::with_state(std::uint64_t handle) {
  auto images = image_records().images.borrow();
  const auto found = images->find(handle);
  if (found == images->end()) return std::nullopt;
  return found->second.info;
}

// Releasing an unknown handle, or the same one twice, does nothing.
void GtkBackend::release_image_entry(std::uint64_t handle) {
  std::optional<ImageEntry> released;  // dropped after the borrow
  {
    auto images = image_records().images.borrow_mut();
    if (auto found = images->find(handle); found != images->end()) {
      // The entry is moved out before it is erased, so the erase frees just an empty shell and the
      // image itself goes once the table is no longer borrowed.
      released.emplace(std::move(found->second));
      images->erase(found);
    }
  }
}

// Chooses who makes a node's widget. List cells and kinds outside the native set go to the
// renderer table; the others are offered to the leaf builder and then to the structural one, each
// of which may decline. A kind that nobody builds still gets a placeholder, so the tree has a
// widget to attach and place.
qor_core::GRef<GObject> GtkBackend::create_node_widgets(std::string_view kind, qor::AnyRef props,
                                                        std::uint64_t node) {
  using qor_core::NativeKind;
  const NativeKind native = qor_core::native_kind_of(kind);
  if (native == NativeKind::ListCell || native == NativeKind::Other) {
    const auto found = renderers_.find(kind);
    if (found == renderers_.end()) return qor_contract::build_placeholder(kind);
    // `build` is called without the null test that `update` and `unmount` get, so a registered
    // renderer must supply it.
    return found->second.build(*this, props, qor_core::NodeId::from_bits(node));
  }
  if (auto widget = build_leaf_widget(native, kind, props, node)) return std::move(*widget);
  if (auto widget = build_structural_widget(native, kind, props, node)) return std::move(*widget);
  // Foreign props, or a kind whose widgets come with later work.
  return qor_contract::build_placeholder(kind);
}

// The native update is asked first and ends the matter when it answers true. What it declines goes
// to the kind's renderer, if there is one with an update function. The transition is not used
// here.
void GtkBackend::update_node_widgets(GObject* widget, qor_core::NativeKind native,
                                     std::string_view kind, qor::AnyRef update,
                                     const qor_core::Transition*) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  if (update_native_widget(GTK_WIDGET(widget), native, update, main_content_)) return;
  const auto found = renderers_.find(kind);
  if (found == renderers_.end() || found->second.update == nullptr) return;
  found->second.update(*this, GTK_WIDGET(widget), update);
}

void GtkBackend::attach_child(GObject* ancestor, GObject* child, std::uint32_t position) {
  if (!GTK_IS_WIDGET(ancestor) || !GTK_IS_WIDGET(child)) return;
  // A registered dialog gets its frame with its first child.
  if (const SharedDialogRecord dialog = dialog_record_of(GTK_WIDGET(ancestor))) {
    // The frame is built around the ancestor, which stays the dialog's content, so the child below
    // goes into the same widget with or without a frame. A preferences window fills `dialog` as
    // well and keeps this from running.
    if (!dialog->dialog) build_dialog_chrome(dialog);
  }
  offer_attached_menu(GTK_WIDGET(ancestor), GTK_WIDGET(child));
  // A container that takes the child as a page has placed it already; otherwise the child goes in
  // at `position`.
  if (!assemble_container_page(GTK_WIDGET(ancestor), GTK_WIDGET(child))) {
    attach_node_child(GTK_WIDGET(ancestor), GTK_WIDGET(child), position);
  }
  // Runs after both ways of attaching, when the child is already in place.
  name_decorations_added(GTK_WIDGET(child));
}

void GtkBackend::detach_child(GObject* ancestor, GObject* child) {
  if (!GTK_IS_WIDGET(ancestor) || !GTK_IS_WIDGET(child)) return;
  // Mirrors `attach_child`: the page container is asked first, and just a child it didn't hold as
  // a page is detached the ordinary way.
  if (remove_container_page(GTK_WIDGET(ancestor), GTK_WIDGET(child))) return;
  detach_node_child(GTK_WIDGET(ancestor), GTK_WIDGET(child));
}

// The transition is left unused; a move that has one comes through `animate_frame`.
void GtkBackend::place_child(GObject* widget, qor_core::Rect rect, const qor_core::Transition*) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  place_node_child(GTK_WIDGET(widget), rect);
}

// Focus, gestures, scrolling and frames: the input controllers.

void GtkBackend::set_focus(GObject* widget, std::uint64_t, bool focus) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  move_focus(GTK_WIDGET(widget), focus);
}

void GtkBackend::set_focusable(GObject* widget, std::uint64_t node, bool focusable) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  make_focusable(GTK_WIDGET(widget), node, focusable);
}

void GtkBackend::enable_gestures(GObject* widget, std::uint64_t node, qor_core::GestureKind kind) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  install_gesture(GTK_WIDGET(widget), node, kind);
}

// The last flag is not passed on, so the rectangle is revealed in the same way whatever it says.
void GtkBackend::scroll_to(GObject* widget, double x, double y, double width, double height, bool) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  reveal_rect(GTK_WIDGET(widget), x, y, width, height);
}

void GtkBackend::on_edge_overshot(GObject* widget, std::uint64_t node) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  report_top_overshoot(GTK_WIDGET(widget), node);
}

qor_core::TickGuard GtkBackend::add_tick_callback(
    GObject* widget, qor::UniqueFunction<void(const qor_core::FrameInfo&)> callback) {
  // Without a widget the callback is destroyed without having run, and the caller gets a default
  // guard, so it needs no case of its own.
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return {};
  return add_frame_callback(GTK_WIDGET(widget), std::move(callback));
}

// The namespace has to be spelled out: inside the class the bare name finds this member and not
// the free function. `measure_text` and `list_font_families` do the same.
bool GtkBackend::toggle_split_pane(GObject* view) {
  return view != nullptr && GTK_IS_WIDGET(view) &&
         qor_toolkit_gtk::toggle_split_pane(GTK_WIDGET(view));
}
// False can mean that the object was no widget as well as that the panes were not changed.
bool GtkBackend::set_split_panes_visible(GObject* view, bool sidebar, bool column) {
  return view != nullptr && GTK_IS_WIDGET(view) &&
         show_split_panes(GTK_WIDGET(view), sidebar, column);
}

qor_core::NativeInspection GtkBackend::inspect_widget(GObject* widget) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return {};
  return inspect_native_widget(GTK_WIDGET(widget));
}
void GtkBackend::apply_accessibility(GObject* widget, const qor_core::AccessibilityInfo& info) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  apply_widget_accessibility(GTK_WIDGET(widget), info);
}

// The provider is moved on to the controller; for an object that is no widget it is destroyed
// unused.
void GtkBackend::install_drag_source(GObject* widget, DragPayloadProvider provider) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  install_drag_source_controller(GTK_WIDGET(widget), std::move(provider));
}
void GtkBackend::install_drop_target(GObject* widget, DropTargetSpec target) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  install_drop_target_controller(GTK_WIDGET(widget), std::move(target));
}

qor::Expected<qor_core::Bytes> GtkBackend::capture_window() {
  // The lock gives a counted reference for the length of the call, so the content can't be freed
  // while it is captured. The picture holds the content alone, without the window around it.
  const qor_core::GRef<GObject> content = main_content_.lock();
  if (!content) return qor::Expected<qor_core::Bytes>::failure("no window");
  return capture_window_png(GTK_WIDGET(content.get()));
}
// The whole toplevel, so the window's own decorations are in the picture.
qor::Expected<qor_core::Bytes> GtkBackend::capture_widget_window() {
  const qor_core::GRef<GObject> content = main_content_.lock();
  if (!content) return qor::Expected<qor_core::Bytes>::failure("no window");
  GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(content.get()));
  // Content that is alive but in no window has no root. That gets a text of its own, apart from
  // content that is gone.
  if (root == nullptr) return qor::Expected<qor_core::Bytes>::failure("no window root");
  return capture_window_png(GTK_WIDGET(root));
}
// A registered dialog is captured by its sheet; any other view directly.
qor::Expected<qor_core::Bytes> GtkBackend::capture_dialog(GObject* widget) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) {
    return qor::Expected<qor_core::Bytes>::failure("no widget");
  }
  GtkWidget* view = GTK_WIDGET(widget);
  if (const SharedDialogRecord record = dialog_record_of(view)) {
    if (!record->dialog) return qor::Expected<qor_core::Bytes>::failure("dialog not presented");
    GtkWidget* sheet = find_sheet_widget(record->dialog.get());
    // A dialog with no sheet below it, as a preferences window may be, is captured whole.
    return capture_window_png(sheet != nullptr ? sheet : record->dialog.get());
  }
  return capture_window_png(view);
}

// The per-kind size table, with the records the backend keeps about the widget.
qor_core::Size GtkBackend::measure_label(GObject* widget, std::string_view kind,
                                         qor_core::SizeProposal proposal) {
  // A default size, not a failure, so layout can go on.
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return {};
  return measure_node_widget(*this, renderers_, GTK_WIDGET(widget), kind, proposal);
}
std::optional<double> GtkBackend::native_baseline(GObject* widget, std::string_view kind,
                                                  double width) {
  // None says that there is no baseline, which a 0 could not, being a position itself.
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return std::nullopt;
  return native_baseline_at(GTK_WIDGET(widget), kind, width);
}
// Goes to the sizing of scroll content; GTK's own size request is not set here.
void GtkBackend::set_size_request(GObject* widget, double width, double height) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  size_scroll_content(GTK_WIDGET(widget), width, height);
}
// The run's logical size.
qor_core::Size GtkBackend::measure_text(const qor_core::TextRun& run) {
  const TextMetrics metrics = qor_toolkit_gtk::measure_text(run.text, run.font, run.size_px);
  return {metrics.logical_width, metrics.logical_height};
}
// The entry changes in place; a text field never needs another native class.
std::optional<qor_core::GRef<GObject>> GtkBackend::set_text_field_options(
    GObject* widget, const qor_core::TextEntryOptions& options) {
  if (widget != nullptr && GTK_IS_WIDGET(widget))
    apply_text_field_options(GTK_WIDGET(widget), options);
  // No replacement widget is answered, so the one the tree holds stays in use.
  return std::nullopt;
}
void GtkBackend::set_opacity(GObject* widget, const qor_core::Transition* transition,
                             double opacity) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  set_widget_opacity(GTK_WIDGET(widget), opacity, transition);
}
void GtkBackend::animate_frame(GObject* widget, qor_core::Rect target,
                               const qor_core::Transition* transition, double width,
                               double height) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  animate_widget_frame(GTK_WIDGET(widget), target, transition, width, height);
}
// The style class set keeps each class once, so a repeated call adds nothing.
bool GtkBackend::apply_destructive_style(GObject* widget, bool destructive) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return false;
  if (destructive) gtk_widget_add_css_class(GTK_WIDGET(widget), "destructive-action");
  // True says that the object is a widget, whatever `destructive` was; it doesn't tell whether a
  // class was added.
  return true;
}
// The two sizes are not passed on; the drawing is stored from the items alone.
void GtkBackend::invalidate_canvas(GObject* widget, const std::vector<qor_core::CanvasItem>& items,
                                   double, double) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  store_canvas_drawing(GTK_WIDGET(widget), items);
}
void GtkBackend::set_cursor(GObject* widget, const qor_core::Cursor& cursor) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  apply_cursor(GTK_WIDGET(widget), cursor);
}
// A count of 0 shows no badge; progress and urgency stay as they were.
void GtkBackend::set_badge_count(std::optional<std::uint64_t> count) {
  // A copy of the whole launcher state, since the update takes all of it and a fresh one would
  // clear the other fields.
  qor_platform_linux::LauncherProps props = launcher_state();
  // An empty count is not equal to 0 and passes through as none: 5 stays 5, while 0 and none both
  // end as none.
  props.count = count == std::uint64_t{0} ? std::nullopt : count;
  update_launcher_entry(props);
}
void GtkBackend::set_visible(GObject* widget, bool visible) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  set_visible_placing_focus(GTK_WIDGET(widget), visible);
}
// A label changes in place; no other widget is selectable.
std::optional<qor_core::GRef<GObject>> GtkBackend::set_label_selectable(GObject* widget,
                                                                        bool selectable) {
  if (widget != nullptr && GTK_IS_LABEL(widget))
    gtk_label_set_selectable(GTK_LABEL(widget), selectable);
  return std::nullopt;
}
std::vector<std::string> GtkBackend::list_font_families() {
  std::vector<std::string> names;
  // The list is a temporary that lives as long as the loop, so the names can be moved out of it
  // instead of copied.
  for (FontFamilyInfo& family : qor_toolkit_gtk::list_font_families()) {
    names.push_back(std::move(family.name));
  }
  return names;
}
// A modal request goes over the first active secondary window, else over the main window.
void GtkBackend::present_modal(std::uint64_t presentation, const qor_core::ModalRequest& request) {
  qor_core::GRef<GtkWidget> over;
  {
    // The borrow covers the search alone. Presenting comes after this block, as it can open or
    // close windows and so change the list.
    auto opened = shell_state().opened.borrow();
    for (const OpenedWindow& entry : *opened) {
      const qor_core::GRef<GtkWindow> window = entry.window.lock();
      // An entry whose window is gone locks to nothing and is skipped.
      if (window && gtk_window_is_active(window.get())) {
        over = entry.content.lock();
        // An active window whose content is gone doesn't end the search; if no other is found, the
        // main content takes its place.
        if (over) break;
      }
    }
  }
  if (!over) over = main_content_.lock().cast<GtkWidget>();
  GtkRoot* root = over ? gtk_widget_get_root(over.get()) : nullptr;
  // Content that is in no window, or no content at all, gives a null parent, and the request is
  // still presented.
  GtkWindow* parent = root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  present_modal_request(presentation, request, parent);
}
// `presentation` is the number that was given to `present_modal` for the same request.
void GtkBackend::dismiss_presentation(std::uint64_t presentation) {
  dismiss_modal_request(presentation);
}

// The callbacks are moved to the list view, which has them from then on; for an object that is no
// widget they are destroyed unbound.
void GtkBackend::bind_list(GObject* widget, qor_core::ListCallbacks callbacks) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  bind_list_view(GTK_WIDGET(widget), std::move(callbacks));
}

// Takes ownership of its callbacks on the same terms as `bind_list`.
void GtkBackend::bind_tree(GObject* widget, qor_core::TreeViewCallbacks callbacks) {
  if (widget == nullptr || !GTK_IS_WIDGET(widget)) return;
  bind_tree_view(GTK_WIDGET(widget), std::move(callbacks));
}

}  // namespace qor_toolkit_gtk
