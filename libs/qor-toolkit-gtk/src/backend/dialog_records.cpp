// Registered dialogs: their records, frame, presentation, size and closing.
#include "backend/dialog_records.hpp"

#include <adwaita.h>

#include <algorithm>
#include <utility>

#include "compat/qor_dialog.hpp"
#include "compat/toolbar_view.hpp"
#include "input/deferred_tasks.hpp"
#include "input/window_signals.hpp"
#include "layout/qor_cell.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/function.hpp"
#include "qor/num.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "shell/shell_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

// Keeps this thread's list of dialog records and takes a record from registration through its
// frame and first presentation to its close. Registration makes only the content container; the
// frame comes later, as a QorDialog or as a preferences window, and both ways end in
// `attach_dialog`, which wires the close signal and schedules the presentation. Idle tasks and
// signal handlers hold the record weakly and read its `closed` and `presented` flags to decide
// what is left to do. Borrows of the list end before GTK or the event sink is called, because
// either can come back into it.
constexpr double kMinimumDialogWidth = 640;
constexpr int kFallbackHeaderHeight = 47;

// The list shares its records, so a caller can finish working on one that has just left the list,
// as closing does.
struct DialogState {
  qor::BorrowCell<std::vector<SharedDialogRecord>> records;
};

thread_local constinit qor::ThreadSlot<DialogState> t_dialogs{"dialog records"};

// The first header bar among the widget's descendants, depth-first.
GtkWidget* find_header_bar(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // A child is tested before its own descendants, so an outer header bar wins over one nested
    // inside it.
    if (ADW_IS_HEADER_BAR(child)) return child;
    if (GtkWidget* found = find_header_bar(child)) return found;
  }
  return nullptr;
}

// The node of the backend window `window`, when the backend keeps a record of it.
std::optional<std::uint64_t> window_node(GtkWidget* window) {
  if (window == nullptr) return std::nullopt;
  const auto found = shell_records().windows.lookup(window);
  // An entry can be found and still hold an empty pointer, so both are tested before the node is
  // read.
  if (!found || !*found) return std::nullopt;
  return (*found)->node;
}

// Presents either kind of dialog, the first time or again. A QorDialog takes its parent with the
// present call; a plain window needs its transient parent and its modality set first, so that both
// hold when it is mapped.
void show_dialog_widget(GtkWidget* dialog, GtkWidget* parent) {
  if (is_qor_dialog(dialog)) {
    qor_dialog_present(dialog, parent);
    return;
  }
  // A parent that is gone, is no window or is the dialog itself leaves the transient link as it
  // was; the window is shown all the same.
  if (parent != nullptr && GTK_IS_WINDOW(parent) && parent != dialog) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(parent));
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_present(GTK_WINDOW(dialog));
}

// The dialog went away (closed by the user or by the tree): the record leaves the list, the
// dialog stops being the target of Escape, and the tree hears it.
void on_dialog_closed(const SharedDialogRecord& record) {
  // The flag goes up before anything below can run other code, so the tree hears of one closing
  // once. `forget_registered_dialog` relies on the same test: it sets the flag first, and a close
  // signal from its destroy ends here.
  if (record->closed) return;
  record->closed = true;
  // The handler's own shared pointer keeps the record alive after the list lets go of it.
  drop_dialog_records(record->content.get());
  if (record->dialog) drop_presented_dialog(record->dialog.get());
  // The tree hears three things in order: the dialog is inactive, its parent is active, the dialog
  // asks to close. The middle one is left out when the parent is gone or has no window record.
  emit_event(record->node, TreeEvent::ActiveChanged{false});
  const GRef<GtkWidget> parent = record->parent.lock();
  if (const auto parent_node = window_node(parent.get())) {
    emit_event(*parent_node, TreeEvent::ActiveChanged{true});
  }
  emit_event(record->node, TreeEvent::CloseRequested{});
}

// The first presentation, at the next idle moment after the frame is built.
void schedule_first_presentation(const SharedDialogRecord& record) {
  // Held weakly, so a record dropped before the idle moment is freed and the task finds nothing to
  // present.
  post_idle_task([weak = std::weak_ptr<DialogRecord>(record)] {
    const SharedDialogRecord held = weak.lock();
    if (!held || held->closed || held->presented || !held->dialog) return;
    // Set before the dialog is shown, so a close coming from within the call goes through the
    // dialog's close signal instead of the path for dialogs never shown. `dialog_content_size`
    // below needs the flag too.
    held->presented = true;
    const GRef<GtkWidget> parent = held->parent.lock();
    show_dialog_widget(held->dialog.get(), parent.get());
    // The settle time of captures counts from here. Presenting the dialog again later leaves this
    // time unchanged.
    held->presented_at = DialogClock::now();
    register_presented_dialog(held->dialog.get(), held->node);
    dialog_content_size(*held);
  });
}

// Step shared by both frames: the record keeps the dialog, hears its closing and presents it.
void attach_dialog(const SharedDialogRecord& record, GtkWidget* dialog) {
  record->dialog = GRef<GtkWidget>::retain(dialog);
  // The record owns the dialog and the dialog owns its handlers; a strong capture would close that
  // circle and neither would be freed.
  const std::weak_ptr<DialogRecord> weak(record);
  if (is_qor_dialog(dialog)) {
    qor_core::connect(dialog, "closed", [weak](GtkWidget*) {
      if (const SharedDialogRecord held = weak.lock()) on_dialog_closed(held);
    });
  } else {
    // A preferences window closes like any window; its record reports as a dialog's would.
    qor_core::connect(dialog, "close-request", gboolean{FALSE}, [weak](GtkWindow*) -> gboolean {
      if (const SharedDialogRecord held = weak.lock()) on_dialog_closed(held);
      // FALSE lets the window's normal close go on once the record has reported.
      return FALSE;
    });
  }
  schedule_first_presentation(record);
}

// Destroys a dialog without asking it to close. A QorDialog that has closed already is left alone,
// and `gtk_window_destroy` emits no "close-request", so a preferences window's handler doesn't
// run.
void destroy_dialog_widget(GtkWidget* dialog) {
  if (is_qor_dialog(dialog)) {
    if (!qor_dialog_is_closed(dialog)) gtk_window_destroy(GTK_WINDOW(dialog));
  } else if (GTK_IS_WINDOW(dialog)) {
    gtk_window_destroy(GTK_WINDOW(dialog));
  }
}

}  // namespace

SharedDialogRecord add_dialog_record(DialogRecord record) {
  auto shared = std::make_shared<DialogRecord>(std::move(record));
  t_dialogs.get().records.borrow_mut()->push_back(shared);
  return shared;
}

// The shared pointer is copied out, so the answer outlives both the borrow and a later removal
// from the list. Should two records have the same content, the one added first answers.
SharedDialogRecord dialog_record_of(GtkWidget* content) {
  if (content == nullptr) return nullptr;
  auto records = t_dialogs.get().records.borrow();
  for (const SharedDialogRecord& record : *records) {
    if (record->content.get() == content) return record;
  }
  return nullptr;
}

// For the preferences set-up, which knows the node but not the content widget.
SharedDialogRecord dialog_record_for_node(std::uint64_t node) {
  auto records = t_dialogs.get().records.borrow();
  for (const SharedDialogRecord& record : *records) {
    if (record->node == node) return record;
  }
  return nullptr;
}

void drop_dialog_records(GtkWidget* content) {
  std::vector<SharedDialogRecord> dropped;  // released after the borrow
  {
    auto records = t_dialogs.get().records.borrow_mut();
    // The records to keep move to the front in their old order and the matching ones to the tail:
    // dropping A from A, B, A leaves B in the list and moves both A records out. Releasing a
    // record can release widgets, whose handlers may look into this list, so none is destroyed
    // while it is borrowed.
    auto kept = std::stable_partition(records->begin(), records->end(),
                                      [&](const auto& r) { return r->content.get() != content; });
    std::move(kept, records->end(), std::back_inserter(dropped));
    records->erase(kept, records->end());
  }
}

// `widget` itself is not tested, just what lies below it. A null answer is ordinary, and
// `capture_dialog` then takes the whole dialog.
GtkWidget* find_sheet_widget(GtkWidget* widget) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (g_strcmp0(gtk_widget_get_css_name(child), "sheet") == 0) return child;
    if (GtkWidget* found = find_sheet_widget(child)) return found;
  }
  return nullptr;
}

std::size_t dialog_record_count() { return t_dialogs.get().records.borrow()->size(); }

// Makes the content container and its record but no dialog yet. The caller gets a borrowed
// pointer, which it then uses as the key for the other operations on this dialog.
GtkWidget* register_dialog(std::uint64_t node, std::string_view title, GtkWidget* parent,
                           double width, double height) {
  // The record owns the container until the dialog's frame parents it.
  GtkWidget* content = GTK_WIDGET(g_object_ref_sink(new_layout_fixed()));
  DialogRecord record;
  record.node = node;
  // Takes over the reference made by `g_object_ref_sink` without adding another.
  record.content = GRef<GtkWidget>::adopt(content);
  record.parent.set(parent);
  record.title = std::string(title);
  record.width = width;
  record.height = height;
  (void)add_dialog_record(std::move(record));
  return content;
}

// Runs when a first child is attached. The content widget keeps its identity and just moves into
// the new frame, so the tree's pointer to it stays valid.
void build_dialog_chrome(const SharedDialogRecord& record) {
  // A preferences window counts as a frame too, so a record that has one gets no QorDialog
  // besides.
  if (!record || record->dialog || record->closed) return;
  GtkWidget* dialog = qor_dialog_new();
  qor_dialog_set_title(dialog, record->title.c_str());
  GtkWidget* view = toolbar_view_new();
  toolbar_view_add_top_bar(view, adw_header_bar_new());
  GtkWidget* cell = new_fill_cell();
  // Content larger than the cell is clipped at its edge instead of being painted over the rest of
  // the frame.
  gtk_widget_set_overflow(cell, GTK_OVERFLOW_HIDDEN);
  // A widget can have one parent at a time, so the content must leave its old one before the new
  // cell takes it.
  if (GtkWidget* parent = gtk_widget_get_parent(record->content.get())) {
    if (is_qor_cell(parent)) {
      remove_cell_child(parent, record->content.get());
    } else {
      gtk_widget_unparent(record->content.get());
    }
  }
  attach_cell_child(cell, record->content.get());
  const std::uint64_t node = record->node;
  // No allocation is -1 × -1, so the first one is reported whatever its size.
  auto last = std::make_shared<std::pair<int, int>>(-1, -1);
  set_cell_allocate_hook(
      cell, qor::share_fn<void(int, int)>([node, last](int w, int h) {
        // GTK may allocate the same size again and again, and just a change goes to the tree: 640
        // × 400 twice and then 700 × 400 gives two events.
        if (*last == std::pair{w, h}) return;
        *last = {w, h};
        emit_event(node, TreeEvent::WindowResized{static_cast<double>(w), static_cast<double>(h)});
      }));
  toolbar_view_set_content(view, cell);
  qor_dialog_set_child(dialog, view);
  // Comes last, so the frame is complete when its presentation is scheduled.
  attach_dialog(record, dialog);
}

int dialog_header_height(std::optional<int> measured) noexcept {
  if (!measured) return 0;
  return *measured <= 0 ? kFallbackHeaderHeight : *measured;
}

void dialog_content_size(const DialogRecord& record) {
  // A resize can arrive at any stage. Before the first presentation the size just stays in the
  // record, and the scheduled task calls this again once the dialog is shown.
  if (!record.presented || record.closed || !record.dialog) return;
  GtkWidget* dialog = record.dialog.get();
  if (!is_qor_dialog(dialog)) return;  // a preferences window sizes itself
  std::optional<int> measured;
  if (GtkWidget* header = find_header_bar(dialog)) {
    int natural = 0;
    // The -1 asks for the height with no particular width given.
    gtk_widget_measure(header, GTK_ORIENTATION_VERTICAL, -1, nullptr, &natural, nullptr, nullptr);
    measured = natural;
  }
  // Content of 500 × 300 under a header bar of 47 asks for 640 × 347; at 800 wide it keeps its
  // 800. A NaN width fails the comparison and gives 640 as well.
  const double width = record.width > kMinimumDialogWidth ? record.width : kMinimumDialogWidth;
  qor_dialog_set_content_width(dialog, qor::to_native_px(width));
  qor_dialog_set_content_height(dialog,
                                qor::to_native_px(dialog_header_height(measured) + record.height));
}

bool present_registered_dialog(GtkWidget* content) {
  const SharedDialogRecord record = dialog_record_of(content);
  if (!record) return false;
  // The answer below is true even when nothing is shown here: it says that the content belongs to
  // a dialog.
  if (record->presented && record->dialog && !record->closed) {
    const GRef<GtkWidget> parent = record->parent.lock();
    show_dialog_widget(record->dialog.get(), parent.get());
  }
  return true;
}

bool close_registered_dialog(GtkWidget* content) {
  const SharedDialogRecord record = dialog_record_of(content);
  if (!record) return false;
  if (record->closed) return true;
  // Nothing is marked or dropped on this path. The dialog's close signal leads to
  // `on_dialog_closed`, which does both and would return without reporting if the flag were
  // already set.
  if (record->dialog && record->presented) {
    GtkWidget* dialog = record->dialog.get();
    if (is_qor_dialog(dialog)) {
      qor_dialog_close(dialog);
    } else {
      gtk_window_close(GTK_WINDOW(dialog));
    }
    return true;
  }
  // Set before the destroy, so neither a close signal nor the pending first presentation acts on
  // this record any more.
  record->closed = true;
  drop_dialog_records(content);
  if (record->dialog) destroy_dialog_widget(record->dialog.get());
  // Posted so that the tree is not called back in the middle of its own close operation. The task
  // copies the node, as the record may be gone by then.
  post_idle_task([node = record->node] { emit_event(node, TreeEvent::CloseRequested{}); });
  return true;
}

bool forget_registered_dialog(GtkWidget* content) {
  const SharedDialogRecord record = dialog_record_of(content);
  if (!record) return false;
  // With the flag up first, a close signal from the destroy below finds the record closed and
  // sends the tree nothing.
  record->closed = true;
  drop_dialog_records(content);
  if (record->dialog) {
    drop_presented_dialog(record->dialog.get());
    destroy_dialog_widget(record->dialog.get());
  }
  return true;
}

bool resize_registered_dialog(GtkWidget* content, double width, double height) {
  const SharedDialogRecord record = dialog_record_of(content);
  if (!record) return false;
  // A preferences window reads these once, when it is made; a later resize changes the record but
  // not the window.
  record->width = width;
  record->height = height;
  dialog_content_size(*record);
  return true;
}

bool retitle_registered_dialog(GtkWidget* content, std::string_view title) {
  const SharedDialogRecord record = dialog_record_of(content);
  if (!record) return false;
  record->title = std::string(title);
  if (record->dialog && GTK_IS_WINDOW(record->dialog.get())) {
    gtk_window_set_title(GTK_WINDOW(record->dialog.get()), record->title.c_str());
  }
  return true;
}

// Gives the node's dialog a preferences window as its frame, or answers the one it already has. It
// must come before a child is attached to the content, because `build_dialog_chrome` would then
// have made a QorDialog and the answer would be null. The pointer is borrowed; the record holds
// the reference.
AdwPreferencesWindow* configure_preferences_dialog(std::uint64_t node) {
  const SharedDialogRecord record = dialog_record_for_node(node);
  if (!record || record->closed) return nullptr;
  if (record->dialog) {
    GtkWidget* dialog = record->dialog.get();
    return ADW_IS_PREFERENCES_WINDOW(dialog) ? ADW_PREFERENCES_WINDOW(dialog) : nullptr;
  }
  GtkWidget* window = adw_preferences_window_new();
  gtk_window_set_title(GTK_WINDOW(window), record->title.c_str());
  // The window opens at the size it was registered with, not at libadwaita's own default.
  if (record->width > 0 && record->height > 0) {
    gtk_window_set_default_size(GTK_WINDOW(window), qor::to_native_px(record->width),
                                qor::to_native_px(record->height));
  }
  record->preferences = true;
  attach_dialog(record, window);
  return ADW_PREFERENCES_WINDOW(window);
}

}  // namespace qor_toolkit_gtk
