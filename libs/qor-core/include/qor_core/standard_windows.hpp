#pragma once
// The preferences and about windows every application gets, the cover that stands in for a
// window the backend cannot open, and the ids of the framework's standard commands. Main thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "qor_core/app_description.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/window_records.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_core {

// Creation props of a "qor.cover" node: the compact flag, then two zero bytes.
struct CoverProps {
  std::array<std::uint8_t, 3> bytes{};
};
// Presentation props of a cover: shown 0, shown as a sheet 1, dismissed 3.
struct CoverPresentation {
  std::uint8_t presentation = 0;
};
inline constexpr std::uint8_t kCoverShown = 0;
inline constexpr std::uint8_t kCoverSheet = 1;
inline constexpr std::uint8_t kCoverDismissed = 3;

void register_preferences(AppDescription description, WindowContent content);
// Opens the about window from the description and content through open_window.
void register_about(AppDescription description, WindowContent content);
void register_about(qor::SharedFn<void()> opener);
// False, with a WARN at "qor_core::windows", without a registration.
bool open_about();
bool open_preferences();
NodeId open_cover(std::string_view key, bool presentation, qor_reactive::OwnerKey owner,
                  WindowContent content);
// "about", "settings"; other routes name settings sections, which are not known here.
bool settings_route(std::string_view route);

// The standard command ids the settings part registered; 0: none.
StandardCommandIds standard_command_ids();
void set_preferences_command_id(CommandId id);
void set_about_command_id(CommandId id);
void set_new_window_command_id(CommandId id);
void set_check_for_updates_command_id(CommandId id);

}  // namespace qor_core
