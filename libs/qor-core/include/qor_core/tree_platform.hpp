#pragma once
// Platform services: the native back action, the navigation state the platform keeps, the
// desktop launcher's menu and the native handle lent to a callback.

#include <cstdint>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreePlatform : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void note_nav_state(std::string_view state);
  bool native_back();
  // The desktop launcher's menu; this tree shows it nowhere.
  void set_launcher_shortcuts(std::vector<MenuItem> items);
  // Calls `callback` at once with no native handle and the three arguments.
  void run_native_callback(
      std::uint64_t a, std::uint64_t b, std::uint64_t c,
      qor::UniqueFunction<void(GObject* native, std::uint64_t, std::uint64_t, std::uint64_t)>
          callback);
};

}  // namespace qor_core
