// QorCell: a GtkWidget subclass that lays its children out at given frames (frame mode) or over
// its whole allocation (fill mode).
#include "layout/qor_cell.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor/num.hpp"
#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kTypeName = "QorCell";

struct FramedChild {
  qor_core::GRef<GObject>
      child;  // keeps the key's address from being reused while the entry exists
  qor_core::Rect frame;
};

struct CellData {
  qor::BorrowCell<CellWidthChanged> width_changed;
  qor::BorrowCell<CellMeasureHeight> measure_height;
  qor::BorrowCell<std::unordered_map<GtkWidget*, FramedChild>> frames;
  qor::BorrowCell<CellAllocateHook> allocate_hook;
  int last_width = 0;
  bool in_width_callback = false;
  bool fill_children = false;
};

struct QorCell {
  GtkWidget parent_instance;
};
struct QorCellClass {
  GtkWidgetClass parent_class;
};

gint g_private_offset = 0;
gpointer g_parent_class = nullptr;

CellData& data_of(gpointer cell) {
  return *static_cast<CellData*>(G_STRUCT_MEMBER_P(cell, g_private_offset));
}

CellData& checked_data(GtkWidget* cell) {
  if (!is_qor_cell(cell)) qor::panic("not a QorCell");
  return data_of(cell);
}

template <class F>
F copy_slot(const qor::BorrowCell<F>& slot) {
  return *slot.borrow();
}

int ceil_px(double value) noexcept { return qor::sat_cast<int>(std::ceil(value)); }

// The height a frame-mode cell asks for: its callback's answer when positive, else the lowest
// frame edge.
int frame_mode_height(GtkWidget* cell, CellData& data) {
  if (CellMeasureHeight measure = copy_slot(data.measure_height)) {
    const double height = (*measure)(cell);
    if (height > 0) return ceil_px(height);
  }
  int lowest = 0;
  for (const auto& [child, framed] : *data.frames.borrow()) {
    lowest = std::max(lowest, ceil_px(framed.frame.y + framed.frame.height));
  }
  return lowest;
}

void call_width_changed(GtkWidget* cell, CellData& data, int width) {
  CellWidthChanged callback = copy_slot(data.width_changed);
  if (!callback) return;
  data.last_width = width;
  data.in_width_callback = true;
  qor::ffi_guard([&] { (*callback)(cell, width); });
  data.in_width_callback = false;
}

// The size `child` is given: at least its minimum width, and at least its minimum height for
// that width, as GTK asks of a child it allocates (a wrapping label needs more lines when
// narrower). The child's own allocation asks for the same measure, so GTK's size cache answers
// it once; a height for no width was a second measure of the whole subtree at each allocation
// (a list's every row) and could leave a wrapped label short of its lines.
std::pair<int, int> allocated_size(GtkWidget* child, int width, int height) {
  int min_width = 0, min_height = 0;
  gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr, nullptr, nullptr);
  const int given_width = std::max(width, min_width);
  gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, given_width, &min_height, nullptr, nullptr,
                     nullptr);
  return {given_width, std::max(height, min_height)};
}

void allocate_filled(GtkWidget* cell, CellData& data, int width, int height) {
  if (CellAllocateHook hook = copy_slot(data.allocate_hook)) {
    qor::ffi_guard([&] { (*hook)(width, height); });
  }
  for (GtkWidget* child = gtk_widget_get_first_child(cell); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    const auto [given_width, given_height] = allocated_size(child, width, height);
    gtk_widget_allocate(child, given_width, given_height, -1, nullptr);
  }
}

void allocate_framed(GtkWidget* cell, CellData& data, int width) {
  if (width > 0 && width != data.last_width) call_width_changed(cell, data, width);
  std::unordered_map<GtkWidget*, qor_core::Rect> frames;
  for (const auto& [child, framed] : *data.frames.borrow()) frames.emplace(child, framed.frame);
  for (GtkWidget* child = gtk_widget_get_first_child(cell); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_should_layout(child)) continue;
    const auto found = frames.find(child);
    const qor_core::Rect frame = found == frames.end() ? qor_core::Rect{} : found->second;
    const auto [given_width, given_height] = allocated_size(
        child, qor::to_native_px(frame.width), qor::to_native_px(frame.height));
    const graphene_point_t origin =
        GRAPHENE_POINT_INIT(static_cast<float>(frame.x), static_cast<float>(frame.y));
    gtk_widget_allocate(child, given_width, given_height, -1,
                        gsk_transform_translate(nullptr, &origin));
  }
}

// Every virtual function answers a neutral result when a callback panics.
void cell_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural, int* minimum_baseline, int* natural_baseline) noexcept {
  *minimum = 0;
  *natural = 0;
  *minimum_baseline = -1;
  *natural_baseline = -1;
  qor::ffi_guard([&] {
    CellData& data = data_of(widget);
    if (orientation == GTK_ORIENTATION_HORIZONTAL || data.fill_children) return;
    const int height = frame_mode_height(widget, data);
    *minimum = height;
    *natural = height;
  });
}

void cell_size_allocate(GtkWidget* widget, int width, int height, int baseline) noexcept {
  qor::ffi_guard([&] {
    CellData& data = data_of(widget);
    if (data.fill_children) {
      allocate_filled(widget, data, width, height);
    } else {
      allocate_framed(widget, data, width);
    }
  });
}

void cell_dispose(GObject* object) noexcept {
  qor::ffi_guard([&] {
    GtkWidget* cell = GTK_WIDGET(object);
    while (GtkWidget* child = gtk_widget_get_first_child(cell)) {
      qor_core::GRef<GObject> hold = qor_core::GRef<GObject>::retain(G_OBJECT(child));
      gtk_widget_unparent(child);
    }
    std::unordered_map<GtkWidget*, FramedChild> dropped;  // released after the borrow
    std::swap(dropped, *data_of(object).frames.borrow_mut());
  });
  G_OBJECT_CLASS(g_parent_class)->dispose(object);
}

void cell_finalize(GObject* object) noexcept {
  qor::ffi_guard([&] { data_of(object).~CellData(); });
  G_OBJECT_CLASS(g_parent_class)->finalize(object);
}

void cell_class_init(gpointer klass, gpointer) noexcept {
  g_parent_class = g_type_class_peek_parent(klass);
  if (g_private_offset != 0) g_type_class_adjust_private_offset(klass, &g_private_offset);
  G_OBJECT_CLASS(klass)->dispose = &cell_dispose;
  G_OBJECT_CLASS(klass)->finalize = &cell_finalize;
  GTK_WIDGET_CLASS(klass)->measure = &cell_measure;
  GTK_WIDGET_CLASS(klass)->size_allocate = &cell_size_allocate;
  // A layout cell: a screen reader reads what it holds, never the cell (by its class name).
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
}

void cell_init(GTypeInstance* instance, gpointer) noexcept {
  new (G_STRUCT_MEMBER_P(instance, g_private_offset)) CellData();
}

GType register_cell_type() {
  if (g_type_from_name(kTypeName) != 0) qor::panic("a type named QorCell already exists");
  const GType type = g_type_register_static_simple(
      GTK_TYPE_WIDGET, g_intern_static_string(kTypeName), sizeof(QorCellClass), &cell_class_init,
      sizeof(QorCell), &cell_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the QorCell type");
  g_private_offset = g_type_add_instance_private(type, sizeof(CellData));
  return type;
}

GtkWidget* new_cell(bool fill) {
  GtkWidget* cell = GTK_WIDGET(g_object_new(qor_cell_get_type(), nullptr));
  data_of(cell).fill_children = fill;
  gtk_widget_set_overflow(cell, GTK_OVERFLOW_HIDDEN);
  return cell;
}

}  // namespace

GType qor_cell_get_type() {
  static const GType type = register_cell_type();
  return type;
}

bool is_qor_cell(GtkWidget* widget) noexcept {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_cell_get_type());
}

GtkWidget* new_frame_cell() { return new_cell(false); }

GtkWidget* new_fill_cell() { return new_cell(true); }

void set_cell_callbacks(GtkWidget* cell, CellWidthChanged width_changed,
                        CellMeasureHeight measure_height) {
  CellData& data = checked_data(cell);
  CellWidthChanged old_width_changed;  // released after the borrows
  CellMeasureHeight old_measure_height;
  old_width_changed = std::exchange(*data.width_changed.borrow_mut(), width_changed);
  old_measure_height = std::exchange(*data.measure_height.borrow_mut(), std::move(measure_height));
  const int width = gtk_widget_get_width(cell);
  if (width < 1) {
    data.last_width = 0;
    return;
  }
  data.last_width = width;
  if (width_changed) qor::ffi_guard([&] { (*width_changed)(cell, width); });
}

void set_cell_allocate_hook(GtkWidget* cell, CellAllocateHook hook) {
  CellAllocateHook old =
      std::exchange(*checked_data(cell).allocate_hook.borrow_mut(), std::move(hook));
}

void set_cell_child_frame(GtkWidget* cell, GtkWidget* child, const qor_core::Rect& frame) {
  CellData& data = checked_data(cell);
  {
    auto frames = data.frames.borrow_mut();
    if (auto found = frames->find(child); found != frames->end()) {
      found->second.frame = frame;
    } else {
      // A plain reference: a floating child stays floating for whoever parents it.
      frames->emplace(
          child, FramedChild{qor_core::GRef<GObject>::adopt(G_OBJECT(g_object_ref(child))), frame});
    }
  }
  if (!data.in_width_callback) gtk_widget_queue_resize(cell);
}

void attach_cell_child(GtkWidget* cell, GtkWidget* child) {
  checked_data(cell);
  gtk_widget_set_parent(child, cell);
}

void remove_cell_child(GtkWidget* cell, GtkWidget* child) {
  std::optional<FramedChild> removed;  // released after the borrow
  {
    auto frames = checked_data(cell).frames.borrow_mut();
    if (auto found = frames->find(child); found != frames->end()) {
      removed.emplace(std::move(found->second));
      frames->erase(found);
    }
  }
  if (gtk_widget_get_parent(child) == cell) gtk_widget_unparent(child);
}

}  // namespace qor_toolkit_gtk
