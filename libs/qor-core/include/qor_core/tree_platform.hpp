#pragma once
// Platform services: the native back action, the navigation state the platform keeps, the
// desktop launcher's menu, the native handle lent to a callback, and the text system's fonts
// and measures.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/text_run.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreePlatform : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  // The navigation state text after each navigation change. Dropped: a GTK window keeps no
  // navigation of its own to restore it into, and the navigation keeps its own state.
  void note_nav_state(std::string_view state);
  // GTK has no navigation of its own to go back in: always false, so the caller pops its own
  // navigation stack.
  bool native_back();
  // The desktop launcher's menu. Dropped: a launcher's shortcuts on the Linux desktop are the
  // actions of the installed desktop file, which a running program cannot change.
  void set_launcher_shortcuts(std::vector<MenuItem> items);
  // Calls `callback` at once with no native handle and the three arguments: GTK code reaches its
  // widgets through the tree's own handles, so there is no further native object to lend.
  void run_native_callback(
      std::uint64_t a, std::uint64_t b, std::uint64_t c,
      qor::UniqueFunction<void(GObject* native, std::uint64_t, std::uint64_t, std::uint64_t)>
          callback);
  // The font families the text system knows, and the laid-out size of a run of text.
  std::vector<std::string> font_families();
  Size measure_text(const TextRun& run);
};

}  // namespace qor_core
