/*
 * Checks the YAML form of scripts. Some tests compare the exact text for chosen steps, and one
 * loads the text with yaml-cpp, converts it to JSON through to_json and reads the steps back, so
 * that writer and reader are held to the same format. The last test covers documents that carry
 * entries and members beyond the typed ones.
 */
#include "qor_script_protocol/script_document.hpp"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "qor/parse.hpp"
#include "qor_script_protocol/yaml_writer.hpp"

namespace script_document_test {
namespace {

using namespace qor_script_protocol;
using nlohmann::json;

// A YAML node read back as JSON: quoted scalars are texts, plain ones take the type they spell.
json to_json(const YAML::Node& node) {
  // Sequences and maps recurse; scalars leave the switch and are typed below.
  switch (node.Type()) {
    case YAML::NodeType::Sequence: {
      json out = json::array();
      for (const YAML::Node& item : node) out.push_back(to_json(item));
      return out;
    }
    case YAML::NodeType::Map: {
      json out = json::object();
      for (const auto& member : node) out[member.first.as<std::string>()] = to_json(member.second);
      return out;
    }
    case YAML::NodeType::Null:
      return nullptr;
    default:
      break;
  }
  const std::string text = node.Scalar();
  // yaml-cpp gives quoted scalars the tag "!". This test must come before the others, or a quoted
  // "12" or "true" would turn into a number or a bool.
  if (node.Tag() == "!") return text;
  if (text == "null") return nullptr;
  if (text == "true" || text == "false") return text == "true";
  // Unsigned comes first so that values above the signed range stay exact; negative numbers fail
  // here and are taken by the signed parse. Floating point is last because it would accept
  // integers too and round the large ones.
  if (const auto u = qor::parse_int<std::uint64_t>(text)) return *u;
  if (const auto i = qor::parse_int<std::int64_t>(text)) return *i;
  if (const auto f = qor::parse_f64(text)) return *f;
  return text;
}

TEST(ScriptDocument, Shapes) {
  EXPECT_EQ(script_to_yaml({}), "flow: []\n");
  // A step with nothing to write has null as its body. For tap, the unset repeat and at are left
  // out, while if_present and modifiers are written with their defaults.
  const std::vector<Step> steps = {step::Undo{}, step::Tap{"save"}, step::NavBack{false}};
  EXPECT_EQ(script_to_yaml(steps),
            "flow:\n"
            "- undo: null\n"
            "- tap:\n"
            "    id: save\n"
            "    if_present: false\n"
            "    modifiers: []\n"
            "- nav_back: null\n");
}

TEST(ScriptDocument, NestedValuesAndQuoting) {
  step::ContextMenu menu{"qor::list"};
  menu.item = "Open…";
  menu.path = Texts{"File", "true"};
  step::Input input{"field"};
  input.text = "two words";
  // The members are given out of order on purpose; the text lists them by name. The null inside
  // the arguments is kept, unlike an unset member of a step.
  input.args = json{{"z", nullptr}, {"a", json::array({1, 2.5})}, {"o", json::object()}};
  step::ScrollTo scroll{"s"};
  scroll.x = 1e16;
  const std::vector<Step> steps = {menu, input, scroll,
                                   step::Pinch{"p", std::nan(""), std::nullopt},
                                   step::AssertValue{"v", nullptr}};
  // The not-a-number scale of the pinch and the null value of assert_value are both left out, so
  // just the id remains in each. "true" is quoted as a path entry because it is a text, and
  // "Open…" because of its last character.
  EXPECT_EQ(script_to_yaml(steps),
            "flow:\n"
            "- context_menu:\n"
            "    id: qor::list\n"
            "    if_present: false\n"
            "    item: \"Open…\"\n"
            "    path:\n"
            "    - File\n"
            "    - \"true\"\n"
            "- input:\n"
            "    args:\n"
            "      a:\n"
            "      - 1\n"
            "      - 2.5\n"
            "      o: {}\n"
            "      z: null\n"
            "    id: field\n"
            "    text: \"two words\"\n"
            "- scroll_to:\n"
            "    id: s\n"
            "    x: 1e16\n"
            "- pinch:\n"
            "    id: p\n"
            "- assert_value:\n"
            "    id: v\n");
  // Calls the writer directly for lists inside lists, where the first line of the inner block
  // shares the line of the outer marker.
  EXPECT_EQ(yaml_block(json::array({json::array({1, 2}), json{{"a", 1}, {"b", 2}}})),
            "- - 1\n"
            "  - 2\n"
            "- a: 1\n"
            "  b: 2\n");
}

TEST(ScriptDocument, ReadsBackToTheSameSteps) {
  std::vector<Step> steps;
  step::Tap tap{"row:%C3%A9", true, 3, Point{1.5, -2}, {"Shift"}};
  steps.push_back(tap);
  step::AssertText text{"label"};
  // Holds a colon with a blank, a comment sign, a line break, quotes and a tab, which would change
  // the meaning of a plain scalar.
  text.text = "a: b # c\n\"quoted\"\ttab";
  // These texts spell other YAML types or syntax, and must come back as texts.
  text.args = json{{"n", 2}, {"s", "-"}, {"e", ""}, {"y", "yes"}, {"num", "12"}};
  steps.push_back(text);
  steps.push_back(step::AssertValue{"v", json{{"x", json::array({1, "2", nullptr, false})}}});
  steps.push_back(step::RunTests{{"a*", "[x]"}, ScreenshotPolicy::Always, 0.1, std::nullopt});
  // The largest 64-bit count would lose digits if it passed through a double.
  steps.push_back(step::MemoryUsage{MemorySize{18446744073709551615u}});
  steps.push_back(step::Select{"s", -4, false});
  steps.push_back(step::WaitIdle{});
  const std::string yaml = script_to_yaml(steps);
  const YAML::Node document = YAML::Load(yaml);
  const json flow = to_json(document["flow"]);
  ASSERT_EQ(flow.size(), steps.size()) << yaml;
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const auto entry = flow[k].begin();
    // A null body stands for a step without members, so it becomes an empty object that can take
    // the op.
    json object = entry->is_null() ? json::object() : *entry;
    // The document uses the op as the entry's key; the reader expects it as a member, so it is put
    // back.
    object["op"] = entry.key();
    const auto step = deserialize_step_content(object);
    ASSERT_TRUE(step.ok()) << yaml << step.error().text();
    EXPECT_EQ(step.value(), steps[k]) << yaml;
  }
  // Only the lines that open entries start with "- ".
  std::size_t entries = 0;
  std::size_t at = 0;
  // at stands on the first character of a line at each turn. Lists inside a step are indented and
  // do not count, and the line break in the text above is written as an escape, so it starts no
  // new line.
  while (at < yaml.size()) {
    if (yaml.compare(at, 2, "- ") == 0) ++entries;
    at = yaml.find('\n', at);
    if (at == std::string::npos) break;
    ++at;
  }
  EXPECT_EQ(entries, steps.size());
}

TEST(ScriptDocument, ExtraEntriesAndMembers) {
  ScriptDocument document;
  // This entry and "flow" collide with typed parts of the document. The typed parts win:
  // on_failure is written as stop and flow as the list of steps.
  document.extra_entries["on_failure"] = "continue";
  document.extra_entries["app"] = "notes";
  document.extra_entries["flow"] = 5;
  document.on_failure_stop = true;
  // Extra members do not override the step's own. "native" is dropped, the old id gives way to
  // "t", and repeat is written as null because the step has none; just the undeclared "note"
  // passes through.
  ScriptStep back{step::NavBack{false}, {{"native", true}, {"note", "hello"}}};
  ScriptStep tap{step::Tap{"t"}, {{"repeat", 9}, {"id", "old"}}};
  document.flow = {back, tap};
  EXPECT_EQ(script_document_to_yaml(document),
            "app: notes\n"
            "flow:\n"
            "- nav_back:\n"
            "    note: hello\n"
            "- tap:\n"
            "    id: t\n"
            "    if_present: false\n"
            "    modifiers: []\n"
            "    repeat: null\n"
            "on_failure: stop\n");
  document.on_failure_stop = false;
  // With the flag off the entry disappears entirely; the extra value "continue" does not take its
  // place.
  EXPECT_EQ(script_document_to_yaml(document).find("on_failure"), std::string::npos);
}

}  // namespace
}  // namespace script_document_test
