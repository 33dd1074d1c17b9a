#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor_script_protocol/base64.hpp"
#include "qor_script_protocol/request.hpp"
#include "qor_script_protocol/response.hpp"

namespace {

using namespace qor_script_protocol;

std::string refusal(std::string_view line) {
  const auto request = parse_request(line);
  return request.ok() ? std::string() : request.error().text();
}

TEST(RequestLine, ReadsBothFormsInAnyMemberOrder) {
  const Request expected{"s3cret", step::WaitIdle{}};
  for (std::string_view line : {R"({"token":"s3cret","step":{"op":"wait_idle"}})",
                                R"({"step":{"op":"wait_idle"},"token":"s3cret"})",
                                R"( {"id":7,"step":["wait_idle"],"token":"s3cret","x":[{}]} )",
                                R"(["s3cret",{"op":"wait_idle"}])"}) {
    const auto request = parse_request(line);
    ASSERT_TRUE(request.ok()) << line << ": " << request.error().text();
    EXPECT_EQ(request.value(), expected) << line;
  }
  EXPECT_EQ(parse_request(R"({"token":"a\"b","step":{"op":"tap","id":"x"}})").value().token,
            "a\"b");
}

TEST(RequestLine, Refusals) {
  struct Case {
    std::string_view line;
    std::string error;
  };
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

  const std::string deep = R"({"token":"t","step":{"op":"undo","x":)" + std::string(200, '[') +
                           std::string(200, ']') + "}}";
  EXPECT_EQ(refusal(deep), "recursion limit exceeded at line 1 column 164");
}

std::string line(const Response& response) {
  std::string out;
  write_response_json(response, out);
  return out;
}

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
  EXPECT_EQ(base64_encode(std::string("\xff\xfe\x00\x80", 4)), "//4AgA==");
}

TEST(Evidence, ClassesFollowTheOperation) {
  EXPECT_EQ(step_evidence_class(step::Tap{"a"}), EvidenceClass::Interaction);
  EXPECT_EQ(step_evidence_class(step::Focus{"a"}), EvidenceClass::Interaction);
  EXPECT_EQ(step_evidence_class(step::AssertFocused{"a"}), EvidenceClass::Assertion);
  EXPECT_EQ(step_evidence_class(step::WaitFor{"a"}), EvidenceClass::Observed);
  EXPECT_EQ(step_evidence_class(step::AssertHidden{"a"}), EvidenceClass::Negative);
  EXPECT_EQ(step_evidence_class(step::WebEval{"w", "s"}), EvidenceClass::Observed);
  step::WebEval checked{"w", "s"};
  checked.contains = "x";
  EXPECT_EQ(step_evidence_class(checked), EvidenceClass::Assertion);
  EXPECT_EQ(step_evidence_class(step::Activate{"a"}), std::nullopt);
  EXPECT_EQ(step_evidence_class(step::Screenshot{"n"}), std::nullopt);
}

}  // namespace
