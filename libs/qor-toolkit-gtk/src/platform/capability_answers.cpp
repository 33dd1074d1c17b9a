// What this toolkit can do: the support level of each capability code, and screen-reader
// announcements where this GTK offers them.
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/status_item_probe.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::Cap;
using qor_core::SupportLevel;

// The split view stacks its panes as the window's width class asks (NavRepresent is supported),
// and stacked, its content list is a page of its own (NavContentList, limited).
constexpr std::array kLimitedCaps = {Cap::DateTimePicker,     Cap::PullRefresh, Cap::Pager,
                                     Cap::PullRefreshGesture, Cap::NavReorder,  Cap::Cover,
                                     Cap::AppBadgeCount,      Cap::AppProgress, Cap::ListSections,
                                     Cap::NavContentList};

constexpr std::array kUnsupportedCaps = {
    Cap::DragFilePromises, Cap::DragExternalMove, Cap::UndoBridge,      Cap::EditBridge,
    Cap::ListDelete,       Cap::ListSwipeActions, Cap::ListEditing,     Cap::TreeMove,
    Cap::Lottie,           Cap::NativeSymbols,    Cap::NavTabsAdaptive, Cap::NavHeader,
    Cap::CoverSheet,       Cap::StatusBarHidden,  Cap::TextSelectable,  Cap::TextSpellCheck,
    Cap::AppBadgeText,     Cap::AppBadgeDot,      Cap::ImageProperties, Cap::ContentProtection,
    Cap::WindowTabbing,    Cap::DockMenu,         Cap::WindowPosition,  Cap::WindowLevel,
    Cap::WindowAppearance, Cap::RequestAttention, Cap::WindowMaterial,  Cap::DockVisibility,
    Cap::DynamicShortcuts};

template <std::size_t N>
bool listed(const std::array<Cap, N>& caps, Cap cap) {
  return std::find(caps.begin(), caps.end(), cap) != caps.end();
}

// gtk_accessible_announce came with GTK 4.14 and gtk_accessible_get_at_context with 4.10; both
// are looked up in the running process.
using AnnounceFn = void (*)(GtkAccessible*, const char*, int);
using AtContextFn = GtkATContext* (*)(GtkAccessible*);

void* gtk_symbol(const char* name) { return dlsym(RTLD_DEFAULT, name); }

// Priorities of gtk_accessible_announce: medium 1, high 2.
int announcement_priority(std::uint8_t politeness) { return politeness + 1; }

bool transparent_windows_supported() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && gdk_display_is_composited(display) && gdk_display_is_rgba(display);
}

}  // namespace

SupportLevel GtkBackend::capability_support(Cap cap) {
  // A value cast from a code past the table names no capability.
  if (!qor_core::cap_from_code(static_cast<std::uint8_t>(cap))) return SupportLevel::Unsupported;
  switch (cap) {
    case Cap::Announce:
      return gtk_symbol("gtk_accessible_announce") != nullptr ? SupportLevel::Supported
                                                              : SupportLevel::Unsupported;
    case Cap::TransparentWindow:
      return transparent_windows_supported() ? SupportLevel::Supported : SupportLevel::Unsupported;
    case Cap::StatusItem:
      return probe_status_item_support();
    default:
      break;
  }
  if (listed(kLimitedCaps, cap)) return SupportLevel::SupportedWithLimits;
  if (listed(kUnsupportedCaps, cap)) return SupportLevel::Unsupported;
  return SupportLevel::Supported;
}

void GtkBackend::announce(std::string_view text, std::uint8_t priority) {
  qor_core::GRef<GObject> content = main_content_.lock();
  if (!content) return;
  auto announce_fn = reinterpret_cast<AnnounceFn>(gtk_symbol("gtk_accessible_announce"));
  auto context_fn = reinterpret_cast<AtContextFn>(gtk_symbol("gtk_accessible_get_at_context"));
  if (announce_fn == nullptr || context_fn == nullptr) return;
  auto* accessible = GTK_ACCESSIBLE(content.get());
  qor_core::GRef<GObject> context =
      qor_core::GRef<GObject>::adopt(G_OBJECT(context_fn(accessible)));
  if (!context || std::strcmp(G_OBJECT_TYPE_NAME(context.get()), "GtkAtSpiContext") != 0) return;
  if (text.find('\0') != std::string_view::npos) return;
  announce_fn(accessible, std::string(text).c_str(), announcement_priority(priority));
}

}  // namespace qor_toolkit_gtk
