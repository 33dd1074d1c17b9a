// DATETIME and the text of a date-time value. Dates are proleptic Gregorian and carry no time
// zone: the formatter works in UTC with a calendar that never switches to Julian.

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "bundle_impl.hpp"
#include "qor/text.hpp"
#include "qor_localization/number_format.hpp"

namespace qor_localization {
namespace {

// Turns a message argument into a date-time value and that value into localized text.
// datetime_function reads ISO text or a count of seconds since 1970 and attaches a style to each
// part present; format_date_time later picks a cached ICU formatter by those styles and feeds it
// milliseconds. Input that cannot be read is handed back as it came, and a value that cannot be
// formatted becomes plain digits. The formatters live in the bundle's caches, which are filled
// through a const Bundle without a lock.
constexpr int kAbsentStyle = 3;

// Exactly two ASCII digits, so "7", "+7" and " 7" are refused; range checks are left to the
// callers.
std::optional<unsigned> two_digits(std::string_view text) {
  if (text.size() != 2 || text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') {
    return std::nullopt;
  }
  return static_cast<unsigned>((text[0] - '0') * 10 + (text[1] - '0'));
}

bool is_leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table unchecked; is_real_date tests it first.
unsigned days_in_month(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, which puts the leap day at the very end of a year: January 1970
  // belongs to year 1969 here.
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted to get the floor: year -1 gives
  // -400 / 400 = -1, not 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day within the March-based year; the 153 / 5 step yields the cumulative month lengths, with
  // April (1) giving 155 / 5 = 31. For 1970-01-01 it is 1532 / 5 = 306.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1970-01-01: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

CalendarDate civil_from_days(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so the last day of a leap year is not counted
  // into the next year.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month index with March as 0: day 306 gives 1532 / 153 = 10, which becomes January below.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto day = static_cast<std::uint8_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto month = static_cast<std::uint8_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February close the March-based year, so they belong to the next calendar year.
  std::int64_t year = yoe + era * 400 + (month <= 2);
  // Very large second counts reach years beyond 32 bits; they are pinned to the limits instead of
  // wrapping in the cast.
  year = std::clamp<std::int64_t>(year, INT32_MIN, INT32_MAX);
  return CalendarDate{static_cast<std::int32_t>(year), month, day};
}

// Expects a finite value, which datetime_function checks beforehand.
FluentDateTime from_seconds(double value) {
  std::int64_t seconds;
  // Casting a double outside the int64 range is undefined, so both ends are clamped first. The
  // literal rounds to 2^63, hence the >= comparison.
  if (value >= 9223372036854775807.0) {
    seconds = INT64_MAX;
  } else if (value <= -9223372036854775808.0) {
    seconds = INT64_MIN;
  } else {
    seconds = static_cast<std::int64_t>(std::trunc(value));
  }
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  // A negative remainder borrows a day: -1 second becomes day -1 with 86399 left, which is
  // 1969-12-31 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  FluentDateTime out;
  out.date = civil_from_days(days);
  out.time =
      ClockTime{static_cast<std::uint8_t>(rest / 3600), static_cast<std::uint8_t>(rest / 60 % 60),
                static_cast<std::uint8_t>(rest % 60)};
  return out;
}

// Points into the caller's arguments, so the result must not outlive them; null means the option
// was not given.
const FluentValue* named_value(NamedArgs named, std::string_view name) {
  for (const auto& [key, value] : named) {
    if (key == name) return &value;
  }
  return nullptr;
}

// Reads the locale's own pattern out of a throwaway ICU date format. The result is empty when ICU
// yields no format or one that is not a SimpleDateFormat, and date_formatter takes that as
// failure.
icu::UnicodeString date_pattern(DateTimeStyle style, const icu::Locale& locale) {
  const auto icu_style = style == DateTimeStyle::Long     ? icu::DateFormat::kLong
                         : style == DateTimeStyle::Medium ? icu::DateFormat::kMedium
                                                          : icu::DateFormat::kShort;
  std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu_style, locale));
  icu::UnicodeString pattern;
  if (auto* simple = dynamic_cast<icu::SimpleDateFormat*>(format.get())) simple->toPattern(pattern);
  return pattern;
}

// The bundle's formatter for a pair of styles, made on first use; null when none can be made.
icu::SimpleDateFormat* date_formatter(detail::BundleData& data,
                                      const std::optional<DateTimeStyle>& date_style,
                                      const std::optional<DateTimeStyle>& time_style) {
  const std::pair<int, int> key{date_style ? static_cast<int>(*date_style) : kAbsentStyle,
                                time_style ? static_cast<int>(*time_style) : kAbsentStyle};
  detail::FormatterCaches& caches = data.caches();
  auto it = caches.date_formats.find(key);
  if (it != caches.date_formats.end()) return it->second.get();
  // The null entry goes in before anything can fail, so every early return below leaves it there
  // and the same pair is not tried again. References into a std::map stay valid while others are
  // added.
  std::unique_ptr<icu::SimpleDateFormat>& slot = caches.date_formats[key];
  if (!date_style && !time_style) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(data.locale(), status));
  if (U_FAILURE(status)) return nullptr;
  icu::UnicodeString date;
  icu::UnicodeString time;
  if (date_style) {
    date = date_pattern(*date_style, data.locale());
    if (date.isEmpty()) return nullptr;
  }
  if (time_style) {
    // The "j" in the skeleton stands for the locale's preferred hour cycle, so 12- or 24-hour time
    // follows the locale. Long and Medium both show seconds.
    time = generator->getBestPattern(
        icu::UnicodeString(*time_style == DateTimeStyle::Short ? u"jm" : u"jms"), status);
    if (U_FAILURE(status)) return nullptr;
  }
  icu::UnicodeString pattern;
  if (date_style && time_style) {
    const auto glue_style = *date_style == DateTimeStyle::Long     ? UDAT_LONG
                            : *date_style == DateTimeStyle::Medium ? UDAT_MEDIUM
                                                                   : UDAT_SHORT;
    // The date's style alone chooses the pattern that joins the two parts; {1} marks the date and
    // {0} the time.
    pattern = generator->getDateTimeFormat(glue_style, status);
    if (U_FAILURE(status) || pattern.isEmpty()) pattern = u"{1} {0}";
    pattern.findAndReplace(u"{1}", date);
    pattern.findAndReplace(u"{0}", time);
  } else {
    pattern = date_style ? date : time;
  }
  auto format = std::make_unique<icu::SimpleDateFormat>(pattern, data.locale(), status);
  if (U_FAILURE(status)) return nullptr;
  auto calendar =
      std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), data.locale(), status);
  if (U_FAILURE(status)) return nullptr;
  // ICU's Gregorian calendar switches to Julian before October 1582 by default. Moving the change
  // to the far past keeps it in step with days_from_civil, otherwise early dates would print
  // shifted.
  calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
  format->adoptCalendar(calendar.release());
  format->setTimeZone(*icu::TimeZone::getGMT());
  // The cache owns the formatter; callers get a borrowed pointer that lives as long as the
  // bundle's caches.
  slot = std::move(format);
  return slot.get();
}

// Catches what parse_iso_date lets through, such as 2023-02-30, which day arithmetic would
// otherwise turn into March 2.
bool is_real_date(const CalendarDate& date) {
  return date.month >= 1 && date.month <= 12 && date.day >= 1 &&
         date.day <= days_in_month(date.year, date.month);
}

}  // namespace

// The outer optional says whether the option was understood, the inner one whether the part is
// shown. "full" is treated as "long".
std::optional<std::optional<DateTimeStyle>> style_option(const FluentValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (text == nullptr) return std::nullopt;
  if (*text == "full" || *text == "long") return std::optional(DateTimeStyle::Long);
  if (*text == "medium") return std::optional(DateTimeStyle::Medium);
  if (*text == "short") return std::optional(DateTimeStyle::Short);
  // Built in place because a bare std::nullopt would empty the outer optional and so select the
  // default style instead of hiding the part.
  if (*text == "none")
    return std::optional<std::optional<DateTimeStyle>>(std::in_place, std::nullopt);
  return std::nullopt;
}

std::optional<CalendarDate> parse_iso_date(std::string_view text) {
  // The fixed length rules out signs, longer years and trailing text, and makes the substr calls
  // below stay in range.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  unsigned year = 0;
  for (char c : text.substr(0, 4)) {
    if (c < '0' || c > '9') return std::nullopt;
    year = year * 10 + static_cast<unsigned>(c - '0');
  }
  const std::optional<unsigned> month = two_digits(text.substr(5, 2));
  const std::optional<unsigned> day = two_digits(text.substr(8, 2));
  if (!month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return CalendarDate{static_cast<std::int32_t>(year), static_cast<std::uint8_t>(*month),
                      static_cast<std::uint8_t>(*day)};
}

std::optional<ClockTime> parse_clock_time(std::string_view text) {
  // The length is tested before any index is read. A zone suffix fails here too: "10:30:00Z" has
  // nine characters.
  if (text.size() != 5 && text.size() != 8) return std::nullopt;
  if (text[2] != ':' || (text.size() == 8 && text[5] != ':')) return std::nullopt;
  const std::optional<unsigned> hour = two_digits(text.substr(0, 2));
  const std::optional<unsigned> minute = two_digits(text.substr(3, 2));
  const std::optional<unsigned> second =
      text.size() == 8 ? two_digits(text.substr(6, 2)) : std::optional<unsigned>(0);
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return ClockTime{static_cast<std::uint8_t>(*hour), static_cast<std::uint8_t>(*minute),
                   static_cast<std::uint8_t>(*second)};
}

FluentValue datetime_function(const Bundle& bundle, std::span<const FluentValue> positional,
                              NamedArgs named) {
  if (positional.empty()) return FluentError{};
  const FluentValue& argument = positional[0];
  FluentDateTime value;
  if (const auto* text = std::get_if<std::string>(&argument)) {
    const std::string trimmed = qor::trim_ws(*text);
    // Either separator splits the text: "2024-05-01T10:30" splits at 10. Both halves must parse,
    // or the whole argument is returned unchanged.
    const std::size_t split = trimmed.find_first_of("T ");
    if (split != std::string::npos) {
      value.date = parse_iso_date(std::string_view(trimmed).substr(0, split));
      value.time = parse_clock_time(std::string_view(trimmed).substr(split + 1));
      if (!value.date || !value.time) return argument;
    } else if (trimmed.find('-') != std::string::npos) {
      value.date = parse_iso_date(trimmed);
      if (!value.date) return argument;
    } else {
      value.time = parse_clock_time(trimmed);
      if (!value.time) return argument;
    }
  } else if (const auto* number = std::get_if<FluentNumber>(&argument)) {
    if (!std::isfinite(number->value)) return argument;
    value = from_seconds(number->value);
  } else {
    return argument;
  }
  std::optional<std::optional<DateTimeStyle>> date_style;
  std::optional<std::optional<DateTimeStyle>> time_style;
  if (const FluentValue* option = named_value(named, "dateStyle"))
    date_style = style_option(*option);
  if (const FluentValue* option = named_value(named, "timeStyle"))
    time_style = style_option(*option);
  // Styles are set just for the parts that exist, so a lone time ignores dateStyle and never shows
  // a placeholder date. An option that was not understood counts as not given.
  if (value.date) value.date_style = date_style ? *date_style : DateTimeStyle::Medium;
  if (value.time) value.time_style = time_style ? *time_style : DateTimeStyle::Short;
  return value;
}

std::string date_time_fallback_text(const FluentDateTime& value) {
  std::string out;
  if (value.date) {
    out = fmt::format("{:04}-{:02}-{:02}", value.date->year, value.date->month, value.date->day);
  }
  if (value.time) {
    if (value.date) out += ' ';
    out += fmt::format("{:02}:{:02}", value.time->hour, value.time->minute);
    // Zero seconds are dropped: 10:30:00 gives "10:30", while 10:30:05 gives "10:30:05".
    if (value.time->second != 0) out += fmt::format(":{:02}", value.time->second);
  }
  return out;
}

std::string format_date_time(const FluentDateTime& value, const Bundle& bundle) {
  // Must come before the conversion to days, which does not check its input.
  if (value.date && !is_real_date(*value.date)) return date_time_fallback_text(value);
  icu::SimpleDateFormat* format = date_formatter(bundle.data(), value.date_style, value.time_style);
  if (format == nullptr) return date_time_fallback_text(value);
  // A missing part takes its default, 1970-01-01 or midnight, merely to complete the instant; its
  // absent style keeps it out of the pattern.
  const CalendarDate date = value.date.value_or(CalendarDate{});
  const ClockTime time = value.time.value_or(ClockTime{});
  const double days = static_cast<double>(days_from_civil(date.year, date.month, date.day));
  // ICU takes milliseconds since 1970 in UTC: 1970-01-02 00:01 is (86400 + 60) * 1000 = 86460000.
  const double millis =
      (days * 86400.0 + time.hour * 3600.0 + time.minute * 60.0 + time.second) * 1000.0;
  icu::UnicodeString text;
  format->format(millis, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Numbers are written without padding, so 1 May 2024 appears as Some((2024, 5, 1)).
std::string debug_text(const FluentDateTime& value) {
  auto style = [](const std::optional<DateTimeStyle>& s) -> std::string {
    if (!s) return "None";
    return *s == DateTimeStyle::Long     ? "Some(Long)"
           : *s == DateTimeStyle::Medium ? "Some(Medium)"
                                         : "Some(Short)";
  };
  std::string date = "None";
  if (value.date) {
    date = fmt::format("Some(({}, {}, {}))", value.date->year, value.date->month, value.date->day);
  }
  std::string time = "None";
  if (value.time) {
    time =
        fmt::format("Some(({}, {}, {}))", value.time->hour, value.time->minute, value.time->second);
  }
  return fmt::format("FluentDateTime {{ date: {}, time: {}, date_style: {}, time_style: {} }}",
                     date, time, style(value.date_style), style(value.time_style));
}

}  // namespace qor_localization
