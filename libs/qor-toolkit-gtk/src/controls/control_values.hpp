#pragma once
// The texts the native controls report and show: dates, clock times, colours and stepper values,
// and the calendar rules behind them. Pure except date_label_text, which reads the locale.

#include <cstdint>
#include <optional>
#include <string>

#include "qor_core/control_props.hpp"

namespace qor_toolkit_gtk {

// Seconds since midnight, wrapped into one day: -1 is 23:59:59, 86400 is 00:00:00.
qor_core::ClockTime seconds_to_hms(std::int64_t seconds) noexcept;

// The date when it exists in the proleptic Gregorian calendar.
std::optional<qor_core::PackedDate> is_valid_date(std::int32_t year, std::uint8_t month,
                                                  std::uint8_t day) noexcept;

// "2024-03-05": the year with at least four digits, month and day with two.
std::string format_date(const qor_core::PackedDate& date);

// "09:05", or "09:05:07" when the second is not 0.
std::string format_time(const qor_core::ClockTime& time);

// The locale's date form of the date at local midnight; format_date's text when the date
// cannot be made or formatted.
std::string date_label_text(const qor_core::PackedDate& date);

// Four channels joined by blanks, each the shortest decimal that reads back as the same double
// ("1 0 0 1" for opaque red).
std::string format_color(double red, double green, double blue, double alpha);

// A stepper's value as the shortest decimal that reads back as the same double ("2.5", "3").
std::string stepper_value_text(double value);

}  // namespace qor_toolkit_gtk
