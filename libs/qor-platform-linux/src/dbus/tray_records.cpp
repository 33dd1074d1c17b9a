// The shared tray records: property texts, event texts, event delivery and icon pixmaps.

#include <fmt/format.h>

#include "qor/overloaded.hpp"
#include "qor_platform_linux/tray_records.hpp"

namespace qor_platform_linux {

// Turns tray records into texts and D-Bus values, and hands out the shared tray state and the
// events. Readers receive the current TrayState as a shared pointer copied under state_mutex_, so
// they go on reading it after the lock is released. Events reach the handler under a mutex of
// their own. Icons go from RGBA bytes through rgba_to_argb32_pixmap to one 32-bit word per pixel,
// and pixmap_value turns those words into bytes for the bus.
std::string_view tray_status_text(TrayStatus status) noexcept {
  switch (status) {
    case TrayStatus::Active:
      return "Active";
    case TrayStatus::Passive:
      return "Passive";
    case TrayStatus::NeedsAttention:
      return "NeedsAttention";
  }
  // Reached by a status that has no case above; the caller gets an empty text, not an error.
  return "";
}

std::string_view tray_category_text(TrayCategory category) noexcept {
  switch (category) {
    case TrayCategory::ApplicationStatus:
      return "ApplicationStatus";
    case TrayCategory::Communications:
      return "Communications";
    case TrayCategory::SystemServices:
      return "SystemServices";
    case TrayCategory::Hardware:
      return "Hardware";
  }
  return "";
}

bool TrayPixmap::is_valid() const noexcept {
  if (width < 0 || height < 0) return false;
  // Widened before the multiplication, so the product is not formed in a narrower type. A pixmap
  // of 0 × 5 without pixels passes.
  return static_cast<std::uint64_t>(pixels.size()) ==
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
}

TrayMenuItem TrayMenuItem::separator_entry(std::int32_t id) {
  TrayMenuItem item;
  item.id = id;
  item.separator = true;
  return item;
}

std::string tray_event_text(const TrayEvent& event) {
  using namespace tray_event;
  // In the format strings {{ and }} print single braces, so an Activate at 3, 4 reads "Activate {
  // x: 3, y: 4 }".
  return std::visit(
      qor::Overloaded{
          [](const Activate& e) { return fmt::format("Activate {{ x: {}, y: {} }}", e.x, e.y); },
          [](const SecondaryActivate& e) {
            return fmt::format("SecondaryActivate {{ x: {}, y: {} }}", e.x, e.y);
          },
          [](const ContextMenu& e) {
            return fmt::format("ContextMenu {{ x: {}, y: {} }}", e.x, e.y);
          },
          [](const Scroll& e) {
            return fmt::format("Scroll {{ delta: {}, horizontal: {} }}", e.delta, e.horizontal);
          },
          [](const MenuItem& e) { return fmt::format("MenuItem {{ id: {} }}", e.id); },
      },
      event.value);
}

std::shared_ptr<const TrayState> TrayShared::snapshot() const {
  std::lock_guard lock(state_mutex_);
  return current_;
}

std::shared_ptr<const TrayState> TrayShared::snapshot_for_call() const {
  std::shared_ptr<const TrayState> state;
  std::function<void()> pause;
  {
    // State and hook are copied under one lock, and the hook runs after its release, so it may
    // itself call snapshot or set_after_snapshot. The caller gets the state from before the hook
    // ran, even if the hook publishes a newer one.
    std::lock_guard lock(state_mutex_);
    state = current_;
    pause = after_snapshot_;
  }
  if (pause) pause();
  return state;
}

void TrayShared::set_after_snapshot(std::function<void()> pause) {
  std::lock_guard lock(state_mutex_);
  after_snapshot_ = std::move(pause);
}

void dispatch_tray_event(TrayShared& shared, const TrayEvent& event) {
  // Held while the handler runs, so events from several threads reach it one at a time. Without a
  // handler the event is dropped.
  std::lock_guard lock(shared.handler_mutex);
  if (shared.handler) shared.handler(event);
}

std::optional<TrayPixmap> rgba_to_argb32_pixmap(std::int32_t width, std::int32_t height,
                                                std::span<const std::uint8_t> rgba) {
  if (width < 0 || height < 0) return std::nullopt;
  // In 64 bits: 65536 × 65536 × 4 wraps to 0 in 32.
  const std::uint64_t expected =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4;
  // The size must match exactly: a 2 × 3 icon needs 24 bytes, and 23 or 25 give nullopt.
  if (expected != rgba.size()) return std::nullopt;
  TrayPixmap pixmap;
  pixmap.width = width;
  pixmap.height = height;
  pixmap.pixels.reserve(rgba.size() / 4);
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    // Alpha moves from the last byte to the top one: 11 22 33 FF becomes 0xFF112233.
    pixmap.pixels.push_back(std::uint32_t{rgba[i + 3]} << 24 | std::uint32_t{rgba[i]} << 16 |
                            std::uint32_t{rgba[i + 1]} << 8 | std::uint32_t{rgba[i + 2]});
  }
  return pixmap;
}

std::optional<DbusValue> pixmap_value(const TrayPixmap& pixmap) {
  if (!pixmap.is_valid()) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(pixmap.pixels.size() * 4);
  for (std::uint32_t pixel : pixmap.pixels) {
    // Highest byte first, so the order is A, R, G, B on any host: 0xFF112233 gives FF 11 22 33.
    bytes.push_back(static_cast<std::uint8_t>(pixel >> 24));
    bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
    bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
    bytes.push_back(static_cast<std::uint8_t>(pixel));
  }
  std::vector<DbusValue> fields;
  fields.reserve(3);
  fields.emplace_back(pixmap.width);
  fields.emplace_back(pixmap.height);
  fields.push_back(byte_array_value(bytes));
  return struct_value(std::move(fields));
}

bool is_horizontal(std::string_view orientation) noexcept {
  static constexpr std::string_view kWord = "horizontal";
  if (orientation.size() != kWord.size()) return false;
  for (std::size_t i = 0; i < kWord.size(); ++i) {
    char c = orientation[i];
    // Folds ASCII capitals only, so the locale plays no part: "HORIZONTAL" matches, while
    // "horizontal " has already failed on its length.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kWord[i]) return false;
  }
  return true;
}

}  // namespace qor_platform_linux
