// The style generation and those who follow it.
#include "widgets/style_generation.hpp"

#include <adwaita.h>

#include <utility>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"

namespace qor_toolkit_gtk {
namespace {

struct StyleGeneration {
  std::uint64_t count = 0;
  std::vector<qor::SharedFn<void()>> followers;
  bool watching = false;
};
thread_local constinit qor::ThreadSlot<StyleGeneration> t_style{"style generation"};

// Any property: the font, its resolution and hinting, the theme and the icon theme each change
// what text takes, and GTK adds no property without a reason to restyle.
void watch_settings_and_style_manager() {
  if (GtkSettings* settings = gtk_settings_get_default()) {
    qor_core::connect(settings, "notify", [](GtkSettings*, GParamSpec*) { style_changed(); });
  }
  qor_core::connect(adw_style_manager_get_default(), "notify",
                    [](AdwStyleManager*, GParamSpec*) { style_changed(); });
}

}  // namespace

std::uint64_t style_generation() { return t_style.get().count; }

void style_changed() {
  StyleGeneration* live = t_style.peek();
  if (live == nullptr) return;
  ++live->count;
  // Copied: a follower may add another.
  const std::vector<qor::SharedFn<void()>> followers = live->followers;
  for (const qor::SharedFn<void()>& follower : followers) (*follower)();
}

void follow_style_changes(qor::SharedFn<void()> follower) {
  StyleGeneration& generation = t_style.get();
  generation.followers.push_back(std::move(follower));
  if (!std::exchange(generation.watching, true)) watch_settings_and_style_manager();
}

}  // namespace qor_toolkit_gtk
