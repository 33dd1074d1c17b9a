// Keys and a second button cancel a drag on X11, read from the display's X events.
#include "corrections/drag_cancel_keys.hpp"

#include <X11/extensions/XInput2.h>
#include <dlfcn.h>
#include <gdk/x11/gdkx.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "corrections/gtk_corrections.hpp"

namespace qor_toolkit_gtk {
namespace {

// Wheels are buttons 4 to 7 to X: a turn of one during a drag is no cancel.
constexpr guint kFirstWheelButton = 4;
constexpr guint kLastWheelButton = 7;

// The input extension's number on `xdisplay`, which its events carry. Xlib is loaded with GDK's
// X11 backend; it is looked up rather than linked, so the toolkit adds no library of its own.
std::optional<int> input_extension(Display* xdisplay) {
  using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
  static const auto query =
      reinterpret_cast<QueryExtension>(dlsym(RTLD_DEFAULT, "XQueryExtension"));
  int opcode = 0;
  int first_event = 0;
  int first_error = 0;
  if (query == nullptr || !query(xdisplay, "XInputExtension", &opcode, &first_event, &first_error))
    return std::nullopt;
  return opcode;
}

// Shift, Control, Alt, Super and the level and lock keys: pressed on their way to a shortcut.
bool is_modifier(guint keyval) {
  return (keyval >= GDK_KEY_Shift_L && keyval <= GDK_KEY_Hyper_R) ||
         (keyval >= GDK_KEY_ISO_Lock && keyval <= GDK_KEY_ISO_Level5_Lock) ||
         keyval == GDK_KEY_Mode_switch || keyval == GDK_KEY_Num_Lock;
}

enum class Cancel : std::uint8_t {
  NoCancel,
  // Escape, or a second button: the event is the cancel and goes no further.
  Taken,
  // Another key: the drag ends and the key then does what it does without one (Primary+Q quits).
  PassedOn,
};

// What the X event does to the drag of `drag_button`. GDK reads the event's data before it hands
// the event on.
Cancel cancel_of(GdkDisplay* display, int input_opcode, guint drag_button, const XEvent& event) {
  if (event.type != GenericEvent || event.xcookie.extension != input_opcode ||
      event.xcookie.data == nullptr) {
    return Cancel::NoCancel;
  }
  const auto* device = static_cast<const XIDeviceEvent*>(event.xcookie.data);
  switch (event.xcookie.evtype) {
    case XI_KeyPress: {
      guint keyval = 0;
      if (!gdk_display_translate_key(display, static_cast<guint>(device->detail), GdkModifierType{},
                                     0, &keyval, nullptr, nullptr, nullptr) ||
          is_modifier(keyval)) {
        return Cancel::NoCancel;
      }
      return keyval == GDK_KEY_Escape ? Cancel::Taken : Cancel::PassedOn;
    }
    case XI_ButtonPress: {
      const auto button = static_cast<guint>(device->detail);
      const bool wheel = button >= kFirstWheelButton && button <= kLastWheelButton;
      return button != drag_button && !wheel ? Cancel::Taken : Cancel::NoCancel;
    }
    default:
      return Cancel::NoCancel;
  }
}

}  // namespace

DragCancelWatch::DragCancelWatch(GdkDisplay* display, guint drag_button,
                                 qor::SharedFn<void()> cancel) {
  if (!GDK_IS_X11_DISPLAY(display) || !correction_needed(GtkCorrection::DragCancelKeys)) return;
  const std::optional<int> opcode = input_extension(gdk_x11_display_get_xdisplay(display));
  if (!opcode) return;
  display_.set(display);
  handler_ = qor_core::connect(display, "xevent", gboolean{FALSE},
                               [opcode = *opcode, drag_button, cancel = std::move(cancel)](
                                   GdkDisplay* self, gpointer xevent) -> gboolean {
                                 const Cancel found =
                                     cancel_of(self, opcode, drag_button,
                                               *static_cast<const XEvent*>(xevent));
                                 if (found == Cancel::NoCancel) return FALSE;
                                 // The cancel lets the keyboard go: GDK then hands a key passed on
                                 // to the window.
                                 (*cancel)();
                                 return found == Cancel::Taken ? TRUE : FALSE;
                               });
}

DragCancelWatch::~DragCancelWatch() {
  if (const qor_core::GRef<GdkDisplay> display = display_.lock(); display && handler_ != 0) {
    g_signal_handler_disconnect(display.get(), handler_);
  }
}

}  // namespace qor_toolkit_gtk
