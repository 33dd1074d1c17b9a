// Merging steps into a recording and the labelled YAML text, without a tree.
#include "record/recording.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qor/panic.hpp"

namespace qor_script::recording_test {
namespace {

namespace step = qor_script_protocol::step;
using qor_script_protocol::Step;

TEST(RecordingSteps, ALaterStepContinuesTheLastOnlyForTheSameKindAndId) {
  struct Case {
    const char* name;
    Step first;
    Step second;
    std::size_t steps;  // after adding both
  };
  // Navigations have no id, so a later one always continues the last. Selections and inputs
  // continue it when the id is equal too. Taps and set_value steps are added even for the same id,
  // because each of them is an action that must be played again.
  const Case cases[] = {
      {"navigations", step::Navigate{"a"}, step::Navigate{"b"}, 1},
      {"selections of one id", step::Select{.id = "l", .index = 1}, step::Select{.id = "l"}, 1},
      {"selections of two ids", step::Select{.id = "l"}, step::Select{.id = "m"}, 2},
      {"inputs of one id", step::Input{.id = "f", .text = "a"}, step::Input{.id = "f"}, 1},
      {"inputs of two ids", step::Input{.id = "f"}, step::Input{.id = "g"}, 2},
      {"taps of one id", step::Tap{.id = "b"}, step::Tap{.id = "b"}, 2},
      {"values of one id", step::SetValue{.id = "s"}, step::SetValue{.id = "s"}, 2},
      {"a selection, then an input of its id", step::Select{.id = "x"}, step::Input{.id = "x"}, 2},
  };
  for (const Case& c : cases) {
    Recording recording;
    pair_labels_with_steps(recording, c.first, "first");
    // The second step comes without a label on purpose: if a merge replaced the step but kept the
    // old label, "first" would still be there.
    pair_labels_with_steps(recording, c.second, std::nullopt);
    // Asserted, not just expected, because back() below is undefined on an empty list.
    ASSERT_EQ(recording.steps.size(), c.steps) << c.name;
    EXPECT_EQ(recording.labels.size(), c.steps) << c.name;
    EXPECT_EQ(recording.steps.back(), c.second) << c.name;
    EXPECT_EQ(recording.labels.back(), std::nullopt) << c.name << ": the label goes with its step";
  }
}

// Takes the recording by value, so each call works on its own copy, and turns the panic into its
// message so that a test can compare it.
std::string replace_panic(Recording recording) {
  try {
    replace_last_step(recording, step::Navigate{"a"}, std::nullopt);
  } catch (const qor::Panic& panic) {
    return panic.what();
  }
  return "no panic";
}

TEST(RecordingSteps, ReplacingWithoutAMatchingLastStepIsAProgrammingError) {
  // An empty recording fails the first check: there is no last step to replace.
  EXPECT_EQ(replace_panic(Recording{}), "input_gen implies a last step");
  Recording unlabelled;
  // Pushing the step directly, without a label, breaks the rule that steps and labels have equal
  // length. That gets past the first check and fails the second.
  unlabelled.steps.push_back(step::Tap{.id = "b"});
  EXPECT_EQ(replace_panic(unlabelled), "labels align with steps");
}

TEST(RecordingText, EachEntryGetsAtMostOneCommentOnItsIdOrRouteLine) {
  const std::vector<Step> steps = {
      step::Navigate{"items"},
      step::Tap{.id = "new_item", .repeat = 1, .modifiers = {"ctrl"}},
      step::SetValue{.id = "volume", .value = 0.5},
      step::Select{.id = "id: not a member", .index = 2},
  };
  // Labels pair with the steps by position. The tab becomes a space and the quotes are dropped.
  // "Volume" leaves no trace, since set_value entries get no comment. The last id itself contains
  // "id: ", so the comment must be placed by the real member line and not by a search for that
  // text.
  const std::vector<StepLabel> labels = {"Items", "New\tItem", "Volume", "\"Quoted\""};
  EXPECT_EQ(recording_yaml_with_labels(steps, labels),
            "flow:\n"
            "- navigate:\n"
            "    route: items # \"Items\"\n"
            "- tap:\n"
            "    id: new_item # \"New Item\"\n"
            "    if_present: false\n"
            "    modifiers:\n"
            "    - ctrl\n"
            "    repeat: 1\n"
            "- set_value:\n"
            "    id: volume\n"
            "    value: 0.5\n"
            "- select:\n"
            "    id: \"id: not a member\" # \"Quoted\"\n"
            "    index: 2\n");
}

}  // namespace
}  // namespace qor_script::recording_test
