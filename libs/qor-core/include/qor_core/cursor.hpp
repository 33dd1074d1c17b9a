#pragma once
// The pointer cursor a node asks for (Tree::set_cursor): the default pointer, one of the named
// cursors, or a cursor the theme knows by a name of its own.

#include <cstdint>
#include <string>

namespace qor_core {

enum class CursorName : std::uint8_t {
  Default = 0,
  Pointer = 1,
  Text = 2,
  VerticalText = 3,
  Crosshair = 4,
  Move = 5,
  Grab = 6,
  Grabbing = 7,
  NotAllowed = 8,
  Wait = 9,
  Progress = 10,
  Help = 11,
  ContextMenu = 12,
  Copy = 13,
  Alias = 14,
  Cell = 15,
  ZoomIn = 16,
  ZoomOut = 17,
  None = 18,
  NsResize = 19,
  EwResize = 20,
  NeswResize = 21,
  NwseResize = 22,
  ColResize = 23,
  RowResize = 24,
};

struct Cursor {
  CursorName name = CursorName::Default;
  // A theme cursor name; when not empty it is asked for in place of `name`.
  std::string custom_name;
};

}  // namespace qor_core
