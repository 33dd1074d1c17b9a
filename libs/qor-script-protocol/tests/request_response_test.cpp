/*
 * Covers both directions of the line protocol: parse_request turns a line into a token and a step
 * or a positioned error, and write_response_json turns a Response into a line. Two small helpers
 * reduce these to strings, so the tests compare complete texts. The remaining tests cover limits
 * on hostile sizes of input, the base64 encoding used for images, and the evidence class that
 * belongs to a step.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "qor/json_reader.hpp"
#include "qor_script_protocol/base64.hpp"
#include "qor_script_protocol/request.hpp"
#include "qor_script_protocol/response.hpp"

namespace request_response_test {
namespace {

using namespace qor_script_protocol;

// An accepted line gives an empty string, so a case that expects an error fails on the comparison
// instead of reading an error that is not there.
std::string refusal(std::string_view line) {
  const auto request = parse_request(line);
  return request.ok() ? std::string() : request.error().text();
}

TEST(RequestLine, ReadsBothFormsInAnyMemberOrder) {
  // The four lines must all read as this one request. They differ in member order, in blanks
  // around the object, in the undeclared members "id" and "x", and in using an array for the
  // request or the step.
  const Request expected{"s3cret", step::WaitIdle{}};
  for (std::string_view line : {R"({"token":"s3cret","step":{"op":"wait_idle"}})",
                                R"({"step":{"op":"wait_idle"},"token":"s3cret"})",
                                R"( {"id":7,"step":["wait_idle"],"token":"s3cret","x":[{}]} )",
                                R"(["s3cret",{"op":"wait_idle"}])"}) {
    const auto request = parse_request(line);
    ASSERT_TRUE(request.ok()) << line << ": " << request.error().text();
    EXPECT_EQ(request.value(), expected) << line;
  }
  // The token is stored with its escapes resolved, so the backslash is gone.
  EXPECT_EQ(parse_request(R"({"token":"a\"b","step":{"op":"tap","id":"x"}})").value().token,
            "a\"b");
}

TEST(RequestLine, Refusals) {
  struct Case {
    std::string_view line;
    std::string error;
  };
  // Columns count from 1. A missing member is reported just past the end of its object, so "{}"
  // gives column 3, while a value of the wrong type is reported where it starts, so the 5 in the
  // token case is at column 10. A repeated member is reported at its second value, column 22.
  const std::vector<Case> cases = {
      {"{}", "missing field `token` at line 1 column 3"},
      {R"({"token":"t"})", "missing field `step` at line 1 column 14"},
      {R"(["t"])", "invalid length 1, expected struct Request with 2 elements at line 1 column 6"},
      {R"([])", "invalid length 0, expected struct Request with 2 elements at line 1 column 3"},
      {R"(["t",{"op":"undo"},1])", "trailing characters at line 1 column 20"},
      {R"({"token":"t","step":{"op":"undo"}} x)", "trailing characters at line 1 column 36"},
      {R"({"token":"t","token":"u","step":{"op":"undo"}})",
       "duplicate field `token` at line 1 column 22"},
      {R"({"token":5,"step":{"op":"undo"}})",
       "invalid type: integer `5`, expected a string at line 1 column 10"},
      {"5", "invalid type: integer `5`, expected struct Request at line 1 column 1"},
      {R"({"token":"t","step":{"op":"tap"}})", "missing field `id` at line 1 column 33"},
      {"", "EOF while parsing a value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(refusal(c.line), c.error) << c.line;

  // The text before the brackets is 37 characters long, so column 164 is the 127th bracket. The
  // limit holds although "x" is not a member of undo: ignored values are still walked through.
  const std::string deep = R"({"token":"t","step":{"op":"undo","x":)" + std::string(200, '[') +
                           std::string(200, ']') + "}}";
  EXPECT_EQ(refusal(deep), "recursion limit exceeded at line 1 column 164");
}

// `count` copies of `item` joined by commas.
std::string repeated(std::size_t count, std::string_view item) {
  std::string out;
  // Leaves room for one comma per item, so the large strings are built without growing step by
  // step.
  out.reserve(count * (item.size() + 1));
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    out += item;
  }
  return out;
}

TEST(RequestLine, ManyEmptyContainersAreRefusedAtTheElementBudget) {
  // Each of these once built a record per two or three bytes of the line (gigabytes for a line
  // of 100 MB); the budget refuses them before they grow past a fixed size.
  const std::string many_arrays = repeated(qor::JsonReader::kMaxElements, "[]");
  const std::string many_maps = repeated(qor::JsonReader::kMaxElements, "{}");
  // The containers sit in a declared value, directly in an array-form step, in an ignored member
  // and in nested arguments. The budget has to apply on each of these paths, not just where the
  // value is kept.
  const std::vector<std::string> lines = {
      R"({"token":"t","step":{"op":"assert_value","id":"x","value":[)" + many_arrays + "]}}",
      R"({"token":"t","step":{"op":"assert_value","id":"x","value":[)" + many_maps + "]}}",
      R"({"token":"t","step":["assert_value","x",)" + many_arrays + "]}",
      R"({"token":"t","step":{"op":"undo"},"x":[)" + many_maps + "]}",
      R"({"token":"t","step":{"op":"input","id":"x","args":{"a":[)" + many_arrays + "]}}}",
  };
  for (const std::string& line : lines) {
    const std::string error = refusal(line);
    // rfind with start 0 tests for a prefix. The position that follows differs from line to line
    // and is left out of the comparison.
    EXPECT_EQ(error.rfind("element limit exceeded: more than 100000 elements and members at ", 0),
              0U)
        << error.substr(0, 200);
  }
  // Below the budget the same shapes are read as before.
  const std::string within = repeated(1000, "[]");
  const auto request = parse_request(
      R"({"token":"t","step":{"op":"assert_value","id":"x","value":[)" + within + "]}}");
  ASSERT_TRUE(request.ok()) << request.error().text();
  // Checks that the containers were really kept, not just that the line was accepted.
  EXPECT_EQ(std::get<step::AssertValue>(request.value().step).value.size(), 1000U);
}

TEST(RequestLine, ErrorsQuoteAShortPrefixOfAHugeValue) {
  const std::string huge(1'000'000, 'z');
  // Error texts quote at most kMaxQuoted characters of a value and mark the cut with an ellipsis.
  const std::string quoted = std::string(qor::JsonReader::kMaxQuoted, 'z') + "…";
  struct Case {
    std::string line;
    std::string error;
  };
  // In the second case the huge token is valid and the step is at fault. The 5 has 10 characters
  // before the token's text and 9 after it in front, which puts it at column size + 20.
  const std::vector<Case> cases = {
      {R"({"token":"t","step":{"op":"tap","id":"x","repeat":")" + huge + "\"}}",
       "invalid type: string \"" + quoted + "\", expected u32 at line 1 column 51"},
      {R"({"token":")" + huge + R"(","step":5})",
       "invalid type: integer `5`, expected internally tagged enum Step at line 1 column " +
           std::to_string(huge.size() + 20)},
      {R"({"token":"t","step":{"op":")" + huge + "\"}}", "unknown variant `" + quoted + "`"},
      {R"({"token":"t","step":{"op":"dialog_mode","mode":")" + huge + "\"}}",
       "unknown variant `" + quoted + "`, expected `native` or `scripted` at line 1 column 48"},
  };
  for (const Case& c : cases) {
    const std::string error = refusal(c.line);
    // The size is checked apart from the text because the comparison below covers just a prefix:
    // the message for an unknown op goes on with the list of known ones.
    EXPECT_LT(error.size(), 1000U);
    EXPECT_EQ(error.substr(0, c.error.size()), c.error);
  }
}

std::string line(const Response& response) {
  std::string out;
  write_response_json(response, out);
  return out;
}

// The three flags ok, retryable and screenshot_unsupported are written even when false. Optional
// members and an empty evidence list are left out, but fast_animations set to false is written,
// because it is set.
TEST(ResponseLine, ExampleLines) {
  Response success;
  success.ok = true;
  EXPECT_EQ(line(success), R"({"ok":true,"retryable":false,"screenshot_unsupported":false})");

  Response failure;
  failure.error = "bad token";
  EXPECT_EQ(line(failure),
            R"({"ok":false,"error":"bad token","retryable":false,"screenshot_unsupported":false})");

  Response acted;
  acted.ok = true;
  acted.id_evidence.push_back(IdEvidence{"item_list", EvidenceClass::Interaction});
  acted.fast_animations = false;
  EXPECT_EQ(line(acted),
            R"({"id_evidence":[{"family":"item_list","class":"interaction"}],"ok":true,)"
            R"("retryable":false,"screenshot_unsupported":false,"fast_animations":false})");

  Response sample;
  sample.ok = true;
  sample.memory_sample = MemorySample{52428800};
  EXPECT_EQ(line(sample), R"({"ok":true,"retryable":false,"screenshot_unsupported":false,)"
                          R"("memory_sample":{"bytes":52428800,"metric":"resident_set"}})");
}

// Fixes the order of the members in the line, which differs from the order of the assignments
// here. The members of data come out sorted by name, and 2.0 keeps its fraction so that it still
// reads as a floating-point number. A memory sample without a byte count is written with null, not
// dropped. retry_soon is set but does not appear in the expected line.
TEST(ResponseLine, EveryMemberInItsPlace) {
  Response r;
  r.id_evidence = {{"a", EvidenceClass::Assertion}, {"b", EvidenceClass::Negative}};
  r.error = "x\n\"y\"";
  r.retryable = true;
  r.png_base64 = base64_encode("png");
  r.screenshot_unsupported = true;
  r.capture_revision = 4294967295u;
  r.fast_animations = true;
  r.data = nlohmann::json::object();
  (*r.data)["message"] = "m";
  (*r.data)["bytes"] = 1;
  (*r.data)["metric"] = 2.0;
  r.memory_sample = MemorySample{std::nullopt};
  r.main_thread_stalled = true;
  r.retry_soon = true;
  EXPECT_EQ(
      line(r),
      R"({"id_evidence":[{"family":"a","class":"assertion"},{"family":"b","class":"negative"}],)"
      R"("ok":false,"error":"x\n\"y\"","retryable":true,"png_base64":"cG5n",)"
      R"("screenshot_unsupported":true,"capture_revision":4294967295,"fast_animations":true,)"
      R"("data":{"bytes":1,"message":"m","metric":2.0},)"
      R"("memory_sample":{"bytes":null,"metric":"resident_set"},"main_thread_stalled":true})");
}

TEST(Base64, StandardVectors) {
  // The lengths from 0 to 6 go through each remainder modulo 3, and so through two, one and no
  // padding characters.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(std::string(bytes.data(), bytes.size())), text);
  }
  // The length is given because the bytes include a zero, at which a plain C string would end. The
  // result also shows that "/" is in the alphabet, so this is not the URL-safe variant.
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00\x80", 4)), "//4AgA==");
}

// Acting on an element, checking it, waiting for it and checking that it is hidden each give their
// own class. Steps without a class give no value.
TEST(Evidence, ClassesFollowTheOperation) {
  EXPECT_EQ(step_evidence_class(step::Tap{"a"}), EvidenceClass::Interaction);
  EXPECT_EQ(step_evidence_class(step::Focus{"a"}), EvidenceClass::Interaction);
  EXPECT_EQ(step_evidence_class(step::AssertFocused{"a"}), EvidenceClass::Assertion);
  EXPECT_EQ(step_evidence_class(step::WaitFor{"a"}), EvidenceClass::Observed);
  EXPECT_EQ(step_evidence_class(step::AssertHidden{"a"}), EvidenceClass::Negative);
  EXPECT_EQ(step_evidence_class(step::WebEval{"w", "s"}), EvidenceClass::Observed);
  step::WebEval checked{"w", "s"};
  // An expected text turns the evaluation from an observation into an assertion, so the class
  // depends on the members and not just on the kind of step.
  checked.contains = "x";
  EXPECT_EQ(step_evidence_class(checked), EvidenceClass::Assertion);
  EXPECT_EQ(step_evidence_class(step::Activate{"a"}), std::nullopt);
  EXPECT_EQ(step_evidence_class(step::Screenshot{"n"}), std::nullopt);
}

}  // namespace
}  // namespace request_response_test
