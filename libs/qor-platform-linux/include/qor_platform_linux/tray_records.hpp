#pragma once

// The records the tray item, its menu object and the tray service share: the item's state, its
// icon images, its menu entries and the events the desktop's host sends back.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor_platform_linux/dbus_value.hpp"

namespace qor_platform_linux {

enum class TrayStatus : std::uint8_t { Active = 0, Passive = 1, NeedsAttention = 2 };
enum class TrayCategory : std::uint8_t {
  ApplicationStatus = 0,
  Communications = 1,
  SystemServices = 2,
  Hardware = 3,
};

// The property texts; a value past the named ones gives the empty text.
std::string_view tray_status_text(TrayStatus status) noexcept;
std::string_view tray_category_text(TrayCategory category) noexcept;

// One icon image: 0xAARRGGBB per pixel, row by row.
struct TrayPixmap {
  std::vector<std::uint32_t> pixels;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool is_valid() const noexcept;
  friend bool operator==(const TrayPixmap&, const TrayPixmap&) = default;
};

// What the toggle byte of a menu entry says.
enum class TrayToggle : std::uint8_t { None = 0, Checked = 1, Unchecked = 2 };

struct TrayMenuItem {
  std::string label;
  std::vector<TrayMenuItem> children;
  std::int32_t id = 0;  // unique within the menu, never 0 (the root's)
  bool enabled = true;
  bool visible = true;
  bool separator = false;
  TrayToggle toggle = TrayToggle::None;

  static TrayMenuItem separator_entry(std::int32_t id);
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

struct TrayState {
  std::string id;
  std::string title;
  std::string tooltip;
  std::string icon_name;  // empty: no themed icon
  std::string icon_theme_path;
  std::vector<TrayPixmap> icon_pixmaps;
  bool item_is_menu = false;
  TrayStatus status = TrayStatus::Active;
  TrayCategory category = TrayCategory::ApplicationStatus;
  std::vector<TrayMenuItem> menu;
  std::uint32_t revision = 1;  // the menu's layout revision
};

namespace tray_event {
struct Activate {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Activate&, const Activate&) = default;
};
struct SecondaryActivate {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const SecondaryActivate&, const SecondaryActivate&) = default;
};
struct ContextMenu {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const ContextMenu&, const ContextMenu&) = default;
};
struct Scroll {
  std::int32_t delta = 0;
  bool horizontal = false;
  friend bool operator==(const Scroll&, const Scroll&) = default;
};
struct MenuItem {
  std::int32_t id = 0;
  friend bool operator==(const MenuItem&, const MenuItem&) = default;
};
}  // namespace tray_event

// The variant's index is the event's tag.
struct TrayEvent {
  std::variant<tray_event::Activate, tray_event::SecondaryActivate, tray_event::ContextMenu,
               tray_event::Scroll, tray_event::MenuItem>
      value;
  friend bool operator==(const TrayEvent&, const TrayEvent&) = default;
};

// "Activate { x: 10, y: 20 }", as log lines show an event.
std::string tray_event_text(const TrayEvent& event);

// Called from any thread (the reader thread of the item's connection), one event at a time.
using TrayEventHandler = std::function<void(const TrayEvent&)>;

// The state both objects read and the service writes, and the program's event handler. The
// state is immutable once published: a reader takes the current one under the state lock, which
// only copies a pointer, and builds its reply with no lock held; a writer publishes a changed
// copy. So however long a peer's call takes, the program's own update never waits for it. The
// locks are independent and never held together.
class TrayShared {
 public:
  TrayShared(TrayState initial, TrayEventHandler on_event)
      : handler(std::move(on_event)),
        current_(std::make_shared<const TrayState>(std::move(initial))) {}

  // The state as it is now; it stays as it is however the state changes later.
  std::shared_ptr<const TrayState> snapshot() const;
  // The same for a peer's call on the reader thread, which then passes the pause point below.
  std::shared_ptr<const TrayState> snapshot_for_call() const;
  // Publishes `change` applied to a copy of the current state and returns what `change` returns.
  // Writers take turns; readers are never waited for. `change` returns a value.
  template <class F>
  auto update(F&& change) {
    std::lock_guard turn(update_mutex_);
    auto next = std::make_shared<TrayState>(*snapshot());
    auto result = std::forward<F>(change)(*next);
    std::shared_ptr<const TrayState> old;
    {
      std::lock_guard lock(state_mutex_);
      old = std::exchange(current_, std::move(next));
    }
    return result;  // `old` goes here, outside the lock
  }
  // Called, when set, on the reader thread by a call that has taken its snapshot, before it builds
  // its reply: tests hold a peer's call there.
  void set_after_snapshot(std::function<void()> pause);

  std::mutex handler_mutex;
  TrayEventHandler handler;

 private:
  mutable std::mutex state_mutex_;
  std::mutex update_mutex_;
  std::shared_ptr<const TrayState> current_;
  std::function<void()> after_snapshot_;
};

// Calls the event handler under the handler lock.
void dispatch_tray_event(TrayShared& shared, const TrayEvent& event);

// RGBA bytes (no row padding) into one pixmap; nothing for a negative size or a byte count that
// is not width × height × 4.
std::optional<TrayPixmap> rgba_to_argb32_pixmap(std::int32_t width, std::int32_t height,
                                                std::span<const std::uint8_t> rgba);
// The "(iiay)" struct of a valid pixmap, each pixel as alpha, red, green, blue.
std::optional<DbusValue> pixmap_value(const TrayPixmap& pixmap);
// "horizontal" in any ASCII case, and nothing longer.
bool is_horizontal(std::string_view orientation) noexcept;

}  // namespace qor_platform_linux
