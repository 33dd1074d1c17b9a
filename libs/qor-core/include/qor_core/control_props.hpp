#pragma once
// The props and update values of the six native controls that have no built-in native kind:
// combobox, colour picker, search field, stepper, date picker and time picker. A piece fills the
// props; the toolkit's renderer for the kind reads them. Each update value is a type of its own,
// so a renderer never mistakes props for an update.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qor_core {

inline constexpr std::string_view kComboboxKind = "qor.piece.combobox";
inline constexpr std::string_view kColorPickerKind = "qor.piece.colorpicker";
inline constexpr std::string_view kSearchFieldKind = "qor.piece.searchfield";
inline constexpr std::string_view kStepperKind = "qor.piece.stepper";
inline constexpr std::string_view kDatePickerKind = "qor.piece.datepicker";
inline constexpr std::string_view kTimePickerKind = "qor.piece.timepicker";

struct ComboProps {
  std::vector<std::string> options;
  std::string text;
  std::string placeholder;
  friend bool operator==(const ComboProps&, const ComboProps&) = default;
};

struct ComboUpdate {
  struct Text {  // 0: the entry's text
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Options {  // 1: the list, keeping what the entry shows
    std::vector<std::string> options;
    friend bool operator==(const Options&, const Options&) = default;
  };
  using Change = std::variant<Text, Options>;
  static_assert(std::variant_size_v<Change> == 2);
  Change change;
  friend bool operator==(const ComboUpdate&, const ComboUpdate&) = default;
};

// Channels from 0 to 1.
struct ControlColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  friend bool operator==(const ControlColor&, const ControlColor&) = default;
};

struct ColorProps {
  std::string title;
  ControlColor color;
  bool with_alpha = false;
  friend bool operator==(const ColorProps&, const ColorProps&) = default;
};

struct ColorUpdate {
  ControlColor color;
  friend bool operator==(const ColorUpdate&, const ColorUpdate&) = default;
};

struct SearchProps {
  std::string text;
  std::string placeholder;
  friend bool operator==(const SearchProps&, const SearchProps&) = default;
};

struct SearchUpdate {
  std::string text;
  friend bool operator==(const SearchUpdate&, const SearchUpdate&) = default;
};

struct StepperProps {
  double value = 0;
  double minimum = 0;
  double maximum = 100;
  double step = 1;
  std::uint32_t digits = 0;
  friend bool operator==(const StepperProps&, const StepperProps&) = default;
};

struct StepperUpdate {
  double value = 0;
  friend bool operator==(const StepperUpdate&, const StepperUpdate&) = default;
};

// A calendar date as the props carry it; it need not exist (2023-02-29).
struct PackedDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;  // 1 to 12
  std::uint8_t day = 1;    // within the month
  friend bool operator==(const PackedDate&, const PackedDate&) = default;
};

enum class DatePickerStyle : std::uint8_t {
  Compact = 0,  // a button showing the date, with the calendar in a popover
  Inline = 2,   // the calendar itself
};

struct DateProps {
  PackedDate date;
  DatePickerStyle style = DatePickerStyle::Compact;
  friend bool operator==(const DateProps&, const DateProps&) = default;
};

// The date picker's update value is the date alone.
using DateUpdate = PackedDate;

struct ClockTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

struct TimeProps {
  bool show_seconds = false;
  ClockTime time;
  friend bool operator==(const TimeProps&, const TimeProps&) = default;
};

struct TimeUpdate {
  ClockTime time;
  friend bool operator==(const TimeUpdate&, const TimeUpdate&) = default;
};

}  // namespace qor_core
