// The pointer cursor of a node's widget.
#include "widgets/widget_cursor.hpp"

#include <array>
#include <string>

#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

// Indexed by CursorName.
constexpr std::array<std::string_view, 25> kCursorNames = {
    "default",   "pointer",     "text",         "vertical-text", "crosshair",
    "move",      "grab",        "grabbing",     "not-allowed",   "wait",
    "progress",  "help",        "context-menu", "copy",          "alias",
    "cell",      "zoom-in",     "zoom-out",     "none",          "ns-resize",
    "ew-resize", "nesw-resize", "nwse-resize",  "col-resize",    "row-resize",
};

}  // namespace

std::string_view cursor_name(qor_core::CursorName name) noexcept {
  const auto index = static_cast<std::size_t>(name);
  // The cast would make a negative value a huge index, so one bound check covers both ends: index
  // 24 gives "row-resize", 25 gives "default".
  return index < kCursorNames.size() ? kCursorNames[index] : kCursorNames[0];
}

void apply_cursor(GtkWidget* widget, const qor_core::Cursor& cursor) {
  // A custom name wins over the named cursor, so Default clears the cursor only when no custom
  // name is given.
  const bool custom = !cursor.custom_name.empty();
  if (!custom && cursor.name == qor_core::CursorName::Default) {
    gtk_widget_set_cursor(widget, nullptr);
    return;
  }
  // GDK needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string wanted(custom ? std::string_view(cursor.custom_name)
                                  : cursor_name(cursor.name));
  const qor_core::GRef<GObject> fallback =
      qor_core::GRef<GObject>::adopt(G_OBJECT(gdk_cursor_new_from_name(kCursorNames[0].data(), nullptr)));
  const qor_core::GRef<GObject> chosen = qor_core::GRef<GObject>::adopt(G_OBJECT(
      gdk_cursor_new_from_name(wanted.c_str(), fallback ? GDK_CURSOR(fallback.get()) : nullptr)));
  // The widget takes its own reference to the cursor, so both local ones can be dropped on return.
  gtk_widget_set_cursor(widget, chosen ? GDK_CURSOR(chosen.get()) : nullptr);
}

}  // namespace qor_toolkit_gtk
