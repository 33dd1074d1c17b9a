// NUMBER and the number formatter.

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

#include <cmath>
#include <limits>

#include "qor_localization/bundle.hpp"
#include "qor_localization/locale_tags.hpp"
#include "qor_localization/number_format.hpp"

namespace qor_localization::number_format_test {
namespace {

// Exercises number formatting at three levels: whole messages looked up through a bundle, the
// percent pattern lookup, and the NUMBER function called directly. The helper here builds a
// one-message bundle around the given placeable and passes the number as $n with default options,
// so any difference in the text comes from the placeable or the locale. Each call builds its own
// bundle, so cases share no state. A failed lookup turns into "<missing>", which shows up as an
// ordinary mismatch.
std::string number_text(std::string_view tag, std::string_view placeable, double n) {
  const std::string ftl = "m = { " + std::string(placeable) + " }";
  const CatalogPair pairs[] = {{tag, ftl}};
  const BundleMap map = build_bundles(pairs);
  return lookup_in_bundles(map, tag, "m", make_format_args({{"n", FluentNumber{n, {}}}}))
      .value_or("<missing>");
}

TEST(NumberFormat, RoundingAndFractionDigits) {
  struct Case {
    const char* placeable;
    double n;
    const char* expected;
  };
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. A minimum above the maximum pads
  // after rounding, so 1.23456 with maximum 2 and minimum 5 becomes 1.23 and then 1.23000.
  // Out-of-range options are clamped: a maximum of -4 fraction digits acts as 0, a maximum of 0
  // significant digits as 1, and huge minimums stop at a fixed cap. A digit count given as text is
  // ignored, so the default of three fraction digits stays.
  const Case cases[] = {
      {"NUMBER($n, maximumFractionDigits: 0)", 2.5, "2"},
      {"NUMBER($n, maximumFractionDigits: 0)", 3.5, "4"},
      {"NUMBER($n, maximumFractionDigits: 0)", -2.5, "-2"},
      {"$n", 1.23456, "1.235"},
      {"$n", 1.5, "1.5"},
      {"$n", 1.0005, "1"},  // shortest decimal 1.0005: a tie, rounds to even
      {"$n", 0.1 + 0.2, "0.3"},
      {"$n", 1234567.891, "1,234,567.891"},
      {"NUMBER($n, useGrouping: \"false\")", 1234567, "1234567"},
      {"NUMBER($n, minimumFractionDigits: 2)", 1.5, "1.50"},
      {"NUMBER($n, minimumFractionDigits: 5, maximumFractionDigits: 2)", 1.23456, "1.23000"},
      {"NUMBER($n, minimumIntegerDigits: 3)", 7, "007"},
      {"NUMBER($n, minimumIntegerDigits: 99, useGrouping: \"false\")", 7, "000000000000000000007"},
      {"NUMBER($n, maximumSignificantDigits: 2)", 1234, "1,200"},
      {"NUMBER($n, maximumSignificantDigits: 0)", 0.0567, "0.06"},
      {"NUMBER($n, minimumSignificantDigits: 4)", 1.5, "1.500"},
      {"NUMBER($n, minimumSignificantDigits: 3)", 0.05, "0.0500"},
      {"NUMBER($n, maximumFractionDigits: -4)", 2.7, "3"},
      {"NUMBER($n, minimumSignificantDigits: 99999999999999999999999999999)", 1,
       "1.00000000000000000000"},
      {"NUMBER($n, style: \"currency\", currency: \"EUR\")", 3.5, "3.5"},
      {"NUMBER($n, style: \"other\")", 0.5, "0.5"},
      {"NUMBER($n, bogus: 3, maximumFractionDigits: \"1\")", 1.23456, "1.235"},
      {"$n", 1e21, "1,000,000,000,000,000,000,000"},
  };
  for (const Case& c : cases) {
    // Several rows share a placeable, so the failure message carries the number as well.
    EXPECT_EQ(number_text("en", c.placeable, c.n), c.expected) << c.placeable << " " << c.n;
  }
}

// The English text for infinity is "inf", not the locale symbol that ICU would write.
TEST(NumberFormat, NonFiniteNumbersUseTheirPlainText) {
  EXPECT_EQ(number_text("en", "$n", std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(number_text("en", "$n", -std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(number_text("en", "$n", std::nan("")), "NaN");
}

TEST(NumberFormat, PercentPlacementPerLocale) {
  struct Case {
    const char* tag;
    const char* expected;
  };
  // 0.125 scales to 12.5, and with no fraction digits the tie rounds to the even 12. The Swiss
  // tags drop the space their base language puts before the sign, while Turkish and Basque put the
  // sign first.
  const Case cases[] = {{"en", "12%"},       {"fr", "12\u202F%"}, {"fr-CH", "12%"},
                        {"de", "12\u00A0%"}, {"de-CH", "12%"},    {"tr", "%12"},
                        {"es", "12\u00A0%"}, {"eu", "%\u00A012"}};
  for (const Case& c : cases) {
    EXPECT_EQ(number_text(c.tag, "NUMBER($n, style: \"percent\")", 0.125), c.expected) << c.tag;
  }
}

TEST(NumberFormat, PercentPatternTable) {
  using P = std::pair<std::string, std::string>;
  // The pair holds the text before and after the number. The second argument is the formatted
  // number, and its digits choose the sign: Arabic-Indic digits bring the Arabic percent sign even
  // under "en".
  EXPECT_EQ(percent_pattern("ar", "\u0661\u0662"), P("", "\u066A"));
  EXPECT_EQ(percent_pattern("en", "\u0661\u0662"), P("", "\u066A"));
  EXPECT_EQ(percent_pattern("de-LI", "1"), P("", "%"));
  // An underscore separates the region just as a hyphen does, and a region without an entry of its
  // own takes the language's pattern.
  EXPECT_EQ(percent_pattern("de_AT", "1"), P("", "\u00A0%"));
  EXPECT_EQ(percent_pattern("fr-CHE", "1"), P("", "\u202F%"));  // a region is two characters
  EXPECT_EQ(percent_pattern("FR", "1"), P("", "%"));            // case-sensitive
  // The whole language subtag has to match, so "fra" gets the default pattern and not the one for
  // "fr".
  EXPECT_EQ(percent_pattern("fra", "1"), P("", "%"));
  EXPECT_EQ(percent_pattern("nb-NO", "1"), P("", "\u00A0%"));
}

TEST(NumberFormat, LocaleSymbols) {
  EXPECT_EQ(number_text("de", "$n", 1234.5), "1.234,5");
  EXPECT_EQ(number_text("fr", "$n", 1234.5), "1\u202F234,5");
}

// Small whole numbers skip the locale's formatter where its digits are ASCII; the text must be
// the one the formatter writes, whatever the locale's digits and signs.
TEST(NumberFormat, SmallWholeNumbersAsTheLocaleWritesThem) {
  for (const char* tag : {"en", "fr", "de-CH", "sv", "he", "ar", "ar-MA", "fa", "hi", "bn", "th",
                          "th-u-nu-thai", "ja", "zh-Hant"}) {
    // 999 and 1000 lie on either side of the first grouping separator, and -5 brings in the
    // locale's minus sign.
    for (const double n : {0.0, 7.0, 42.0, 999.0, -5.0, 1000.0}) {
      UErrorCode status = U_ZERO_ERROR;
      // The expected text comes from ICU at run time, so the test holds whichever locale data is
      // linked. ICU calls do nothing once the status has failed, so one check after the chain
      // covers them all.
      const icu::UnicodeString want =
          icu::number::NumberFormatter::withLocale(icu::Locale::forLanguageTag(tag, status))
              .formatDouble(n, status)
              .toString(status);
      ASSERT_TRUE(U_SUCCESS(status)) << tag;
      std::string expected;
      want.toUTF8String(expected);
      EXPECT_EQ(number_text(tag, "$n", n), expected) << tag << " " << n;
    }
  }
}

TEST(NumberFunction, ArgumentsAndOptions) {
  // An empty catalog still yields a bundle for its tag, which `at` relies on below.
  const CatalogPair pairs[] = {{"en", ""}};
  const BundleMap map = build_bundles(pairs);
  const Bundle& bundle = map.at("en");
  auto call = [&](FluentValue arg, std::vector<std::pair<std::string, FluentValue>> named = {}) {
    const FluentValue positional[] = {std::move(arg)};
    return number_function(bundle, positional, named);
  };
  // Text is parsed as a number: a leading plus and an upper-case INF are accepted, a leading space
  // is not.
  EXPECT_EQ(call(std::string("12.5")), FluentValue(FluentNumber{12.5, {}}));
  EXPECT_EQ(call(std::string("+12.5")), FluentValue(FluentNumber{12.5, {}}));
  EXPECT_EQ(call(std::string("-INF")),
            FluentValue(FluentNumber{-std::numeric_limits<double>::infinity(), {}}));
  EXPECT_EQ(call(std::string(" 12.5")), FluentValue(FluentError{}));
  EXPECT_EQ(call(std::string("abc")), FluentValue(FluentError{}));
  EXPECT_EQ(call(FluentNone{}), FluentValue(FluentError{}));
  EXPECT_EQ(number_function(bundle, {}, {}), FluentValue(FluentError{}));

  // Numeric options become unsigned counts: 2.9 is cut to 2, 1e30 saturates at the largest 64-bit
  // value and NaN becomes 0.
  const FluentValue digits =
      call(FluentNumber{1, {}}, {{"minimumIntegerDigits", FluentNumber{2.9, {}}},
                                 {"maximumFractionDigits", FluentNumber{1e30, {}}},
                                 {"minimumFractionDigits", FluentNumber{std::nan(""), {}}},
                                 {"type", std::string("ordinal")}});
  const auto& options = std::get<FluentNumber>(digits).options;
  EXPECT_EQ(options.minimum_integer_digits, 2u);
  EXPECT_EQ(options.maximum_fraction_digits, UINT64_MAX);
  EXPECT_EQ(options.minimum_fraction_digits, 0u);
  EXPECT_EQ(options.type, PluralType::Ordinal);

  // Options already carried are kept and overridden in order.
  NumberOptions carried;
  carried.style = NumberStyle::Percent;
  // Only grouping is named in the call, so the percent style must come through from the argument.
  const FluentValue again = call(FluentNumber{1, carried}, {{"useGrouping", std::string("false")}});
  EXPECT_EQ(std::get<FluentNumber>(again).options.style, NumberStyle::Percent);
  EXPECT_FALSE(std::get<FluentNumber>(again).options.use_grouping);
}

TEST(NumberFormat, NumberOnTextInsideAMessage) {
  // The placeable stands alone in `m` but follows other text in `p`. Only the second is wrapped in
  // the isolation marks U+2068 and U+2069, and that holds for the error text {NUMBER()} too.
  const CatalogPair pairs[] = {{"en", "m = { NUMBER($t) }\np = a { NUMBER($t) }"}};
  const BundleMap map = build_bundles(pairs);
  EXPECT_EQ(lookup_in_bundles(map, "en", "m", make_format_args({{"t", std::string("12.5")}})),
            "12.5");
  EXPECT_EQ(lookup_in_bundles(map, "en", "m", make_format_args({{"t", std::string(" 12.5")}})),
            "{NUMBER()}");
  EXPECT_EQ(lookup_in_bundles(map, "en", "p", make_format_args({{"t", std::string("abc")}})),
            "a \u2068{NUMBER()}\u2069");
}

}  // namespace
}  // namespace qor_localization::number_format_test
