// Reading and writing automation lines and script documents.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qor/json_writer.hpp"
#include "qor_script_protocol/request.hpp"
#include "qor_script_protocol/response.hpp"
#include "qor_script_protocol/script_document.hpp"

namespace {

using namespace qor_script_protocol;

// Measures the automation protocol in both directions: one tap request and one response on their
// own, then a script of 100 steps written as YAML and read back as JSON request lines. Inputs are
// prepared before each timed loop, so only the conversion itself is counted.
constexpr std::string_view kTapLine =
    R"({"token":"0123456789abcdef","step":{"op":"tap","id":"item_list","at":[12.5,8],"modifiers":["shift"]}})";

// Each of the 25 rounds adds four steps, a tap, an input, a navigation and an undo, which makes
// 100. Round 0 taps "row:0", enters "entry 0" and goes to "items/0".
std::vector<Step> script_of_100() {
  std::vector<Step> steps;
  for (int k = 0; k < 25; ++k) {
    steps.push_back(step::Tap{"row:" + std::to_string(k)});
    step::Input input{"field"};
    input.text = "entry " + std::to_string(k);
    steps.push_back(input);
    steps.push_back(step::Navigate{"items/" + std::to_string(k)});
    steps.push_back(step::Undo{});
  }
  return steps;
}

void BM_ReadTapRequest(benchmark::State& state) {
  for (auto _ : state) {
    auto request = parse_request(kTapLine);
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_ReadTapRequest);

void BM_WriteTapStep(benchmark::State& state) {
  const Step tap = parse_request(kTapLine).value().step;
  std::string out;
  for (auto _ : state) {
    // The writer appends, so without this the text would grow with each iteration.
    out.clear();
    qor::JsonWriter(out).value(step_to_value(tap));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WriteTapStep);

void BM_WriteResponse(benchmark::State& state) {
  Response response;
  response.ok = true;
  response.id_evidence.push_back(IdEvidence{"item_list", EvidenceClass::Interaction});
  response.fast_animations = false;
  std::string out;
  for (auto _ : state) {
    out.clear();
    write_response_json(response, out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WriteResponse);

void BM_WriteScript100(benchmark::State& state) {
  const std::vector<Step> steps = script_of_100();
  for (auto _ : state) {
    std::string yaml = script_to_yaml(steps);
    benchmark::DoNotOptimize(yaml);
  }
}
BENCHMARK(BM_WriteScript100);

void BM_ReadScript100Steps(benchmark::State& state) {
  // The 100 steps as request lines, as a driver replaying the script would send them.
  std::vector<std::string> lines;
  for (const Step& step : script_of_100()) {
    // The envelope is opened by hand, the writer appends the step's JSON after "step":, and the
    // brace added below closes the object.
    std::string line = R"({"token":"t","step":)";
    qor::JsonWriter(line).value(step_to_value(step));
    line += "}";
    lines.push_back(std::move(line));
  }
  // One iteration parses all 100 lines, so divide its time by 100 before comparing it with
  // BM_ReadTapRequest.
  for (auto _ : state) {
    for (const std::string& line : lines) {
      auto request = parse_request(line);
      benchmark::DoNotOptimize(request);
    }
  }
}
BENCHMARK(BM_ReadScript100Steps);

}  // namespace
