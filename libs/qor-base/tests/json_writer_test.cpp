/*
 * Compares the exact bytes the JSON writer appends to a string supplied by the caller. Calls for
 * containers, keys and scalars are made in document order, and the writer puts in the commas and
 * colons itself. Ready-made JSON values can be mixed in between such calls. The cases concentrate
 * on number forms, escaping and separators.
 */
#include "qor/json_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace json_writer_test {
namespace {

TEST(JsonWriter, FloatForms) {
  struct Case {
    double value;
    std::string text;
  };
  // Plain notation reaches from 0.00001 up to at least 1e15; 9.99e-6 and 1e16 already use an
  // exponent. A whole number keeps its `.0`, so it reads back as a float, and negative zero keeps
  // its sign.
  const std::vector<Case> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {2.5, "2.5"},
      {-3.0, "-3.0"},
      {0.1, "0.1"},
      {1e-5, "0.00001"},
      {9.99e-6, "9.99e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e300, "1.5e300"},
      {123456.789, "123456.789"},
  };
  for (const Case& c : cases) EXPECT_EQ(qor::json_f64(c.value), c.text) << c.text;

  std::string out;
  qor::JsonWriter w(out);
  w.begin_array();
  // JSON has no spelling for NaN or infinity, so both become null and still take their place in
  // the array.
  w.number(std::nan(""));
  w.number(std::numeric_limits<double>::infinity());
  w.number(0.5);
  w.end_array();
  EXPECT_EQ(out, "[null,null,0.5]");
}

TEST(JsonWriter, EscapesStrings) {
  std::string out;
  qor::JsonWriter w(out);
  // The explicit length of 15 bytes keeps the final NUL, at which a plain literal would stop. The
  // slash and é need no escape and pass through unchanged.
  w.string(std::string("q\"b\\\b\f\n\r\t\x01\x1f/é\0", 15));
  EXPECT_EQ(out, "\"q\\\"b\\\\\\b\\f\\n\\r\\t\\u0001\\u001f/é\\u0000\"");

  std::string lossy;
  // A byte that is not valid UTF-8 is replaced by U+FFFD, three bytes in UTF-8. The literal is
  // split because `b` is a hex digit and would otherwise join the escape.
  qor::JsonWriter(lossy).string(
      "a\xff"
      "b");
  EXPECT_EQ(lossy,
            "\"a\xEF\xBF\xBD"
            "b\"");
}

TEST(JsonWriter, SeparatesPlainAndEscapedMembersAlike) {
  // Plain keys and values are written in one step, the others escaped: separators, quotes and
  // colons must come out the same either way.
  std::string out;
  qor::JsonWriter w(out);
  w.begin_array();
  for (const std::string_view name : {"Idea 1", "", "say \"hi\"", "caf\xC3\xA9", "tab\t"}) {
    w.begin_object();
    w.key("id");
    w.unsigned_integer(1);
    w.key("name");
    w.string(name);
    w.key("k\"ey");
    w.boolean(false);
    w.end_object();
  }
  // A string after the last object shows that closing an object leaves the array expecting a
  // comma.
  w.string("x");
  w.end_array();
  EXPECT_EQ(out,
            "[{\"id\":1,\"name\":\"Idea 1\",\"k\\\"ey\":false},"
            "{\"id\":1,\"name\":\"\",\"k\\\"ey\":false},"
            "{\"id\":1,\"name\":\"say \\\"hi\\\"\",\"k\\\"ey\":false},"
            "{\"id\":1,\"name\":\"caf\xC3\xA9\",\"k\\\"ey\":false},"
            "{\"id\":1,\"name\":\"tab\\t\",\"k\\\"ey\":false},\"x\"]");
}

TEST(JsonWriter, WritesRecordsAndSortedValues) {
  // This JSON type sorts its keys, so `bytes` comes out before `message`, whereas keys written
  // directly to the writer keep the order of the calls.
  nlohmann::json data = nlohmann::json::object();
  data["message"] = "m";
  data["bytes"] = 5;
  data["metric"] = nlohmann::json::array({1, -2, 2.0, true, nullptr});
  data["nested"] = {{"z", 1}, {"a", nlohmann::json::object()}};
  std::string out;
  qor::JsonWriter w(out);
  w.begin_object();
  w.key("ok");
  w.boolean(true);
  w.key("data");
  w.value(data);
  w.key("n");
  w.unsigned_integer(18446744073709551615u);
  w.key("i");
  w.integer(-9);
  w.end_object();
  EXPECT_EQ(out,
            "{\"ok\":true,\"data\":{\"bytes\":5,\"message\":\"m\",\"metric\":[1,-2,2.0,true,"
            "null],\"nested\":{\"a\":{},\"z\":1}},\"n\":18446744073709551615,\"i\":-9}");
}

}  // namespace
}  // namespace json_writer_test
