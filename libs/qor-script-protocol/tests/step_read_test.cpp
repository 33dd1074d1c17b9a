/*
 * Checks how a single step is read from JSON, in object form and in array form, and which error is
 * reported when several could be. read parses text through a JsonReader, which gives errors a
 * position, while the last test uses deserialize_step_content on values that are already parsed.
 * Most tests compare either the whole step or the message that refusal extracts, so a change in
 * wording fails them as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/json_writer.hpp"
#include "qor_script_protocol/step.hpp"

namespace step_read_test {
namespace {

using namespace qor_script_protocol;

qor::JsonResult<Step> read(std::string_view text) {
  qor::JsonReader reader(text);
  return deserialize_step(reader);
}

// The refusal's text without its position, or "" when the step reads.
std::string refusal(std::string_view text) {
  const auto step = read(text);
  return step.ok() ? std::string() : step.error().message;
}

// Goes through a JSON value, whose members are sorted by name, so the text does not depend on the
// order in which they were read.
std::string written(const Step& step) {
  std::string out;
  qor::JsonWriter(out).value(step_to_value(step));
  return out;
}

// With id in front, the reader meets a member before it knows which step it belongs to, and must
// still assign it.
TEST(StepRead, TapWithIdBeforeOpTakesItsDefaults) {
  const auto step = read(R"({"id":"x","op":"tap"})");
  ASSERT_TRUE(step.ok()) << step.error().text();
  const auto& tap = std::get<step::Tap>(step.value());
  EXPECT_EQ(tap.id, "x");
  EXPECT_FALSE(tap.if_present);
  EXPECT_FALSE(tap.repeat);
  EXPECT_FALSE(tap.at);
  EXPECT_TRUE(tap.modifiers.empty());
  // Unset optional members appear as null in this form, whereas the YAML form of a script leaves
  // them out.
  EXPECT_EQ(written(step.value()),
            R"({"at":null,"id":"x","if_present":false,"modifiers":[],"op":"tap","repeat":null})");
}

TEST(StepRead, RefusalsOfTheObjectForm) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // "invalid type" is for the wrong kind of value and "invalid value" for a number of the right
  // kind outside its range: -1 for u32 and 300 for u8 are values, 1.5 for u64 is a type. A null
  // does not count as a missing id; it is refused as not being a string.
  const std::vector<Case> cases = {
      {R"({"op":"tap"})", "missing field `id`"},
      {R"({"op":"tap","id":"a","id":"b"})", "duplicate field `id`"},
      {R"({"op":"tap","op":"tap","id":"a"})", "duplicate field `op`"},
      {R"({"id":"a"})", "missing field `op`"},
      {R"({"op":5})", "invalid type: integer `5`, expected variant identifier"},
      {R"({"op":"tap","id":5})", "invalid type: integer `5`, expected a string"},
      {R"({"op":"tap","id":null})", "invalid type: null, expected a string"},
      {R"({"op":"tap","id":"a","repeat":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"op":"tap","id":"a","at":[1]})", "invalid length 1, expected an array of length 2"},
      {R"({"op":"tap","id":"a","at":{}})", "invalid type: map, expected an array of length 2"},
      {R"({"op":"tap","id":"a","modifiers":["shift",1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"op":"memory_watch","interval_ms":1.5})",
       "invalid type: floating point `1.5`, expected u64"},
      {R"({"op":"sample_pixel","id":"a","x":0,"y":0,"color":"#000000","tolerance":300})",
       "invalid value: integer `300`, expected u8"},
      {R"({"op":"input","id":"a","args":[1]})", "invalid type: sequence, expected a map"},
      {R"(5)", "invalid type: integer `5`, expected internally tagged enum Step"},
      {R"("tap")", "invalid type: string \"tap\", expected internally tagged enum Step"},
      {R"({"op":"wait_for","timeout_secs":2})", "missing field `id`"},
      {R"({"op":"wait_for","id":"a","timeout_secs":"2"})",
       "invalid type: string \"2\", expected f64"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.error) << c.text;
}

TEST(StepRead, UnknownOpListsTheCatalogueAndComesFirst) {
  std::string list;
  // The list is built from kStepOps, so adding an op does not break this test.
  for (std::string_view op : kStepOps) list += (list.empty() ? "`" : ", `") + std::string(op) + "`";
  const std::string expected = "unknown variant `Tap`, expected one of " + list;
  EXPECT_EQ(refusal(R"({"op":"Tap"})"), expected);
  // The expected text comes from the same table as the message, so a changed order would go
  // unnoticed above. These two checks pin the first and last names.
  EXPECT_TRUE(expected.starts_with(
      "unknown variant `Tap`, expected one of `id_catalog`, `id_mounted`, `wait_for`"));
  EXPECT_TRUE(expected.ends_with("`size_class`, `resize`"));
  // Before member errors, and before a syntax error that follows it.
  EXPECT_EQ(refusal(R"({"id":5,"op":"Tap"})"), expected);
  // The text ends after the comma, but the op was already refused by then.
  EXPECT_EQ(refusal(R"({"op":"Tap",)"), expected);
  // A syntax error anywhere in the step comes before member errors.
  EXPECT_EQ(refusal(R"({"id":5,"op":"tap",})"), "trailing comma");
  // The broken array is in an undeclared member after the bad id, and is still the error reported.
  EXPECT_EQ(refusal(R"({"op":"tap","id":5,"x":[})"), "expected value");
}

TEST(StepRead, ArrayForm) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // The lengths count the values after the op, so ["undo",1] has length 1. An empty array lacks
  // even the op and is reported like an object without one.
  const std::vector<Case> cases = {
      {R"(["drag","x",[0,0]])",
       "invalid length 2, expected struct variant Step::Drag with 5 elements"},
      {R"(["undo",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"([])", "missing field `op`"},
      {R"(["submit","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"(["sample_pixel","a",0.5,0.5])",
       "invalid length 3, expected struct variant Step::SamplePixel with 5 elements"},
      {R"(["assert_visible"])",
       "invalid length 0, expected struct variant Step::AssertVisible with 1 element"},
      {R"(["tap",null])", "invalid type: null, expected a string"},
      {R"([7])", "invalid type: integer `7`, expected variant identifier"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.text), c.error) << c.text;

  const auto submit = read(R"(["submit","field"])");
  ASSERT_TRUE(submit.ok());
  EXPECT_EQ(submit.value(), Step(step::Submit{"field"}));
  const auto pixel = read(R"(["sample_pixel","a",0.5,1,"#ff0000"])");
  ASSERT_TRUE(pixel.ok());
  // Four values are enough although the message above speaks of 5 elements: the last member,
  // tolerance, is optional and may be left off the end.
  EXPECT_EQ(pixel.value(), Step(step::SamplePixel{"a", 0.5, 1.0, "#ff0000", std::nullopt}));
  // null stands for an absent optional member in the middle of the list.
  const auto tap = read(R"(["tap","a",true,null,[1,2],["shift"]])");
  ASSERT_TRUE(tap.ok()) << tap.error().text();
  EXPECT_EQ(tap.value(), Step(step::Tap{"a", true, std::nullopt, Point{1, 2}, {"shift"}}));
}

TEST(StepRead, UndeclaredMembersAreIgnored) {
  // id is a member of other steps but not of undo, so even a number there is ignored and not
  // checked.
  EXPECT_EQ(read(R"({"op":"undo","x":[1,{"y":null}],"id":5})").value(), Step(step::Undo{}));
  EXPECT_EQ(read(R"({"op":"id_catalog","extra":1})").value(), Step(step::IdCatalog{}));
  EXPECT_EQ(read(R"({"op":"tap","id":"a","colour":"red"})").value(), Step(step::Tap{"a"}));
}

TEST(StepRead, MembersTakeTheirDefaults) {
  // The third member is true when the text does not give it; the same holds for the screenshot
  // below.
  EXPECT_EQ(read(R"({"op":"expand","id":"t","row":"r"})").value(),
            Step(step::Expand{"t", "r", true}));
  EXPECT_EQ(read(R"({"op":"screenshot","name":"n"})").value(),
            Step(step::Screenshot{"n", std::nullopt, true}));
  const auto run = read(R"({"op":"run_tests"})");
  // tests refers into run, so run has to be a named variable that outlives it.
  const auto& tests = std::get<step::RunTests>(run.value());
  EXPECT_TRUE(tests.filter.empty());
  EXPECT_EQ(tests.shots, ScreenshotPolicy::OnFailure);
  // A whole number is accepted where a double is expected.
  EXPECT_EQ(std::get<step::WaitFor>(read(R"({"op":"wait_for","id":"a","timeout_secs":2})").value())
                .timeout_secs,
            2.0);
  EXPECT_EQ(read(R"({"op":"assert_focused","id":"a","focused":null})").value(),
            Step(step::AssertFocused{"a", std::nullopt}));
  // For this member null is a value to compare with, not a sign of absence; leaving it out is an
  // error, as the last check shows.
  EXPECT_EQ(
      std::get<step::AssertValue>(read(R"({"op":"assert_value","id":"a","value":null})").value())
          .value,
      nlohmann::json(nullptr));
  EXPECT_EQ(refusal(R"({"op":"assert_value","id":"a"})"), "missing field `value`");
}

TEST(StepRead, MemorySizeMember) {
  // member is inserted as raw JSON, so texts must bring their own quotes.
  const auto limit = [](std::string_view member) -> std::optional<std::uint64_t> {
    const auto step =
        read(std::string(R"({"op":"memory_usage","fail_if_above":)") + std::string(member) + "}");
    const auto& usage = std::get<step::MemoryUsage>(step.value());
    if (!usage.fail_if_above) return std::nullopt;
    return usage.fail_if_above->bytes;
  };
  EXPECT_EQ(limit("\"512MiB\""), 536870912u);
  EXPECT_EQ(limit("\"1.5KiB\""), 1536u);
  // A bare number is a count of bytes.
  EXPECT_EQ(limit("1000"), 1000u);
  EXPECT_EQ(limit("null"), std::nullopt);
  EXPECT_EQ(std::get<step::MemoryUsage>(read(R"({"op":"memory_usage"})").value()).fail_if_above,
            std::nullopt);
  const std::string untagged = "data did not match any variant of untagged enum Input";
  // Negative, fractional and oversized numbers get the same general message as values of the wrong
  // kind. The last one is 2^64, one above the range.
  for (std::string_view bad : {"-1", "1000.5", "true", "[1]", "{}", "18446744073709551616"}) {
    EXPECT_EQ(
        refusal(std::string(R"({"op":"memory_usage","fail_if_above":)") + std::string(bad) + "}"),
        untagged)
        << bad;
  }
  // A string is recognised as a size text, so its error explains the format instead of using the
  // general message.
  EXPECT_EQ(refusal(R"({"op":"memory_usage","fail_if_above":"lots"})"),
            "memory size must be a non-negative whole byte count within u64, e.g. 500MB, 1G, "
            "or 512MiB");
}

TEST(StepRead, EnumerationMembers) {
  const auto mode = [](std::string_view value) {
    return read(std::string(R"({"op":"dialog_mode","mode":)") + std::string(value) + "}");
  };
  EXPECT_EQ(mode(R"("native")").value(), Step(step::DialogMode{DialogMode::Native}));
  // The map form names the choice by its single key, and its content may be null or an empty map.
  EXPECT_EQ(mode(R"({"scripted":null})").value(), Step(step::DialogMode{DialogMode::Scripted}));
  EXPECT_EQ(mode(R"({"scripted":{}})").value(), Step(step::DialogMode{DialogMode::Scripted}));
  EXPECT_EQ(mode(R"("Scripted")").error().message,
            "unknown variant `Scripted`, expected `native` or `scripted`");
  // No key is refused with the same words as two keys.
  EXPECT_EQ(mode(R"({})").error().message, "invalid value: map, expected map with a single key");
  EXPECT_EQ(mode(R"({"native":null,"scripted":null})").error().message,
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(mode("5").error().message, "invalid type: integer `5`, expected string or map");
  // Three or more choices are introduced with "one of", while the two modes above are joined by
  // "or".
  EXPECT_EQ(refusal(R"({"op":"run_tests","shots":"sometimes"})"),
            "unknown variant `sometimes`, expected one of `never`, `on-failure`, `always`");
  EXPECT_EQ(std::get<step::RunTests>(read(R"({"op":"run_tests","shots":"always"})").value()).shots,
            ScreenshotPolicy::Always);
}

TEST(StepRead, ErrorsCarryTheirPosition) {
  // The second line begins with a blank, which counts, so the 5 is at column 8.
  EXPECT_EQ(read("{\"op\":\"tap\",\n \"id\": 5}").error().text(),
            "invalid type: integer `5`, expected a string at line 2 column 8");
  EXPECT_EQ(read(R"({"op":"tap"})").error().text(), "missing field `id` at line 1 column 13");
}

TEST(StepRead, ParsedValuesFollowTheSameRulesWithoutPositions) {
  // Pairs that start with a string make nlohmann build an object here, not an array of arrays.
  const auto tap = deserialize_step_content(nlohmann::json{{"op", "tap"}, {"id", "a"}});
  ASSERT_TRUE(tap.ok());
  EXPECT_EQ(tap.value(), Step(step::Tap{"a"}));
  const auto bad = deserialize_step_content(nlohmann::json{{"op", "tap"}, {"id", 5}});
  ASSERT_FALSE(bad.ok());
  // text() appends a position just when there is one, so for a parsed value it is the bare
  // message.
  EXPECT_EQ(bad.error().text(), "invalid type: integer `5`, expected a string");
  // The array form is accepted from parsed values too, with the same count of values after the op.
  EXPECT_EQ(deserialize_step_content(nlohmann::json::array({"undo", 1})).error().text(),
            "invalid length 1, expected 0 elements in sequence");
}

}  // namespace
}  // namespace step_read_test
