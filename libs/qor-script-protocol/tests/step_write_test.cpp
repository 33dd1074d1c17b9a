/*
 * Checks how script steps are written to JSON and read back, and the lookups for a step's name,
 * tag number and element ids. One test takes JSON texts, reads them into steps, writes them out
 * and reads them again, so reader and writer are held to each other. The others build steps
 * directly and compare the written text exactly, which pins member order, nulls and omitted
 * members that a round trip alone would not show. The tests share only the constant table and the
 * two helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "qor/json_writer.hpp"
#include "qor_script_protocol/step.hpp"

namespace step_write_test {
namespace {

using namespace qor_script_protocol;

// One step of every operation, with every member set away from its default.
const std::vector<std::string_view> kEveryOperation = {
    R"({"op":"id_catalog"})",
    R"({"op":"id_mounted"})",
    R"({"op":"wait_for","id":"a","timeout_secs":2.5})",
    R"({"op":"wait_idle"})",
    R"({"op":"memory_usage","fail_if_above":"1.5GiB"})",
    R"({"op":"memory_watch","interval_ms":18446744073709551615})",
    R"({"op":"scroll_to","id":"s","edge":"top","x":1,"y":-2.5})",
    R"({"op":"tap","id":"t","if_present":true,"repeat":4294967295,"at":[1.5,2],"modifiers":["shift","ctrl"]})",
    R"({"op":"key","key":"ArrowUp","id":"k","modifiers":["alt"]})",
    R"({"op":"drag","id":"d","from":[0,0],"to":[10,-10],"steps":0,"modifiers":["cmd"]})",
    R"({"op":"hover","id":"h","at":[3,4],"leave":true})",
    R"({"op":"pan","id":"p","by":[5,6],"steps":2})",
    R"({"op":"pinch","id":"p","scale":0.5,"steps":3})",
    R"({"op":"submit","id":"s"})",
    R"({"op":"input","id":"i","text":"héllo","key":"k","args":{"n":2,"b":true,"z":null}})",
    R"({"op":"set_value","id":"v","value":-1e300})",
    R"({"op":"toggle","id":"t","value":false})",
    R"({"op":"activate","id":"a","index":3})",
    R"({"op":"select","id":"s","index":-1,"if_present":true})",
    R"({"op":"reorder","id":"r","from":1,"to":0})",
    R"({"op":"undo"})",
    R"({"op":"redo"})",
    R"({"op":"expand","id":"e","row":"r","expanded":false})",
    R"({"op":"tree_move","id":"t","row":"r","parent":"p","index":0})",
    R"({"op":"delete_row","id":"d","row":7})",
    R"({"op":"swipe_row","id":"s","row":1,"edge":"leading","action":2,"label":"Delete","key":"k"})",
    R"({"op":"web_eval","id":"w","script":"1+1","contains":"2","text":"2","timeout_secs":1})",
    R"({"op":"context_menu","id":"c","if_present":true,"item_id":"i","item":"Open","key":"k","path":["File","Recent"]})",
    R"({"op":"menu","id":"m","item":"Quit","key":"qor_quit","path":[]})",
    R"({"op":"toolbar","item":"qor::search","text":"x","key":"k","args":{"a":[1,2]},"on":true,"index":1,"submit":true})",
    R"({"op":"assert_visible","id":"a"})",
    R"({"op":"assert_missing","id":"a"})",
    R"({"op":"assert_hidden","id":"a"})",
    R"({"op":"assert_text","id":"a","text":"t","key":"k","args":{},"timeout_secs":3})",
    R"({"op":"assert_value","id":"a","value":{"x":[1,2.5,"s",null]}})",
    R"({"op":"assert_frame","id":"a","width":1,"height":2,"x":3,"y":4,"relative_to":"b","tolerance":0.5})",
    R"({"op":"sample_pixel","id":"a","x":0.25,"y":1,"color":"#00ff00","tolerance":255})",
    R"({"op":"assert_opened_url","url":"https://example.org/a?b=c"})",
    R"({"op":"assert_announced","text":"Saved"})",
    R"({"op":"assert_native","id":"a","text":"t","number":1.5,"checked":true,"enabled":false,"visible":true})",
    R"({"op":"assert_no_placeholders","allow":["qor.canvas"]})",
    R"({"op":"close_window","window":"qor.preferences"})",
    R"({"op":"screenshot","name":"n","window":"w","in_process":false})",
    R"({"op":"pause","secs":0.25})",
    R"({"op":"deep_link","url":"app://items/3"})",
    R"({"op":"open_url","url":"https://x"})",
    R"({"op":"navigate","route":"items/3"})",
    R"({"op":"nav_back","native":true})",
    R"({"op":"assert_route","route":"items"})",
    R"({"op":"dialog_mode","mode":"scripted"})",
    R"({"op":"assert_not_presented"})",
    R"({"op":"assert_presented","title":"Open"})",
    R"({"op":"respond","button":-2,"text":"t","path":"/tmp/f","dismiss":true})",
    R"({"op":"a11y_audit","id":"a"})",
    R"({"op":"tests"})",
    R"({"op":"run_tests","filter":["a*"],"shots":"never","timeout_secs":10,"case_timeout_secs":2})",
    R"({"op":"focus","id":"f","focused":false})",
    R"({"op":"assert_focused","id":"f","focused":true})",
    R"({"op":"expect_exit","within":1})",
    R"({"op":"size_class","width":"compact","height":"medium"})",
    R"({"op":"resize","width":800,"height":600,"restore":true})",
};

// Takes the streaming reader's path into a step; the round-trip test also goes through
// deserialize_step_content, which starts from a parsed value.
Step read(std::string_view text) {
  qor::JsonReader reader(text);
  auto step = deserialize_step(reader);
  if (!step.ok()) ADD_FAILURE() << text << ": " << step.error().text();
  return std::move(step).value();
}

// The member order seen in the expected texts comes from the nlohmann::json value in between,
// whose objects keep their keys sorted, not from the order of the step's fields.
std::string written(const Step& step) {
  std::string out;
  qor::JsonWriter(out).value(step_to_value(step));
  return out;
}

TEST(StepWrite, EveryOperationRoundTrips) {
  // A set, so two texts for the same operation count once and cannot hide an operation that has no
  // text.
  std::set<std::size_t> tags;
  for (std::string_view text : kEveryOperation) {
    const Step first = read(text);
    tags.insert(first.index());
    const nlohmann::json value = step_to_value(first);
    // The written value must have as many members as the given text, op included: pinch has op,
    // id, scale and steps, so 1 + 3 = 4. A member added to the writer but not to the text fails
    // here. This is also why select and nav_back carry true for if_present and native: false would
    // be left out, and select would come to 3 members against 4.
    EXPECT_EQ(
        value.size(), 1 +
                          [&] {
                            const nlohmann::json given = nlohmann::json::parse(text);
                            return given.size() - 1;
                          }())
        << text;
    // Through a parsed value and through text, in both forms.
    const auto again = deserialize_step_content(value);
    // Stops the test on a failed read, since the next line takes the value out of the result.
    ASSERT_TRUE(again.ok()) << text << ": " << again.error().text();
    // Steps are compared, not texts, because writing does not restore the input: members are
    // sorted, and a memory limit given as "1.5GiB" comes out as a number.
    EXPECT_EQ(again.value(), first) << text;
    EXPECT_EQ(read(written(first)), first) << text;
  }
  // Fails when an operation is added to the protocol without a text in the table above.
  EXPECT_EQ(tags.size(), kStepOpCount);
}

TEST(StepWrite, MembersComeOutInByteOrderWithNullsForAbsentOptionals) {
  EXPECT_EQ(written(step::ScrollTo{"s", std::nullopt, 10.0, std::nullopt}),
            R"({"edge":null,"id":"s","op":"scroll_to","x":10.0,"y":null})");
  // JSON has no infinity, so a non-finite number is written as null, the same as the absent steps
  // beside it.
  EXPECT_EQ(written(step::Pinch{"p", std::numeric_limits<double>::infinity(), std::nullopt}),
            R"({"id":"p","op":"pinch","scale":null,"steps":null})");
  EXPECT_EQ(written(step::MemoryUsage{MemorySize{1536}}),
            R"({"fail_if_above":1536,"op":"memory_usage"})");
  EXPECT_EQ(written(step::DialogMode{DialogMode::Scripted}),
            R"({"mode":"scripted","op":"dialog_mode"})");
  // An empty list is written as [], unlike an absent optional, and shots shows its default by
  // name.
  EXPECT_EQ(
      written(step::RunTests{}),
      R"({"case_timeout_secs":null,"filter":[],"op":"run_tests","shots":"on-failure","timeout_secs":null})");
}

// Omission belongs to the operation, not to the member's name: select drops a false if_present,
// while tap below writes it out.
TEST(StepWrite, SomeBoolsAreWrittenOnlyWhenTrue) {
  EXPECT_EQ(written(step::Select{"s", 2, false}), R"({"id":"s","index":2,"op":"select"})");
  EXPECT_EQ(written(step::Select{"s", 2, true}),
            R"({"id":"s","if_present":true,"index":2,"op":"select"})");
  EXPECT_EQ(written(step::NavBack{false}), R"({"op":"nav_back"})");
  EXPECT_EQ(written(step::NavBack{true}), R"({"native":true,"op":"nav_back"})");
  EXPECT_EQ(written(step::Tap{"t"}),
            R"({"at":null,"id":"t","if_present":false,"modifiers":[],"op":"tap","repeat":null})");
}

// The step's own id comes first, then a second element it refers to. An absent id adds no entry,
// not an empty string.
TEST(StepWrite, ElementIds) {
  step::AssertFrame frame{"a"};
  frame.relative_to = "b";
  EXPECT_EQ(step_element_ids(frame), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(step_element_ids(step::Menu{}), std::vector<std::string>{});
  EXPECT_EQ(step_element_ids(step::Menu{"m"}), std::vector<std::string>{"m"});
  step::ContextMenu context{"c"};
  context.item_id = "i";
  EXPECT_EQ(step_element_ids(context), (std::vector<std::string>{"c", "i"}));
  // A toolbar step has no id member; its item counts as the element id.
  EXPECT_EQ(step_element_ids(step::Toolbar{"qor::search"}),
            std::vector<std::string>{"qor::search"});
  EXPECT_EQ(step_element_ids(step::A11yAudit{}), std::vector<std::string>{});
}

TEST(StepWrite, Names) {
  EXPECT_EQ(step_op_name(step::AssertNoPlaceholders{}), "assert_no_placeholders");
  // Tag numbers count from zero in the order of the table above: id_catalog is 0, tap is 7 and
  // resize, the last, is 60.
  EXPECT_EQ(step_display_name(7), "Tap");
  EXPECT_EQ(step_display_name(40), "AssertNoPlaceholders");
  EXPECT_EQ(step_display_name(53), "A11yAudit");
  EXPECT_EQ(step_tag("resize"), 60u);
  // Lookup is by the exact JSON name, case included; an unknown name gives nullopt.
  EXPECT_EQ(step_tag("Resize"), std::nullopt);
}

}  // namespace
}  // namespace step_write_test
