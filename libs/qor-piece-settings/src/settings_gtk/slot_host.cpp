// QorSettingsSlotHost: the widget a slot's content is moved into. It asks for no width of its
// own, gives its child at least the child's minimum size, and reports each allocated width.
#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "qor/borrow_cell.hpp"
#include "qor/panic.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_slots.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings {
namespace {

// Registers a GTK widget type through GObject's C interface and keeps the last width allocated to
// each slot. An allocation lays out the child and then runs the bound callback, which stores the
// width under the slot's key and, if it changed, posts an idle source that sends the panel a fill
// event. The event carries the key alone; slot_value_lookup gives the width. C++ state lives in
// the instance's private memory, constructed in host_init and destroyed in host_finalize.
constexpr const char* kTypeName = "QorSettingsSlotHost";

using WidthCallback = qor::SharedFn<void(int)>;

// GObject only provides and frees the memory for this, so its constructor and destructor have to
// be called by hand.
struct HostData {
  qor::BorrowCell<WidthCallback> width_callback;
  // Decides whether the host reports its child's height or zero.
  bool fill = false;
};

// The parent's struct has to come first, so that one pointer serves as both types. C++ members
// belong in HostData instead.
struct QorSettingsSlotHost {
  GtkWidget parent_instance;
};
struct QorSettingsSlotHostClass {
  GtkWidgetClass parent_class;
};

// Holds a provisional value from registration until host_class_init adjusts it into the real
// offset. An instance exists only after that, so data_of can rely on it.
gint g_private_offset = 0;
gpointer g_parent_class = nullptr;

// Makes no type check, so the caller must already know that this is a slot host; checked_data is
// the variant for pointers that come from elsewhere.
HostData& data_of(gpointer host) {
  return *static_cast<HostData*>(G_STRUCT_MEMBER_P(host, g_private_offset));
}

HostData& checked_data(GtkWidget* host) {
  if (host == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(host, settings_slot_host_type())) {
    qor::panic("not a QorSettingsSlotHost");
  }
  return data_of(host);
}

// The outputs get their defaults before the guarded part, so they are defined on every path. Width
// stays 0 in all cases; height is the child's for a fill host with a child, otherwise 0. A child
// 120 high at the given width makes a fill host 120 high and any other host 0.
void host_measure(GtkWidget* widget, GtkOrientation orientation, int for_size, int* minimum,
                  int* natural, int* minimum_baseline, int* natural_baseline) noexcept {
  *minimum = 0;
  *natural = 0;
  *minimum_baseline = -1;
  *natural_baseline = -1;
  qor::ffi_guard([&] {
    GtkWidget* child = gtk_widget_get_first_child(widget);
    if (orientation != GTK_ORIENTATION_VERTICAL || !data_of(widget).fill || child == nullptr) {
      return;
    }
    gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, for_size, minimum, natural, nullptr,
                       nullptr);
  });
}

void host_compute_expand(GtkWidget* widget, gboolean* hexpand, gboolean* vexpand) noexcept {
  qor::ffi_guard([&] {
    if (gtk_widget_get_hexpand_set(widget)) *hexpand = gtk_widget_get_hexpand(widget);
    if (gtk_widget_get_vexpand_set(widget)) *vexpand = gtk_widget_get_vexpand(widget);
    GTK_WIDGET_CLASS(g_parent_class)->compute_expand(widget, hexpand, vexpand);
  });
}

// Because the host reports no minimum width, it can be given less than its child needs. With 200
// allocated and a child minimum of 240, the child gets 240 and overflows, while the callback is
// still told 200.
void host_size_allocate(GtkWidget* widget, int width, int height, int baseline) noexcept {
  qor::ffi_guard([&] {
    if (GtkWidget* child = gtk_widget_get_first_child(widget)) {
      int min_width = 0;
      int min_height = 0;
      gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &min_width, nullptr, nullptr,
                         nullptr);
      gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &min_height, nullptr, nullptr,
                         nullptr);
      gtk_widget_allocate(child, std::max(width, min_width), std::max(height, min_height), baseline,
                          nullptr);
    }
    // Copied out, so the callback may replace itself.
    const WidthCallback callback = *data_of(widget).width_callback.borrow();
    // Runs inside the allocation pass, which is why the bound callback stores the width and leaves
    // the event to an idle source. It is empty until bind_slot_host_callback has run.
    if (callback) (*callback)(width);
  });
}

void host_dispose(GObject* object) noexcept {
  qor::ffi_guard([&] {
    // GTK expects a widget to have let go of its children before it is finalized. Each unparent
    // brings the next child to the front, and a repeated dispose finds none left.
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
      gtk_widget_unparent(child);
    }
  });
  G_OBJECT_CLASS(g_parent_class)->dispose(object);
}

void host_finalize(GObject* object) noexcept {
  // Must precede the parent's finalize, while the instance is still whole; finalize runs once, and
  // so does this destructor.
  qor::ffi_guard([&] { data_of(object).~HostData(); });
  G_OBJECT_CLASS(g_parent_class)->finalize(object);
}

// The type declares no properties: the object system reaching these is a broken rule.
void host_set_property(GObject*, guint, const GValue*, GParamSpec*) noexcept {
  qor::ffi_guard([] { qor::panic("not implemented"); });
}
void host_get_property(GObject*, guint, GValue*, GParamSpec*) noexcept {
  qor::ffi_guard([] { qor::panic("not implemented"); });
}

void host_class_init(gpointer klass, gpointer) noexcept {
  g_parent_class = g_type_class_peek_parent(klass);
  // Happens before the first instance is made, so host_init already constructs HostData at the
  // final offset.
  if (g_private_offset != 0) g_type_class_adjust_private_offset(klass, &g_private_offset);
  GObjectClass* object_class = G_OBJECT_CLASS(klass);
  object_class->dispose = &host_dispose;
  object_class->finalize = &host_finalize;
  object_class->set_property = &host_set_property;
  object_class->get_property = &host_get_property;
  GtkWidgetClass* widget_class = GTK_WIDGET_CLASS(klass);
  widget_class->measure = &host_measure;
  widget_class->compute_expand = &host_compute_expand;
  widget_class->size_allocate = &host_size_allocate;
}

void host_init(GTypeInstance* instance, gpointer) noexcept {
  new (G_STRUCT_MEMBER_P(instance, g_private_offset)) HostData();
}

// One fill event for the panel, sent once from the main loop after the allocation pass.
void post_fill_event(std::uint64_t slot_key, qor_core::NodeId panel) {
  struct Fill {
    std::uint64_t key;
    std::uint64_t panel;
  };
  // Every call adds its own source, so two width changes before the loop is idle send two events.
  // The payload is deleted by the destroy notify, not the callback, so it is also freed if the
  // source is removed before it runs.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) noexcept -> gboolean {
        qor::ffi_guard([&] {
          const Fill& fill = *static_cast<Fill*>(data);
          qor_toolkit_gtk::emit_event(
              fill.panel, qor_core::TreeEvent::Named{std::to_string(fill.key), kFillEvent, 0});
        });
        return G_SOURCE_REMOVE;
      },
      new Fill{slot_key, panel.bits()},
      [](gpointer data) noexcept { delete static_cast<Fill*>(data); });
}

}  // namespace

GType register_settings_slot_host_type() {
  // Type names are shared by the whole process, so a clash is caught here with a clear message.
  if (g_type_from_name(kTypeName) != 0) qor::panic("a type named {} already exists", kTypeName);
  const GType type = g_type_register_static_simple(
      GTK_TYPE_WIDGET, g_intern_static_string(kTypeName), sizeof(QorSettingsSlotHostClass),
      &host_class_init, sizeof(QorSettingsSlotHost), &host_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the {} type", kTypeName);
  // Has to follow registration and come before the class is first initialized, which GObject does
  // only when the type is first used.
  g_private_offset = g_type_add_instance_private(type, sizeof(HostData));
  return type;
}

GType settings_slot_host_type() {
  // The static makes registration run once, even with several threads; a second run would panic on
  // the name.
  static const GType type = register_settings_slot_host_type();
  return type;
}

qor_core::GRef<GtkWidget> new_settings_slot_host(bool fill) {
  auto host = qor_core::GRef<GtkWidget>::retain(
      GTK_WIDGET(g_object_new(settings_slot_host_type(), nullptr)));
  // Set directly since the type has no properties, and before the host is handed out, so no
  // measure sees the wrong mode.
  data_of(host.get()).fill = fill;
  return host;
}

void bind_slot_host_callback(GtkWidget* host, std::uint64_t slot_key, qor_core::NodeId panel) {
  HostData& data = checked_data(host);
  WidthCallback callback = qor::share_fn<void(int)>([slot_key, panel](int width) {
    // An allocation at an unchanged width ends here, so a layout pass caused by the fill event
    // does not start another one.
    if (set_slot_width_if_changed(slot_key, static_cast<double>(width))) {
      post_fill_event(slot_key, panel);
    }
  });
  WidthCallback previous;  // released after the borrow
  previous = std::exchange(*data.width_callback.borrow_mut(), std::move(callback));
}

// True for the first width of a slot and for each different one after it: 320, 320, 300 answer
// true, false, true. Exact comparison works because the callback passes whole numbers.
bool set_slot_width_if_changed(std::uint64_t slot_key, double width) {
  auto widths = detail::settings_gtk_state().slot_widths.borrow_mut();
  auto [at, inserted] = widths->try_emplace(slot_key, width);
  if (inserted) return true;
  if (at->second == width) return false;
  at->second = width;
  return true;
}

// Empty until the slot has had its first width, which keeps "not allocated yet" apart from a width
// of 0.
std::optional<double> slot_value_lookup(std::uint64_t slot_key) {
  auto widths = detail::settings_gtk_state().slot_widths.borrow();
  const auto found = widths->find(slot_key);
  if (found == widths->end()) return std::nullopt;
  return found->second;
}

}  // namespace qor_piece_settings
