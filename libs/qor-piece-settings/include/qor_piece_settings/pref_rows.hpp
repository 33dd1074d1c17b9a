#pragma once
// Settings rows as pieces: a row, a group of rows, the stepper control, the button row's press
// with its confirmation, and the ready-made choice rows bound to typed preferences. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/piece.hpp"
#include "qor_core/theme.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_piece_settings/settings_records.hpp"
#include "qor_pieces/dialogs/dialog.hpp"

namespace qor_piece_settings {

// The row as a piece: the native row for the kinds that have one, the title as a caption
// label, or the application's own piece; never nothing.
qor_core::AnyPiece pref_row(const SharedPreferences& prefs, SettingsRow row, bool compact);

// The native row of a row kind that has one (Toggle to Value): a settings row piece with the
// kind's control; nothing for Caption and Custom. `compact` changes nothing here.
std::optional<qor_core::AnyPiece> native_settings_row(const SharedPreferences& prefs,
                                                      const SettingsRow& row, bool compact);

// The group's visible rows under its title and footer; nothing when no row is visible.
std::optional<qor_core::AnyPiece> group_piece(const SharedPreferences& prefs,
                                              const SettingsGroup& group, bool compact);

// Rows as a group without title or footer.
qor_core::AnyPiece untitled_group(std::vector<qor_core::AnyPiece> rows);

// The piece carrying the id when there is one.
qor_core::AnyPiece with_row_id(const std::optional<qor_core::ElementId>& id,
                               qor_core::AnyPiece piece);

// A body-text label of the text.
qor_core::AnyPiece row_text_label(TextSource text);

struct StepperButtons {
  qor_core::AnyPiece decrement;
  qor_core::AnyPiece increment;
};
// "−" sets the value to max(value − step, minimum), "+" to min(value + step, maximum) (a bound
// that is not a number is not applied). Each is enabled while `enabled` allows and the value is
// inside its bound.
StepperButtons stepper_buttons(qor_reactive::Signal<double> value, double step, double minimum,
                               double maximum, std::optional<BoolSource> enabled);
// "−", the value as a whole number (towards zero), "+". With a row id the three carry
// "pref_decrement" and "pref_increment" keyed by the id's text and the id itself.
qor_core::AnyPiece stepper_control(qor_reactive::Signal<double> value, StepperButtons buttons,
                                   const std::optional<qor_core::ElementId>& row_id);

// The press of a button row: runs `action` at once, or with a confirm message only once the user
// confirmed the alert (on a presentation task; nothing when tasks are closed).
void settings_row_action(const TextSource& title, const std::optional<TextSource>& message,
                         const std::optional<TextSource>& confirm_label,
                         const qor::SharedFn<void()>& action);
// An alert titled `title` with the buttons OK and Cancel, no message, not destructive.
qor_pieces::Dialog confirm_dialog_spec(std::string title);

// (position, label) with positions from 0.
std::vector<std::pair<std::uint64_t, TextSource>> choice_options(std::vector<TextSource> labels);

// Choice rows bound to a typed preference: the selection follows the preference and a choice
// writes it. One selection signal per preference and thread, shared by every row described for
// it; describing a row again replaces the previous description's two effects.
SettingsRow choice_row_for_pref(const qor_part_preferences::TypedPref<qor_core::Theme>& pref,
                                qor_localization_ui::LocalizedText title,
                                std::vector<std::pair<qor_core::Theme, TextSource>> choices);
SettingsRow choice_row_for_text_pref(const qor_part_preferences::TypedPref<std::string>& pref,
                                     qor_localization_ui::LocalizedText title,
                                     std::vector<std::pair<std::string, TextSource>> choices);

// A row that opens a page showing `text` in a scroll area, in a fixed-width face when
// `monospace` (licence texts keep their layout).
SettingsRow navigation_row(TextSource title, TextSource text, bool monospace);

}  // namespace qor_piece_settings
