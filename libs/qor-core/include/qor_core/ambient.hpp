#pragma once
// Per-window ambient values: reactive signals that tell the pieces of a window its size class,
// whether automation forces it, and the window's safe-area insets. Main thread only.

#include <cstdint>

#include "qor_core/node_id.hpp"
#include "qor_core/size_class.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

struct Ambient {
  qor_reactive::Signal<SizeClass> size_class;           // the effective class pieces read
  qor_reactive::Signal<SizeClass> measured_size_class;  // from the window's real size
  qor_reactive::Signal<bool> size_class_forced;
  qor_reactive::Signal<SafeAreaInsets> safe_area;

  // Four signals under the root owner, so that they live as long as the thread: classes
  // unknown, not forced, insets from safe_area_top().
  static Ambient create();
};

// The window's record, created on first request.
Ambient ambient_for_window(NodeId window);

SizeClass read_size_class(NodeId window);  // tracked
SizeClass read_size_class_untracked(NodeId window);
// The class of the window whose content is being built, else of the root window; unknown
// without a tree.
SizeClass current_size_class();

// Records the measured class; unless forced, makes it effective and lays out again when it
// changed.
void set_size_class(NodeId window, std::uint8_t height_class, std::uint8_t width_class);
// Automation: fixes the root window's class until clear_forced_size_class.
void force_size_class(std::uint8_t height_class, std::uint8_t width_class);
void clear_forced_size_class();

void set_window_insets(NodeId window, SafeAreaInsets insets);
// Insets for the next window record created; consumed by it.
void set_safe_area_override(SafeAreaInsets insets);
// The pending override (taken), else "QOR_SAFE_AREA_TOP" as the top inset.
SafeAreaInsets safe_area_top();

}  // namespace qor_core
