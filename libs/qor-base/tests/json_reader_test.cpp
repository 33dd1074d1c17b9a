/*
 * Pins down which values the JSON reader accepts and the exact wording and column of each refusal
 * tested here. Two routes are exercised: taking a whole value at once, and walking containers step
 * by step with typed reads or skips. Reading a value and skipping one are held to the same depth
 * and element limits. An error's message is the bare wording, while its text adds the line and
 * column, so a test compares whichever of the two it needs. Most texts are also finished after the
 * value, which turns leftover characters into an error.
 */
#include "qor/json_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace json_reader_test {
namespace {

using qor::JsonKind;
using qor::JsonPosition;
using qor::JsonReader;

// Reads any one value from the whole text and answers the error text, or "" on success.
std::string value_error(std::string_view text) {
  JsonReader reader(text);
  // A complete value is not enough: `{}` followed by a stray `x` must still end in an error, so
  // the end of the text is checked as well.
  const auto value = reader.read_value();
  if (!value.ok()) return value.error().text();
  const auto end = reader.finish();
  return end.ok() ? "" : end.error().text();
}

TEST(JsonReader, ReadsValuesKeepingIntegersAndFloatsApart) {
  JsonReader reader(
      R"( {"b":[1,-2,2.5,1e2,18446744073709551616],"a":"x\u00e9\ud83d\ude00","c":null} )");
  const auto value = reader.read_value();
  ASSERT_TRUE(value.ok()) << value.error().text();
  EXPECT_TRUE(reader.finish().ok());
  const nlohmann::json& v = value.value();
  // Spelling and size choose the number's kind. 1 is stored unsigned and -2 signed, while 1e2
  // becomes a float because of its exponent, although its value is whole. 18446744073709551616 is
  // 2^64, one more than an unsigned 64-bit integer holds, so it turns into a float instead of
  // failing.
  EXPECT_TRUE(v["b"][0].is_number_unsigned());
  EXPECT_TRUE(v["b"][1].is_number_integer());
  EXPECT_EQ(v["b"][1].get<std::int64_t>(), -2);
  EXPECT_TRUE(v["b"][2].is_number_float());
  EXPECT_TRUE(v["b"][3].is_number_float());
  EXPECT_TRUE(v["b"][4].is_number_float());  // beyond 64 bits
  // The last two hex escapes form a surrogate pair and must come out as one character, not two.
  EXPECT_EQ(v["a"].get<std::string>(), "xé😀");
  EXPECT_TRUE(v["c"].is_null());
}

TEST(JsonReader, SyntaxErrorsNameTheOffendingByte) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // Columns count from 1. When the text runs out, the column is one past the last byte: `tru` has
  // three bytes and reports column 4. A byte that is wrong in itself is named at its own place,
  // like the `q` of the bad escape at column 4. The range of `1e400` is judged after its five
  // characters, hence column 6.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"[1", "EOF while parsing a list at line 1 column 3"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"tru", "EOF while parsing a value at line 1 column 4"},
      {"nul!", "expected ident at line 1 column 4"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 6"},
      {"\"a\\qb\"", "invalid escape at line 1 column 4"},
      {"\"\\ud800\"", "lone leading surrogate in hex escape at line 1 column 8"},
      {"\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"{}\n  x", "trailing characters at line 2 column 3"},
      {"@", "expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(value_error(c.text), c.error) << c.text;
}

TEST(JsonReader, RefusesNestingBeyondTheLimit) {
  const std::size_t limit = JsonReader::kMaxDepth;
  const std::string at_limit = std::string(limit, '[') + std::string(limit, ']');
  EXPECT_EQ(value_error(at_limit), "");
  const std::string beyond = std::string(limit + 1, '[') + std::string(limit + 1, ']');
  // The error points at the first bracket past the limit, so column 129 fixes the limit at 128.
  // Changing the limit means changing this number too.
  EXPECT_EQ(value_error(beyond), "recursion limit exceeded at line 1 column 129");
  // Deep input is refused without walking all of it: no stack growth with the input's size.
  const std::string huge(1'000'000, '[');
  // Skipping has to obey the depth limit as well, although the caller gets no parsed value from
  // it.
  JsonReader skipper(huge);
  EXPECT_EQ(skipper.skip_value().error().message, "recursion limit exceeded");
}

// `count` copies of `element` in one array.
std::string array_of(std::size_t count, std::string_view element) {
  // The comma goes in front of every element but the first, so no count leaves a trailing comma,
  // and zero gives `[]`.
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += element;
  }
  return text + "]";
}

TEST(JsonReader, RefusesMoreElementsThanTheLimitInOneText) {
  const std::size_t limit = JsonReader::kMaxElements;
  // The number is spelled out in the message, so this text must change together with the limit.
  const std::string refusal = "element limit exceeded: more than 100000 elements and members";
  for (std::string_view element : {"[]", "{}", "0"}) {
    SCOPED_TRACE(element);
    EXPECT_EQ(value_error(array_of(limit, element)), "");
    const std::string beyond = array_of(limit + 1, element);
    // Column of the first element too many. The opening bracket takes column 1, and each element
    // before it takes its own length plus a comma. For `[]` that is 2 + 100000 * 3 = 300002, for
    // `0` it is 2 + 100000 * 2 = 200002.
    const std::string column = std::to_string(2 + limit * (element.size() + 1));
    EXPECT_EQ(value_error(beyond), refusal + " at line 1 column " + column);
    JsonReader skipper(beyond);
    EXPECT_EQ(skipper.skip_value().error().message, refusal);
  }
  // Members count as elements, and the budget covers the whole text, not one container.
  std::string members = "{";
  // Running up to and including the limit gives one member more than allowed. The values are empty
  // objects, so only the members themselves can use up the budget.
  for (std::size_t i = 0; i <= limit; ++i) {
    members += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":{}";
  }
  EXPECT_NE(value_error(members + "}").find(refusal), std::string::npos);
  // Each half alone is within the limit, but 2 * 50000 numbers plus the two inner arrays make
  // 100002 elements.
  const std::string halves = "[" + array_of(limit / 2, "1") + "," + array_of(limit / 2, "1") + "]";
  EXPECT_NE(value_error(halves).find(refusal), std::string::npos);
}

TEST(JsonReader, QuotesAtMostAShortPrefixOfAWronglyTypedString) {
  const std::string huge = "\"" + std::string(10'000'000, 'x') + "\"";
  JsonReader reader(huge);
  // The wrong type is reported at the opening quote, column 1, and not at the end of the ten
  // million characters.
  const auto v = reader.read_u64("u8", 255);
  ASSERT_FALSE(v.ok());
  EXPECT_EQ(v.error().text(), "invalid type: string \"" + std::string(JsonReader::kMaxQuoted, 'x') +
                                  "…\", expected u8 at line 1 column 1");
  // A cut never splits a character; a string of exactly the limit is quoted whole.
  std::string wide = "\"a";
  // Each é takes two bytes in UTF-8, so the string has 1 + 40 * 2 = 81 bytes. The leading `a` puts
  // the characters on odd boundaries: 31 of them end at byte 63 and the next would end at byte 65,
  // so it is left out whole.
  for (int i = 0; i < 40; ++i) wide += "\u00e9";
  wide += "\"";
  JsonReader wide_reader(wide);
  std::string expected_prefix = "a";
  for (int i = 0; i < 31; ++i) expected_prefix += "\u00e9";
  EXPECT_EQ(wide_reader.read_bool("a boolean").error().message,
            "invalid type: string \"" + expected_prefix + "…\", expected a boolean");
  const std::string exact = "\"" + std::string(JsonReader::kMaxQuoted, 'y') + "\"";
  JsonReader exact_reader(exact);
  EXPECT_EQ(exact_reader.read_bool("a boolean").error().message,
            "invalid type: string " + exact + ", expected a boolean");
}

TEST(JsonReader, TypedReadsWordTheirRefusals) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  const auto u8_error = [](std::string_view text) {
    JsonReader reader(text);
    // The second argument is the largest value accepted, and the first is what the message says
    // was expected. 300 would fit 64 bits but not this bound.
    const auto v = reader.read_u64("u8", 255);
    return v.ok() ? std::string() : v.error().text();
  };
  // An integer outside the range is an invalid value, while a fraction is an invalid type. The
  // position is the start of the value, so the blank before 1.5 moves the column to 2.
  EXPECT_EQ(u8_error("5"), "");
  EXPECT_EQ(u8_error("300"), "invalid value: integer `300`, expected u8 at line 1 column 1");
  EXPECT_EQ(u8_error("-1"), "invalid value: integer `-1`, expected u8 at line 1 column 1");
  EXPECT_EQ(u8_error(" 1.5"), "invalid type: floating point `1.5`, expected u8 at line 1 column 2");
  EXPECT_EQ(u8_error("\"a\\\"\""),
            "invalid type: string \"a\\\"\", expected u8 at line 1 column 1");

  const std::vector<Case> string_cases = {
      {"5", "invalid type: integer `5`, expected a string at line 1 column 1"},
      {"null", "invalid type: null, expected a string at line 1 column 1"},
      {"true", "invalid type: boolean `true`, expected a string at line 1 column 1"},
      {"[]", "invalid type: sequence, expected a string at line 1 column 1"},
      {"{}", "invalid type: map, expected a string at line 1 column 1"},
      {"2.0", "invalid type: floating point `2.0`, expected a string at line 1 column 1"},
  };
  for (const Case& c : string_cases) {
    JsonReader reader(c.text);
    const auto v = reader.read_string("a string");
    ASSERT_FALSE(v.ok()) << c.text;
    EXPECT_EQ(v.error().text(), c.error);
  }

  // This is 2^63, one above the largest signed 64-bit integer.
  JsonReader i64("9223372036854775808");
  EXPECT_EQ(i64.read_i64("i64").error().message,
            "invalid value: integer `9223372036854775808`, expected i64");
  // An integer is accepted where a float is wanted; the reverse is refused, as 1.5 was above.
  JsonReader f64("-3");
  EXPECT_EQ(f64.read_f64("f64").value(), -3.0);
}

TEST(JsonReader, WalksObjectsInOrderWithDuplicates) {
  JsonReader reader("{\"b\":1, \"a\":[true,false], \"b\":\"x\"}");
  ASSERT_TRUE(reader.begin_object("a map").ok());
  std::vector<std::string> names;
  while (true) {
    // The result has two layers: an error if the text is malformed, and otherwise an optional name
    // that is empty once the object has ended.
    auto name = reader.next_member();
    ASSERT_TRUE(name.ok()) << name.error().text();
    if (!name.value()) break;
    names.push_back(*name.value());
    // The member's value has to be consumed before the next name can be asked for.
    ASSERT_TRUE(reader.skip_value().ok());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "b"}));
  EXPECT_TRUE(reader.finish().ok());
}

TEST(JsonReader, RereadKeepsPositionsOfTheWholeText) {
  JsonReader reader("{\n  \"a\": [1, \"x\"]}");
  ASSERT_TRUE(reader.begin_object("a map").ok());
  ASSERT_TRUE(reader.next_member().ok());
  const auto raw = reader.skip_value();
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw.value().text, "[1, \"x\"]");
  // On the second line the bracket follows two blanks, `"a":` and one more blank, which makes it
  // column 8.
  EXPECT_EQ(raw.value().origin, (JsonPosition{2, 8}));
  JsonReader again = reader.reread(raw.value());
  ASSERT_TRUE(again.begin_array("a sequence").ok());
  ASSERT_TRUE(again.next_element().value());
  // The first element is passed over so that the typed read meets the string. Its quote is four
  // columns after the bracket, so the error must say 12, counted in the full text and not in the
  // excerpt.
  ASSERT_TRUE(again.skip_value().ok());
  ASSERT_TRUE(again.next_element().value());
  EXPECT_EQ(again.read_u64("u64").error().text(),
            "invalid type: string \"x\", expected u64 at line 2 column 12");

  // With the last argument false, the error text carries no position at all.
  JsonReader no_positions("5", JsonPosition{}, false);
  EXPECT_EQ(no_positions.read_string("a string").error().text(),
            "invalid type: integer `5`, expected a string");
}

TEST(JsonReader, PeekNamesKindsWithoutConsuming) {
  JsonReader reader(" -1");
  // Asking twice gives the same answer, and the number is still there to be read afterwards.
  EXPECT_EQ(reader.peek().value(), JsonKind::Number);
  EXPECT_EQ(reader.peek().value(), JsonKind::Number);
  EXPECT_EQ(reader.read_i64("i64").value(), -1);
}

}  // namespace
}  // namespace json_reader_test
