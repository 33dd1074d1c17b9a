// The dialog window and its sheet holder.
#include "compat/qor_dialog.hpp"

#include <adwaita.h>

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kDialogTypeName = "QorDialog";
constexpr const char* kSheetTypeName = "QorDialogSheet";

// The sheet: a one-child holder with the CSS name "sheet".
struct QorDialogSheet {
  GtkWidget parent;
};
struct QorDialogSheetClass {
  GtkWidgetClass parent_class;
};

// Filled in sheet_class_init and read in sheet_dispose, which needs it to chain up to GtkWidget.
gpointer g_sheet_parent_class = nullptr;

// A plain GtkWidget subclass must unparent its own children, or GTK warns at finalization that
// some are left. GObject may run dispose more than once; on a second run the loop finds no child
// and only the chain-up happens.
void sheet_dispose(GObject* object) noexcept {
  qor::ffi_guard([&] {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
      gtk_widget_unparent(child);
    }
  });
  G_OBJECT_CLASS(g_sheet_parent_class)->dispose(object);
}

void sheet_class_init(gpointer klass, gpointer) noexcept {
  g_sheet_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->dispose = &sheet_dispose;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "sheet");
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
}

// Looks the name up first, so a clash panics with its own message instead of the general one for a
// registration that returns 0.
GType register_sheet_type() {
  if (g_type_from_name(kSheetTypeName) != 0) {
    qor::panic("a type named QorDialogSheet already exists");
  }
  const GType type = g_type_register_static_simple(
      GTK_TYPE_WIDGET, g_intern_static_string(kSheetTypeName), sizeof(QorDialogSheetClass),
      &sheet_class_init, sizeof(QorDialogSheet), nullptr, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the QorDialogSheet type");
  return type;
}

GType sheet_get_type() {
  // The function-local static registers the type on the first call only; a second registration
  // would hit the name check and panic.
  static const GType type = register_sheet_type();
  return type;
}

struct QorDialog {
  // Must stay the first member: GObject and the casts in this file treat a pointer to the window
  // and a pointer to the record as the same address.
  AdwWindow parent;
  GtkWidget* sheet;  // owned by the window as its content
  int content_width;
  int content_height;
  // Goes from FALSE to TRUE in qor_dialog_close and is never reset, which makes closing final.
  gboolean closed;
};
struct QorDialogClass {
  AdwWindowClass parent_class;
};

gpointer g_dialog_parent_class = nullptr;
// Stays 0 until the class is initialised. Emitting needs an instance, and creating one runs
// dialog_class_init first, so qor_dialog_close finds a valid id.
guint g_closed_signal = 0;

// The public functions that take a dialog go through this check before the unchecked cast. Null
// also panics, because is_qor_dialog answers false for it.
QorDialog* dialog_record(GtkWidget* dialog) {
  if (!is_qor_dialog(dialog)) qor::panic("not a QorDialog");
  return reinterpret_cast<QorDialog*>(dialog);
}

// The window manager's close button and Alt+F4: the dialog closes itself.
gboolean dialog_close_request(GtkWindow* window) noexcept {
  qor::ffi_guard([&] { qor_dialog_close(GTK_WIDGET(window)); });
  // TRUE stops GTK's default handling, which would destroy the window itself; qor_dialog_close has
  // already hidden it, emitted the signal and destroyed it.
  return TRUE;
}

void dialog_class_init(gpointer klass, gpointer) noexcept {
  g_dialog_parent_class = g_type_class_peek_parent(klass);
  // The window.close action bound to Escape below raises the same close request, so it reaches
  // this handler too and "closed" is emitted on that path as well.
  GTK_WINDOW_CLASS(klass)->close_request = &dialog_close_request;
  // Escape closes the dialog, as the close button does.
  gtk_widget_class_add_binding_action(GTK_WIDGET_CLASS(klass), GDK_KEY_Escape,
                                      static_cast<GdkModifierType>(0), "window.close", nullptr);
  g_closed_signal = g_signal_new(g_intern_static_string("closed"), G_TYPE_FROM_CLASS(klass),
                                 G_SIGNAL_RUN_LAST, 0, nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

void dialog_init(GTypeInstance* instance, gpointer) noexcept {
  auto* self = reinterpret_cast<QorDialog*>(instance);
  // To gtk_window_set_default_size, -1 means no default, so an untouched dialog takes its natural
  // size.
  self->content_width = -1;
  self->content_height = -1;
  self->closed = FALSE;
  // Created before the window takes it as content, which sinks the new widget's floating
  // reference. The field itself holds no reference of its own.
  self->sheet = GTK_WIDGET(g_object_new(sheet_get_type(), nullptr));
  gtk_window_set_modal(GTK_WINDOW(instance), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(instance), FALSE);
  adw_window_set_content(ADW_WINDOW(instance), self->sheet);
}

GType register_dialog_type() {
  if (g_type_from_name(kDialogTypeName) != 0) {
    qor::panic("a type named QorDialog already exists");
  }
  const GType type = g_type_register_static_simple(
      ADW_TYPE_WINDOW, g_intern_static_string(kDialogTypeName), sizeof(QorDialogClass),
      &dialog_class_init, sizeof(QorDialog), &dialog_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the QorDialog type");
  return type;
}

// GTK takes both dimensions in one call, so both stored values are passed each time. After only a
// width of 400 is set, the call gets 400 and -1, and the height stays natural.
void apply_default_size(QorDialog* self) {
  gtk_window_set_default_size(GTK_WINDOW(self), self->content_width, self->content_height);
}

}  // namespace

GType qor_dialog_get_type() {
  static const GType type = register_dialog_type();
  return type;
}

// May be called with any widget or null. The first call with a widget registers the type if
// nothing has done so yet.
bool is_qor_dialog(GtkWidget* widget) noexcept {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_dialog_get_type());
}

GtkWidget* qor_dialog_new() { return GTK_WIDGET(g_object_new(qor_dialog_get_type(), nullptr)); }

void qor_dialog_set_title(GtkWidget* dialog, const char* title) {
  gtk_window_set_title(GTK_WINDOW(dialog_record(dialog)), title);
}

// Empties the sheet before adding, so the bin layout has at most one child to place.
void qor_dialog_set_child(GtkWidget* dialog, GtkWidget* child) {
  QorDialog* self = dialog_record(dialog);
  while (GtkWidget* old = gtk_widget_get_first_child(self->sheet)) gtk_widget_unparent(old);
  // The new child must have no parent yet. Parenting sinks a floating reference, so the sheet then
  // keeps the child alive.
  if (child != nullptr) gtk_widget_set_parent(child, self->sheet);
}

// Returns null while the sheet is empty.
GtkWidget* qor_dialog_get_child(GtkWidget* dialog) {
  return gtk_widget_get_first_child(dialog_record(dialog)->sheet);
}

GtkWidget* qor_dialog_get_sheet(GtkWidget* dialog) { return dialog_record(dialog)->sheet; }

void qor_dialog_set_content_width(GtkWidget* dialog, int width) {
  QorDialog* self = dialog_record(dialog);
  self->content_width = width;
  apply_default_size(self);
}

void qor_dialog_set_content_height(GtkWidget* dialog, int height) {
  QorDialog* self = dialog_record(dialog);
  self->content_height = height;
  apply_default_size(self);
}

// Gives back the value last set, or -1, not the width the window has on screen.
int qor_dialog_get_content_width(GtkWidget* dialog) { return dialog_record(dialog)->content_width; }

int qor_dialog_get_content_height(GtkWidget* dialog) {
  return dialog_record(dialog)->content_height;
}

void qor_dialog_present(GtkWidget* dialog, GtkWidget* parent) {
  QorDialog* self = dialog_record(dialog);
  if (self->closed) return;
  // A widget outside any widget tree has no root, and a root need not be a window; both cases end
  // with a null window and the dialog is presented without a new transient parent.
  GtkRoot* root = parent != nullptr ? gtk_widget_get_root(parent) : nullptr;
  GtkWindow* window = root != nullptr && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
  // The parent passed in may sit inside this dialog, and a window must not be made transient for
  // itself.
  if (window != nullptr && window != GTK_WINDOW(dialog)) {
    gtk_window_set_transient_for(GTK_WINDOW(dialog), window);
  }
  gtk_window_present(GTK_WINDOW(dialog));
}

void qor_dialog_close(GtkWidget* dialog) {
  QorDialog* self = dialog_record(dialog);
  if (self->closed) return;
  // Set before anything is emitted, so a "closed" handler that calls qor_dialog_close again
  // returns at the check above instead of emitting and destroying twice.
  self->closed = TRUE;
  // The handlers may drop the last reference the program holds.
  const auto held = qor_core::GRef<GtkWidget>::retain(dialog);
  // The order matters: the dialog is off the screen when handlers run, yet still whole, so they
  // can read its child. Destroying comes last because it drops the window's contents and GTK's own
  // reference.
  gtk_widget_set_visible(dialog, FALSE);
  g_signal_emit(dialog, g_closed_signal, 0);
  gtk_window_destroy(GTK_WINDOW(dialog));
}

// Already true inside "closed" handlers. To ask after closing, the caller needs a reference of its
// own, since GTK's is gone by then.
bool qor_dialog_is_closed(GtkWidget* dialog) { return dialog_record(dialog)->closed != FALSE; }

}  // namespace qor_toolkit_gtk
