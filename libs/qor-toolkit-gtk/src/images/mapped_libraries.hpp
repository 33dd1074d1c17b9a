#pragma once
// The shared objects this process has mapped, by the paths the dynamic loader opened them from.

#include <string>
#include <vector>

namespace qor_toolkit_gtk {

// Absolute paths, in the loader's order, each once: the program itself and the kernel's own
// object (which have no path) left out. Safe to call before main, on any thread.
std::vector<std::string> mapped_library_paths();

}  // namespace qor_toolkit_gtk
