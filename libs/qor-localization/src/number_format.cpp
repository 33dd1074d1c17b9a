// NUMBER and the number formatter: exact decimal rounding of our own (half to even on the
// shortest decimal form of the float), then the locale's symbols, digits and grouping from ICU.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "bundle_impl.hpp"
#include "qor/parse.hpp"
#include "qor/text_forms.hpp"
#include "qor_localization/number_format.hpp"

namespace qor_localization {
namespace {

// Digit counts that bound the work of one number; a larger option acts as the bound.
constexpr std::uint64_t kMaxFractionDigits = 20;
constexpr std::uint64_t kMaxIntegerDigits = 21;
constexpr std::uint64_t kMaxSignificantDigits = 21;
// Whole numbers of up to this many digits are written without group separators everywhere.
constexpr int kMaxUngroupedDigits = 3;
// Whole numbers of up to this many digits are exact in a double.
constexpr int kMaxExactDigits = 15;
// Derived formatters kept per bundle before the cache starts over.
constexpr std::size_t kMaxCachedShapes = 64;

// value = 0.d1d2d3… × 10^point; no leading zeros in digits, empty digits mean zero.
struct Decimal {
  // Also set for negative zero, and kept when rounding leaves no digits, so such a value is
  // written "-0".
  bool negative = false;
  std::string digits;
  int point = 0;
};

// Takes the shortest digits that read back as the same double, which makes later rounding work on
// the decimal a person would see. 1234.5 prints as "1.2345e+03" and becomes digits "12345" with
// point 4. The value must be finite; callers check that first.
Decimal to_decimal(double value) {
  Decimal d;
  d.negative = std::signbit(value);
  if (value == 0) return d;
  char buf[64];
  const auto result =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
  const std::string_view text(buf, static_cast<std::size_t>(result.ptr - buf));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') d.digits += c;
  }
  // The text after the 'e' carries a sign and at least two digits, such as "+03" or "-05".
  const int exponent = qor::parse_int<int>(text.substr(e + 1)).value_or(0);
  // Scientific form has one digit before the dot while Decimal has none, hence the extra one.
  d.point = exponent + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Keeps the first `keep` digits, rounding half to even; drops trailing zeros.
void round_digits(Decimal& d, long long keep) {
  const long long size = static_cast<long long>(d.digits.size());
  if (keep >= size) return;
  // The first digit lies at least one place below the first dropped one, so the value is under a
  // tenth of the last kept place and cannot round up. 0.00004 at three fraction digits has point
  // -4 and keep -1, giving zero.
  if (keep < 0) {
    d.digits.clear();
    return;
  }
  const char first = d.digits[static_cast<std::size_t>(keep)];
  const bool more = size > keep + 1;  // trailing zeros are never stored
  // With no digit kept, the number rounds towards zero or one unit, and zero counts as even. At
  // three fraction digits 0.0005 therefore becomes 0, while 0.00051 has a further digit and
  // becomes 0.001.
  const bool odd = keep > 0 && ((d.digits[static_cast<std::size_t>(keep - 1)] - '0') % 2 == 1);
  // An exact half goes up just when the last kept digit is odd: to whole numbers, 2.5 gives 2 and
  // 3.5 gives 4.
  const bool up = first > '5' || (first == '5' && (more || odd));
  d.digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    std::size_t i = d.digits.size();
    // Carries through the nines. 9.996 at two fraction digits keeps "999", which turns into "000";
    // the inserted 1 and the moved point then make it 10.
    while (i > 0 && d.digits[i - 1] == '9') {
      d.digits[i - 1] = '0';
      --i;
    }
    if (i == 0) {
      d.digits.insert(d.digits.begin(), '1');
      ++d.point;
    } else {
      ++d.digits[i - 1];
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
}

// A number laid out in ASCII with its padding zeros in place. The counts include those zeros but
// not the sign or the dot, and are handed to ICU so that it shows the same digits.
struct DecimalText {
  std::string text;  // "-0012.500"
  int integer_digits = 1;
  int fraction_digits = 0;
};

// An absent option gives 0, which reads as no minimum.
std::uint64_t capped(const std::optional<std::uint64_t>& value, std::uint64_t cap) {
  return value ? std::min(*value, cap) : 0;
}

DecimalText shape_decimal(Decimal d, const NumberOptions& options) {
  // Multiplies by 100 by moving the point, which stays exact where a floating-point product might
  // not. It has to precede the rounding, since the digit limits apply to the percentage: 0.256 is
  // rounded as 25.6.
  if (options.style == NumberStyle::Percent && !d.digits.empty()) d.point += 2;
  std::uint64_t min_fraction = 0;
  std::uint64_t min_significant = 0;
  // Either significant-digit option switches the fraction options off altogether. With just the
  // minimum given, nothing is rounded.
  if (options.minimum_significant_digits || options.maximum_significant_digits) {
    if (options.maximum_significant_digits) {
      // At least one digit is kept, so a maximum of 0 acts as 1.
      const std::uint64_t max = std::max<std::uint64_t>(
          1, std::min(*options.maximum_significant_digits, kMaxSignificantDigits));
      // The digits have no leading zeros, so the count of significant digits is the count to keep:
      // 1234.5 with a maximum of 2 becomes 1200.
      round_digits(d, static_cast<long long>(max));
    }
    min_significant = capped(options.minimum_significant_digits, kMaxSignificantDigits);
  } else {
    min_fraction = capped(options.minimum_fraction_digits, kMaxFractionDigits);
    std::uint64_t max_fraction;
    // Without an explicit maximum, a percentage shows no more than its minimum fraction digits, so
    // 0.256 becomes 26; other styles allow three digits, or the minimum if that is larger.
    if (options.maximum_fraction_digits) {
      max_fraction = std::min(*options.maximum_fraction_digits, kMaxFractionDigits);
    } else if (options.style == NumberStyle::Percent) {
      max_fraction = min_fraction;
    } else {
      max_fraction = std::max<std::uint64_t>(min_fraction, 3);
    }
    // The digits to keep are those before the point plus the allowed fraction: 1234.5678 has point
    // 4, so 7 digits stay and give 1234.568. The sum is signed because point is negative for small
    // numbers.
    round_digits(d, static_cast<long long>(d.point) + static_cast<long long>(max_fraction));
  }

  std::string integer;
  std::string fraction;
  // The position of the point decides the layout. Digits "125" with point -2 give "0" and "00125";
  // "12" with point 4 gives "1200"; "12345" with point 4 gives "1234" and "5".
  if (d.digits.empty()) {
    integer = "0";
  } else if (d.point <= 0) {
    integer = "0";
    fraction.assign(static_cast<std::size_t>(-d.point), '0');
    fraction += d.digits;
  } else if (static_cast<std::size_t>(d.point) >= d.digits.size()) {
    integer = d.digits;
    integer.append(static_cast<std::size_t>(d.point) - d.digits.size(), '0');
  } else {
    integer = d.digits.substr(0, static_cast<std::size_t>(d.point));
    fraction = d.digits.substr(static_cast<std::size_t>(d.point));
  }

  // Pads with fraction zeros until enough significant digits show. A zero counts its "0" as one
  // digit, so a minimum of 3 gives "0.00".
  if (min_significant > 0) {
    std::uint64_t shown;
    if (d.digits.empty()) {
      shown = 1 + fraction.size();
    } else if (integer != "0") {
      shown = integer.size() + fraction.size();
    } else {
      // Zeros ahead of the first other digit are not significant. 0.0012 shows two digits, so a
      // minimum of 3 gives "0.00120".
      shown = fraction.size() - fraction.find_first_not_of('0');
    }
    if (shown < min_significant) fraction.append(min_significant - shown, '0');
  } else if (fraction.size() < min_fraction) {
    fraction.append(min_fraction - fraction.size(), '0');
  }
  const std::uint64_t min_integer = capped(options.minimum_integer_digits, kMaxIntegerDigits);
  // Filled before the sign is added, so that -7 with a minimum of three digits reads "-007".
  if (integer.size() < min_integer) integer.insert(0, min_integer - integer.size(), '0');

  DecimalText out;
  out.integer_digits = static_cast<int>(integer.size());
  out.fraction_digits = static_cast<int>(fraction.size());
  out.text = (d.negative ? "-" : "") + integer;
  if (!fraction.empty()) out.text += "." + fraction;
  return out;
}

// The float's own shortest text, with trailing zeros up to minimumFractionDigits.
std::string plain_text(const FluentNumber& number) {
  std::string text = qor::display_f64(number.value);
  if (!std::isfinite(number.value)) return text;
  // Pads but never rounds: with a minimum of 2, a text "5.2" becomes "5.20". Infinity and NaN have
  // left above without padding.
  const std::uint64_t min = capped(number.options.minimum_fraction_digits, kMaxFractionDigits);
  const std::size_t dot = text.find('.');
  const std::size_t have = dot == std::string::npos ? 0 : text.size() - dot - 1;
  if (have < min) {
    if (dot == std::string::npos) text += '.';
    text.append(min - have, '0');
  }
  return text;
}

// Keeps a base formatter per grouping choice and derives one from it for each combination of digit
// counts. The pointer leads into the cache and may dangle once a later call clears it, so use it
// at once.
const icu::number::LocalizedNumberFormatter* decimal_formatter(detail::BundleData& data,
                                                               bool grouping, int integer_digits,
                                                               int fraction_digits) {
  detail::FormatterCaches& caches = data.caches();
  auto& base = caches.decimal[grouping ? 1 : 0];
  if (!base) {
    base = icu::number::NumberFormatter::withLocale(data.locale())
               .grouping(grouping ? UNUM_GROUPING_AUTO : UNUM_GROUPING_OFF);
  }
  const auto key = std::make_tuple(grouping, integer_digits, fraction_digits);
  auto it = caches.decimal_shapes.find(key);
  if (it == caches.decimal_shapes.end()) {
    // Clearing happens before the insert, so the entry about to be returned survives.
    if (caches.decimal_shapes.size() >= kMaxCachedShapes) caches.decimal_shapes.clear();
    // Minimum and maximum fraction are equal and the integer part is zero-filled to its given
    // width, so ICU keeps the digits as shape_decimal laid them out, padding zeros included.
    it = caches.decimal_shapes
             .emplace(key, base->precision(icu::number::Precision::minMaxFraction(fraction_digits,
                                                                                  fraction_digits))
                               .integerWidth(icu::number::IntegerWidth::zeroFillTo(integer_digits)))
             .first;
  }
  return &it->second;
}

// Whether the locale writes a whole number as the ASCII digits alone, nothing around them:
// asked of the locale's formatter once per bundle.
bool writes_plain_digits(detail::BundleData& data) {
  detail::FormatterCaches& caches = data.caches();
  if (!caches.plain_digits) {
    UErrorCode status = U_ZERO_ERROR;
    // The probe contains all ten digits, so a locale with digits of its own shows up as a
    // difference. Grouping is off to keep separators out of the comparison.
    const icu::UnicodeString probe =
        decimal_formatter(data, false, 1, 0)->formatInt(1234567890, status).toString(status);
    // A failure is remembered as false, which sends numbers through ICU and avoids asking again.
    caches.plain_digits = U_SUCCESS(status) && probe == icu::UnicodeString(u"1234567890");
  }
  return *caches.plain_digits;
}

// icu_number is set just when ICU formatted the number successfully; plural_category looks at it
// to learn whether it can be used.
struct Formatted {
  std::string text;
  std::optional<icu::number::FormattedNumber> icu_number;
};

// The number in the locale's symbols, before the percent sign is placed.
Formatted format_decimal(const FluentNumber& number, const Bundle& bundle) {
  Formatted out;
  // to_decimal cannot take infinity or NaN, so these skip the digit work.
  if (!std::isfinite(number.value)) {
    out.text = plain_text(number);
    return out;
  }
  const DecimalText decimal = shape_decimal(to_decimal(number.value), number.options);
  // Shortcut for small whole numbers. Each condition rules out something a locale may write its
  // own way: the decimal sign, group separators, the minus sign and the digits themselves.
  if (decimal.fraction_digits == 0 && decimal.integer_digits <= kMaxUngroupedDigits &&
      decimal.text[0] != '-' && writes_plain_digits(bundle.data())) {
    out.text = decimal.text;  // what the locale would write: its digits are ours
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const auto* formatter = decimal_formatter(bundle.data(), number.options.use_grouping,
                                            decimal.integer_digits, decimal.fraction_digits);
  // ICU gets the decimal text, not the double, so it starts from the digits already rounded here
  // and does not round the binary value by itself.
  icu::number::FormattedNumber formatted = formatter->formatDecimal(
      icu::StringPiece(decimal.text.data(), static_cast<int32_t>(decimal.text.size())), status);
  icu::UnicodeString text = formatted.toString(status);
  if (U_FAILURE(status)) {
    out.text = plain_text(number);
    return out;
  }
  text.toUTF8String(out.text);
  out.icu_number = std::move(formatted);
  return out;
}

// A digit option: fraction dropped, negative or NaN gives 0, beyond the range the largest count.
std::optional<std::uint64_t> digit_count(const FluentValue& value) {
  const auto* number = std::get_if<FluentNumber>(&value);
  // An argument that is no number leaves the option as it was.
  if (number == nullptr) return std::nullopt;
  const double v = number->value;
  // Written as a negation so that NaN, for which every comparison is false, lands here too.
  if (!(v > 0)) return 0;
  // The bound is 2^64. Converting a double that large to a 64-bit integer is undefined, so it is
  // caught before the cast; the result is capped later by shape_decimal.
  if (v >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(v);
}

// Unknown names and values of the wrong kind are skipped, keeping what the number already had. An
// unrecognised text for "style" or "currencyDisplay" is different: it selects Decimal or Symbol.
void apply_option(NumberOptions& options, std::string_view name, const FluentValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  if (name == "style") {
    if (text == nullptr) return;
    options.style = *text == "percent"    ? NumberStyle::Percent
                    : *text == "currency" ? NumberStyle::Currency
                                          : NumberStyle::Decimal;
  } else if (name == "currency") {
    if (text != nullptr) options.currency = *text;
  } else if (name == "currencyDisplay") {
    if (text == nullptr) return;
    options.currency_display = *text == "code"   ? CurrencyDisplay::Code
                               : *text == "name" ? CurrencyDisplay::Name
                                                 : CurrencyDisplay::Symbol;
  } else if (name == "useGrouping") {
    // Takes text alone, and turns grouping off just for "false".
    if (text != nullptr) options.use_grouping = *text != "false";
  } else if (name == "type") {
    if (text != nullptr)
      options.type = *text == "ordinal" ? PluralType::Ordinal : PluralType::Cardinal;
  } else {
    std::optional<std::uint64_t>* slot = nullptr;
    if (name == "minimumIntegerDigits") slot = &options.minimum_integer_digits;
    if (name == "minimumFractionDigits") slot = &options.minimum_fraction_digits;
    if (name == "maximumFractionDigits") slot = &options.maximum_fraction_digits;
    if (name == "minimumSignificantDigits") slot = &options.minimum_significant_digits;
    if (name == "maximumSignificantDigits") slot = &options.maximum_significant_digits;
    if (slot == nullptr) return;
    if (std::optional<std::uint64_t> count = digit_count(value)) *slot = *count;
  }
}

// Scanning bytes cannot match in the middle of a character, because 0xD9 is a lead byte in UTF-8
// and never a continuation byte.
bool is_arabic_indic_digit_text(std::string_view text) {
  // U+0660..U+0669 are D9 A0..D9 A9 in UTF-8.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xD9) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0xA0 && next <= 0xA9) return true;
    }
  }
  return false;
}

}  // namespace

// Returns a number that carries its options, not text; format_number_value and plural_category
// apply them later. No argument, text that does not parse and other kinds of value give a
// FluentError.
FluentValue number_function(const Bundle& bundle, std::span<const FluentValue> positional,
                            NamedArgs named) {
  if (positional.empty()) return FluentError{};
  FluentNumber number;
  if (const auto* text = std::get_if<std::string>(&positional[0])) {
    std::optional<double> parsed = qor::parse_f64(*text);
    if (!parsed) return FluentError{};
    number.value = *parsed;
  } else if (const auto* given = std::get_if<FluentNumber>(&positional[0])) {
    // Copies the options too, so a number that already went through NUMBER keeps them unless a
    // named argument below overrides them.
    number = *given;
  } else {
    return FluentError{};
  }
  for (const auto& [name, value] : named) apply_option(number.options, name, value);
  return number;
}

// Gives nullopt for a value that is not a number. For a percentage the factor of 100 is already in
// the text, so just the sign is added here.
std::optional<std::string> format_number_value(const FluentValue& value, const Bundle& bundle) {
  const auto* number = std::get_if<FluentNumber>(&value);
  if (number == nullptr) return std::nullopt;
  Formatted formatted = format_decimal(*number, bundle);
  if (number->options.style != NumberStyle::Percent) return std::move(formatted.text);
  // The finished text is passed along because its digits, not the tag alone, can decide which
  // percent sign fits.
  auto [prefix, suffix] = percent_pattern(bundle.locale_tag(), formatted.text);
  return prefix + formatted.text + suffix;
}

// Returns what goes before and after the number. Arabic-Indic digits take the Arabic percent sign
// whatever the language.
std::pair<std::string, std::string> percent_pattern(std::string_view tag,
                                                    std::string_view number_text) {
  if (is_arabic_indic_digit_text(number_text)) return {"", "\u066A"};
  const std::size_t cut = tag.find_first_of("-_");
  const std::string_view language = tag.substr(0, cut);
  std::string_view region;
  if (cut != std::string_view::npos) {
    std::string_view rest = tag.substr(cut + 1);
    const std::size_t end = rest.find_first_of("-_");
    // A region counts only directly after the language and with two characters: "de-CH" gives
    // "CH", but "zh-Hant-TW" gives none.
    if (rest.substr(0, end).size() == 2) region = rest.substr(0, 2);
  }
  if (language.size() != 2) return {"", "%"};
  // U+202F is a narrow no-break space and U+00A0 a no-break space; both keep the sign on the
  // number's line.
  if (language == "fr") return {"", region == "CH" ? "%" : "\u202F%"};
  if (language == "de") return {"", (region == "CH" || region == "LI") ? "%" : "\u00A0%"};
  for (std::string_view spaced :
       {"es", "ca", "sv", "nb", "nn", "no", "da", "fi", "ru", "cs", "sk"}) {
    if (language == spaced) return {"", "\u00A0%"};
  }
  // These languages put the sign in front, so 25 reads "%25" here.
  if (language == "tr") return {"%", ""};
  if (language == "eu") return {"%\u00A0", ""};
  return {"", "%"};
}

std::string plural_category(const FluentNumber& number, const Bundle& bundle) {
  detail::BundleData& data = bundle.data();
  detail::FormatterCaches& caches = data.caches();
  const int type = number.options.type == PluralType::Ordinal ? 1 : 0;
  if (!caches.plural_tried[type]) {
    // Marked before loading, so rules that failed to load are not requested again; the pointer
    // then stays null and the category is "other".
    caches.plural_tried[type] = true;
    UErrorCode status = U_ZERO_ERROR;
    caches.plural_rules[type].reset(icu::PluralRules::forLocale(
        data.locale(), type == 1 ? UPLURAL_TYPE_ORDINAL : UPLURAL_TYPE_CARDINAL, status));
    if (U_FAILURE(status)) caches.plural_rules[type].reset();
  }
  const icu::PluralRules* rules = caches.plural_rules[type].get();
  if (rules == nullptr || !std::isfinite(number.value)) return "other";
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString keyword;
  // The category of the digits as shown (rounding, fraction digits and percent included). A
  // whole number shown without fraction digits has the operands of its value, which saves
  // formatting it.
  const DecimalText shown = shape_decimal(to_decimal(number.value), number.options);
  double whole = 0;
  // Up to 15 digits convert to a double without loss. In English, 1 takes this path and is "one";
  // with one fraction digit it is shown as "1.0", takes the next path and is "other".
  if (shown.fraction_digits == 0 && shown.integer_digits <= kMaxExactDigits &&
      std::from_chars(shown.text.data(), shown.text.data() + shown.text.size(), whole).ec ==
          std::errc()) {
    keyword = rules->select(whole);
  } else if (Formatted formatted = format_decimal(number, bundle); formatted.icu_number) {
    // The formatted number carries its visible fraction digits, which plural rules may depend on
    // and a bare double cannot express.
    keyword = rules->select(*formatted.icu_number, status);
  } else {
    // Reached when ICU could not format the number; the category then follows the unrounded value.
    keyword = rules->select(number.value);
  }
  if (U_FAILURE(status)) return "other";
  std::string out;
  keyword.toUTF8String(out);
  return out;
}

}  // namespace qor_localization
