/*
 * Turns dates, clock times and numbers into the texts that the controls show and report, and
 * checks dates and wraps seconds on the way. The functions keep no state between calls. Numbers
 * share one decimal form, and the date label falls back on the plain date form.
 */
#include "controls/control_values.hpp"

#include <fmt/format.h>
#include <glib.h>

#include "backend/gtk_owned.hpp"
#include "qor/text_forms.hpp"

namespace qor_toolkit_gtk {

qor_core::ClockTime seconds_to_hms(std::int64_t seconds) noexcept {
  constexpr std::int64_t kDay = 86400;
  std::int64_t r = seconds % kDay;  // takes the dividend's sign
  // Brings a negative remainder into 0 to 86399, which keeps the casts below in range: -1 becomes
  // 86399, hence hour 23, minute 1439 % 60 = 59 and second 59.
  if (r < 0) r += kDay;
  return {static_cast<std::uint8_t>(r / 3600), static_cast<std::uint8_t>((r / 60) % 60),
          static_cast<std::uint8_t>(r % 60)};
}

std::optional<qor_core::PackedDate> is_valid_date(std::int32_t year, std::uint8_t month,
                                                  std::uint8_t day) noexcept {
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  constexpr std::uint8_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The check above keeps month - 1 within 0 to 11. February 1900 has 28 days, February 2000 has
  // 29.
  const std::uint8_t length = month == 2 && leap ? 29 : kLengths[month - 1];
  if (day > length) return std::nullopt;
  return qor_core::PackedDate{year, month, day};
}

std::string format_date(const qor_core::PackedDate& date) {
  // The sign stands before the four digits rather than taking one of them.
  const std::int64_t year = date.year;
  // The year was widened to 64 bits so that negating the lowest 32-bit year cannot overflow. Year
  // -5 gives "-0005".
  return fmt::format("{}{:04}-{:02}-{:02}", year < 0 ? "-" : "", year < 0 ? -year : year,
                     date.month, date.day);
}

std::string format_time(const qor_core::ClockTime& time) {
  if (time.second == 0) return fmt::format("{:02}:{:02}", time.hour, time.minute);
  return fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
}

std::string date_label_text(const qor_core::PackedDate& date) {
  qor_core::GOwned<GDateTime> midnight(
      g_date_time_new_local(date.year, date.month, date.day, 0, 0, 0));
  if (midnight != nullptr) {
    qor_core::GOwned<gchar> text(g_date_time_format(midnight.get(), "%x"));
    if (text != nullptr) return text.get();
  }
  return format_date(date);
}

std::string format_color(double red, double green, double blue, double alpha) {
  return qor::display_f64(red) + ' ' + qor::display_f64(green) + ' ' + qor::display_f64(blue) +
         ' ' + qor::display_f64(alpha);
}

std::string stepper_value_text(double value) { return qor::display_f64(value); }

}  // namespace qor_toolkit_gtk
