#pragma once

// The functions NUMBER and DATETIME that every bundle offers, the number formatter that turns
// every number of a message into text, and the text of a date-time value.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "qor_localization/bundle.hpp"
#include "qor_localization/fluent_value.hpp"

namespace qor_localization {

// NUMBER($value, option: value, ...): a number carrying options, or the error value.
FluentValue number_function(const Bundle& bundle, std::span<const FluentValue> positional,
                            NamedArgs named);

// DATETIME($value, dateStyle: .., timeStyle: ..): a FluentDateTime, the argument unchanged when
// it cannot be read, or the error value without an argument.
FluentValue datetime_function(const Bundle& bundle, std::span<const FluentValue> positional,
                              NamedArgs named);

// The text of a number value in the bundle's locale; nothing for any other value.
std::optional<std::string> format_number_value(const FluentValue& value, const Bundle& bundle);

// The percent sign's place around an already formatted number: {prefix, suffix}.
std::pair<std::string, std::string> percent_pattern(std::string_view tag,
                                                    std::string_view number_text);

// A style option's text: nullopt when not given (or not understood), a present-but-empty value
// for "none", else the style.
std::optional<std::optional<DateTimeStyle>> style_option(const FluentValue& value);

// "YYYY-MM-DD" with the month 01-12 and the day 01-31 (not checked against the month).
std::optional<CalendarDate> parse_iso_date(std::string_view text);
// "HH:MM" or "HH:MM:SS" within 00:00:00 and 23:59:59.
std::optional<ClockTime> parse_clock_time(std::string_view text);

// "YYYY-MM-DD", "HH:MM[:SS]" or both joined by a blank; the styles are ignored.
std::string date_time_fallback_text(const FluentDateTime& value);

// The text of a date-time value in the bundle's locale (CLDR lengths), or the fallback text.
std::string format_date_time(const FluentDateTime& value, const Bundle& bundle);

// The plural category ("one", "few", "other", …) of a number in the bundle's locale.
std::string plural_category(const FluentNumber& number, const Bundle& bundle);

}  // namespace qor_localization
