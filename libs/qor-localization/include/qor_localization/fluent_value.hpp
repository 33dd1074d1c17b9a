#pragma once

// The values a message works with: text, numbers carrying their NUMBER options, the date-time
// value that DATETIME returns, "none" and the error value.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace qor_localization {

enum class NumberStyle : std::uint8_t { Decimal = 0, Percent = 1, Currency = 2 };
enum class CurrencyDisplay : std::uint8_t { Symbol = 0, Code = 1, Name = 2 };
enum class PluralType : std::uint8_t { Cardinal = 0, Ordinal = 1 };

// Options a number carries from NUMBER; a number made without options has all digit counts
// unset, decimal style, grouping on and cardinal plurals.
struct NumberOptions {
  NumberStyle style = NumberStyle::Decimal;
  std::optional<std::string> currency;
  CurrencyDisplay currency_display = CurrencyDisplay::Symbol;
  bool use_grouping = true;
  std::optional<std::uint64_t> minimum_integer_digits;
  std::optional<std::uint64_t> minimum_fraction_digits;
  std::optional<std::uint64_t> maximum_fraction_digits;
  std::optional<std::uint64_t> minimum_significant_digits;
  std::optional<std::uint64_t> maximum_significant_digits;
  PluralType type = PluralType::Cardinal;
  friend bool operator==(const NumberOptions&, const NumberOptions&) = default;
};

struct FluentNumber {
  double value = 0;
  NumberOptions options;
  friend bool operator==(const FluentNumber&, const FluentNumber&) = default;
};

enum class DateTimeStyle : std::uint8_t { Long = 0, Medium = 1, Short = 2 };

struct CalendarDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  friend bool operator==(const CalendarDate&, const CalendarDate&) = default;
};

struct ClockTime {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

// The value DATETIME returns: a calendar date, a time of day or both, with the styles to show
// them in (an absent style hides that part).
struct FluentDateTime {
  std::optional<CalendarDate> date;
  std::optional<ClockTime> time;
  std::optional<DateTimeStyle> date_style;
  std::optional<DateTimeStyle> time_style;
  friend bool operator==(const FluentDateTime&, const FluentDateTime&) = default;
};

// Debug text: FluentDateTime { date: Some(..), time: .., date_style: .., time_style: .. }.
std::string debug_text(const FluentDateTime& value);

struct FluentNone {
  friend bool operator==(FluentNone, FluentNone) = default;
};
struct FluentError {
  friend bool operator==(FluentError, FluentError) = default;
};

// Alternatives: none, text, number, date-time (the one custom value), error.
using FluentValue =
    std::variant<FluentNone, std::string, FluentNumber, FluentDateTime, FluentError>;

}  // namespace qor_localization
