#pragma once
// The preferences and about windows every application gets, the cover that stands in for a
// window the backend cannot open, and the ids of the framework's standard commands. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/command_records.hpp"
#include "qor_core/layout.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/window_records.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_core {

// Presentation of a cover: shown 0, shown as a sheet 1 (where the backend has no sheets of its
// own; the cover was made a sheet at creation), dismissed 3.
inline constexpr std::uint8_t kCoverShown = 0;
inline constexpr std::uint8_t kCoverSheet = 1;
inline constexpr std::uint8_t kCoverDismissed = 3;
// The cover node's update for a presentation; a shown cover carries the shield flag of now.
CoverUpdate cover_update(std::uint8_t presentation);

// The size the backend gave a cover, at which its content is placed; none until reported.
using CoverSize = std::shared_ptr<qor::BorrowCell<std::optional<Size>>>;
// The cover's layout: it measures (0, 0) (the backend sizes the cover) and places every child at
// (0, 0) with the recorded size, nothing while none is recorded.
SharedLayout cover_layout(CoverSize size);

// Each keeps one registration (a later one replaces it) and, once per thread, gives the
// application menu its Preferences or About entry, rebuilding the menu.
void register_preferences(AppDescription description, WindowContent content);
// Opens the about window from the description and content through open_window.
void register_about(AppDescription description, WindowContent content);
void register_about(qor::SharedFn<void()> opener);
// False, with a WARN at "qor_core::windows", without a registration.
bool open_about();
bool open_preferences();
NodeId open_cover(std::string_view key, bool presentation, qor_reactive::OwnerKey owner,
                  WindowContent content);
// The settings sections a route may name, and how the settings part opens a section's
// settings path; replaces an earlier registration.
void register_settings_sections(std::vector<SettingsSectionRoute> sections,
                                qor::SharedFn<bool(std::string_view)> open_path);
// "about" opens the about window, "settings" the preferences; another route is the name of a
// shown settings section, whose settings path opens. False for any other route.
bool settings_route(std::string_view route);

// The standard command ids the settings part registered; 0: none.
StandardCommandIds standard_command_ids();
CommandId preferences_command_id();
CommandId about_command_id();
CommandId new_window_command_id();
CommandId check_for_updates_command_id();
void set_preferences_command_id(CommandId id);
void set_about_command_id(CommandId id);
void set_new_window_command_id(CommandId id);
void set_check_for_updates_command_id(CommandId id);

}  // namespace qor_core
