// DATETIME, its value and its texts.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>

#include "qor_localization/bundle.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_localization/number_format.hpp"

namespace qor_localization::date_time_test {
namespace {

// Calls DATETIME directly, then through whole messages, and checks both the value it yields and
// the texts made from that value. The direct tests send an argument through call, or through value
// when the result has to be a date-time; both work on an "en" bundle built from an empty
// catalogue. The message test builds bundles of its own, since it needs patterns and a second
// language. Googletest makes a new fixture object for each test, so the map is not shared between
// them.
class DateTime : public ::testing::Test {
 protected:
  FluentValue call(FluentValue arg, std::vector<std::pair<std::string, FluentValue>> named = {}) {
    const FluentValue positional[] = {std::move(arg)};
    return datetime_function(bundle(), positional, named);
  }
  const Bundle& bundle() { return map_.at("en"); }
  // A result of another kind is recorded as a failure but does not end the test: an empty
  // FluentDateTime comes back, so std::get cannot throw and the caller's later checks still run.
  FluentDateTime value(FluentValue arg,
                       std::vector<std::pair<std::string, FluentValue>> named = {}) {
    FluentValue v = call(std::move(arg), std::move(named));
    EXPECT_TRUE(std::holds_alternative<FluentDateTime>(v));
    return std::holds_alternative<FluentDateTime>(v) ? std::get<FluentDateTime>(v)
                                                     : FluentDateTime{};
  }

  static BundleMap make() {
    const CatalogPair pairs[] = {{"en", ""}};
    return build_bundles(pairs);
  }
  BundleMap map_ = make();
};

TEST_F(DateTime, TextArguments) {
  struct Case {
    const char* text;
    const char* fallback;
    bool has_date;
    bool has_time;
  };
  // A "T" and a blank both separate date from time, and the fallback text writes a blank for
  // either. Blanks and line breaks around the text are dropped. 31 February is accepted here,
  // because reading does not ask whether the day exists in the calendar.
  const Case cases[] = {
      {"2024-03-05", "2024-03-05", true, false},
      {"12:30", "12:30", false, true},
      {"2024-03-05T07:08:09", "2024-03-05 07:08:09", true, true},
      {"2024-03-05 07:08:09", "2024-03-05 07:08:09", true, true},
      {"2024-03-05T07:08", "2024-03-05 07:08", true, true},
      {"  2023-02-31\n", "2023-02-31", true, false},
  };
  for (const Case& c : cases) {
    const FluentDateTime v = value(std::string(c.text));
    EXPECT_EQ(date_time_fallback_text(v), c.fallback) << c.text;
    EXPECT_EQ(v.date.has_value(), c.has_date) << c.text;
    EXPECT_EQ(v.time.has_value(), c.has_time) << c.text;
    // Without options a style is set exactly for the parts that are present, so "12:30" has a time
    // style and no date style.
    EXPECT_EQ(v.date_style.has_value(), c.has_date) << c.text;
    EXPECT_EQ(v.time_style.has_value(), c.has_time) << c.text;
  }
}

TEST_F(DateTime, UnreadableArgumentsPassThrough) {
  // Each text misses the accepted form: one-digit month, hour 24, one-digit minute, nothing after
  // the "T", a fourth time field. The argument comes back as it was, not as an error.
  for (const char* text : {"2024-3-5", "24:00", "12:5", "2024-03-05T", "12:30:00:00", "", "x"}) {
    EXPECT_EQ(call(std::string(text)), FluentValue(std::string(text))) << text;
  }
  EXPECT_EQ(call(FluentNone{}), FluentValue(FluentNone{}));
  // Infinity has no place in the calendar, so the number itself is returned.
  const FluentValue inf = FluentNumber{std::numeric_limits<double>::infinity(), {}};
  EXPECT_EQ(call(inf), inf);
  EXPECT_EQ(datetime_function(bundle(), {}, {}), FluentValue(FluentError{}));
}

TEST_F(DateTime, SecondsSinceTheEpoch) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Fractions are cut towards zero: -0.5 becomes second 0 of 1970, where rounding down would give
  // 1969-12-31 23:59:59. A whole -1 does step back into the day before.
  const Case cases[] = {{0, "1970-01-01 00:00:00"},
                        {-1, "1969-12-31 23:59:59"},
                        {86399.9, "1970-01-01 23:59:59"},
                        {-0.5, "1970-01-01 00:00:00"},
                        {951782400, "2000-02-29 00:00:00"}};
  for (const Case& c : cases) {
    const FluentDateTime v = value(FluentNumber{c.seconds, {}});
    ASSERT_TRUE(v.date && v.time);
    // The fields are printed one by one because the fallback text leaves out seconds that are
    // zero, as the check after the loop shows.
    const std::string text =
        fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", v.date->year, unsigned{v.date->month},
                    unsigned{v.date->day}, unsigned{v.time->hour}, unsigned{v.time->minute},
                    unsigned{v.time->second});
    EXPECT_EQ(text, c.text) << c.seconds;
  }
  EXPECT_EQ(date_time_fallback_text(value(FluentNumber{0, {}})), "1970-01-01 00:00");
  const FluentDateTime huge = value(FluentNumber{1e300, {}});
  EXPECT_TRUE(huge.date.has_value());  // saturates instead of overflowing
}

TEST_F(DateTime, Styles) {
  const std::vector<std::pair<std::string, FluentValue>> long_date = {
      {"dateStyle", std::string("long")}, {"timeStyle", std::string("medium")}};
  FluentDateTime v = value(std::string("2024-03-05"), long_date);
  EXPECT_EQ(v.date_style, DateTimeStyle::Long);
  EXPECT_EQ(v.time_style, std::nullopt);  // a date only: timeStyle changes nothing

  v = value(std::string("12:30"), {{"dateStyle", std::string("long")}});
  EXPECT_EQ(v.date_style, std::nullopt);
  EXPECT_EQ(v.time_style, DateTimeStyle::Short);

  // "Long" matches no style name, so the date keeps its default, Medium, instead of failing.
  v = value(std::string("2024-03-05 12:30"), {{"dateStyle", std::string("Long")}});
  EXPECT_EQ(v.date_style, DateTimeStyle::Medium);  // option texts are compared exactly

  // "none" clears the date style while the date itself stays in the value, as the debug text
  // shows; "full" is taken as Long.
  v = value(std::string("2024-03-05 12:30"),
            {{"dateStyle", std::string("none")}, {"timeStyle", std::string("full")}});
  EXPECT_EQ(v.date_style, std::nullopt);
  EXPECT_EQ(v.time_style, DateTimeStyle::Long);
  EXPECT_EQ(debug_text(v),
            "FluentDateTime { date: Some((2024, 3, 5)), time: Some((12, 30, 0)), date_style: None, "
            "time_style: Some(Long) }");
}

TEST_F(DateTime, TextInMessages) {
  const CatalogPair pairs[] = {
      {"en", "d = { DATETIME($d) }\nt = { DATETIME($d, dateStyle: \"long\") }"},
      {"de", "d = { DATETIME($d) }"}};
  const BundleMap map = build_bundles(pairs);
  // A message that is not found becomes an empty text, which differs from each expected text below
  // and so fails the check.
  auto text = [&](std::string_view tag, std::string_view key, std::string arg) {
    return lookup_in_bundles(map, tag, key, make_format_args({{"d", std::move(arg)}})).value_or("");
  };
  EXPECT_EQ(text("en", "d", "2024-03-05"), "Mar 5, 2024");
  EXPECT_EQ(text("en", "t", "2024-03-05"), "March 5, 2024");
  EXPECT_EQ(text("de", "d", "2024-03-05"), "05.03.2024");
  EXPECT_EQ(text("de", "d", "07:08"), "07:08");
  EXPECT_EQ(text("en", "d", "2023-02-31"), "2023-02-31");  // no real date: the fallback text
  EXPECT_EQ(text("en", "d", "2024-3-5"), "2024-3-5");      // passed through unchanged
  // Dates before the Gregorian reform are not shifted to the Julian calendar.
  EXPECT_EQ(text("en", "d", "1000-01-01"), "Jan 1, 1000");
}

}  // namespace
}  // namespace qor_localization::date_time_test
