#pragma once
// What the Edit menu shows of the application's undo history: the two labels and whether each
// step can be taken.

#include <string>

namespace qor_core {

struct UndoMenuState {
  std::string undo_label;
  std::string redo_label;
  bool can_undo = false;
  bool can_redo = false;
  friend bool operator==(const UndoMenuState&, const UndoMenuState&) = default;
};

}  // namespace qor_core
