/*
 * Tests a record whose store support comes from a description: a list of field names tied to
 * members, with value names for the enum. The description drives field handles picked by member
 * pointer, undo and redo, writes by name, and JSON in both directions. Line is the sample record;
 * the fixture tests put it in a store, while the RecordJson tests call the JSON functions with no
 * store at all.
 */
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model_fixture.hpp"
#include "qor_model/record_description.hpp"
#include "qor_model/undo_history.hpp"

namespace qor_model::test_support::record_description_test {

enum class Weight : std::uint8_t { Plain = 0, Bold = 1 };
// Indexed by the enumerator's value, so Bold, which is 1, is written as "Bold". The order here
// must follow the enum.
inline constexpr std::array<std::string_view, 2> kWeightNames{"Plain", "Bold"};

// A record described once; everything the store needs of it comes from the description.
struct Line {
  std::uint64_t id = 1;
  std::string text;
  Weight weight = Weight::Plain;

  std::uint64_t key_part() const { return id; }
  static constexpr auto description() {
    // The field order matters beyond output: JSON is written in this order, and a record given as
    // an array is read by it.
    return describe("Line", field("id", &Line::id), field("text", &Line::text),
                    field("weight", &Line::weight, kWeightNames));
  }
  friend bool operator==(const Line&, const Line&) = default;
};

namespace {

using RecordDescriptionTest = ModelTest;

TEST_F(RecordDescriptionTest, FieldHandlesNamedByMemberReadWriteAndReportTheFieldsName) {
  auto store = ModelStore<Line>::create();
  store.push(Line{4, "four", Weight::Plain});
  const auto text = store.field<&Line::text>(4);
  EXPECT_EQ(text.name, "text");
  auto changes = record_changes();
  auto runs = count_runs([text] { (void)text.get(); });
  text.set("FOUR");
  store.field<&Line::weight>(4).set(Weight::Bold);
  drain();
  // One run at creation and one for the text write; the weight write does not reach this effect.
  EXPECT_EQ(*runs, 2) << "tracked on the text field alone";
  ASSERT_EQ(changes->size(), 2U);
  EXPECT_EQ((*changes)[0].name, "text");
  EXPECT_EQ((*changes)[1].name, "weight");
  EXPECT_EQ(store.to_json().value(), R"([{"id":4,"text":"FOUR","weight":"Bold"}])");

  auto id = qor_reactive::Signal<std::uint64_t>::create(4);
  EXPECT_EQ(store.row_field<&Line::text>(id).get(), "FOUR");
}

TEST_F(RecordDescriptionTest, UndoReplaysFieldsThroughTheDescription) {
  auto history = UndoHistory::create(10);
  auto store = ModelStore<Line>::create();
  // Registered before the push, so the push is recorded as well.
  store.register_with_history(*history);
  store.push(Line{1, "one", Weight::Plain});
  // Closes the push as its own group. Without this, the single undo below would cover the push and
  // the weight write together.
  history->commit_group();
  store.field<&Line::weight>(1).set(Weight::Bold);
  history->commit_group();
  ASSERT_TRUE(history->undo());
  EXPECT_EQ(store.field<&Line::weight>(1).get_untracked(), Weight::Plain);
  ASSERT_TRUE(history->redo());
  EXPECT_EQ(store.field<&Line::weight>(1).get_untracked(), Weight::Bold);
}

TEST_F(RecordDescriptionTest, SetFieldTakesOnlyAKnownNameWithTheFieldsOwnType) {
  constexpr auto kLine = Line::description();
  Line line;
  EXPECT_TRUE(kLine.set_field(line, "text", qor::AnyBox::make<std::string>("t")));
  EXPECT_TRUE(kLine.set_field(line, "weight", qor::AnyBox::make<Weight>(Weight::Bold)));
  EXPECT_TRUE(kLine.set_field(line, "id", qor::AnyBox::make<std::uint64_t>(9)));
  EXPECT_EQ(line, (Line{9, "t", Weight::Bold}));
  // Types must match exactly: an int is refused even for the numeric id, whose type is
  // std::uint64_t. A refused write leaves the record untouched, as the last comparison checks.
  EXPECT_FALSE(kLine.set_field(line, "text", qor::AnyBox::make<int>(1)));
  EXPECT_FALSE(kLine.set_field(line, "id", qor::AnyBox::make<int>(1)));
  EXPECT_FALSE(kLine.set_field(line, "colour", qor::AnyBox::make<Weight>(Weight::Plain)));
  EXPECT_EQ(line, (Line{9, "t", Weight::Bold}));
}

TEST(RecordJson, WritesInDeclaredOrderAndReadsObjectsArraysAndNamedValues) {
  EXPECT_EQ(record_json(Line{2, "a\"b", Weight::Bold}),
            R"({"id":2,"text":"a\"b","weight":"Bold"})");
  // A value outside the names is written as the first name, which reads back.
  EXPECT_EQ(record_json(Line{2, "", static_cast<Weight>(7)}),
            R"({"id":2,"text":"","weight":"Plain"})");
  EXPECT_EQ(records_json(std::vector<Line>{}), "[]");

  // The first record has its keys out of order, an unknown key that is skipped, and the enum value
  // as an object with one name. The second is an array in field order.
  auto read = read_records_json<Line>(
      R"([{"weight":{"Bold":null},"x":[{}],"text":"t","id":3}, [4,"u","Plain"]])");
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), (std::vector<Line>{{3, "t", Weight::Bold}, {4, "u", Weight::Plain}}));
}

TEST(RecordJson, ErrorTextsNameTheRecordTheFieldsAndTheValueNames) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Columns count from 1, so the first record begins at column 2. Errors about a record as a whole
  // point there, while a repeated field or an unknown value name points at the value: column 27 is
  // the second empty text, column 29 is "Heavy".
  const std::vector<Case> cases = {
      {R"([{"id":1,"text":""}])", "missing field `weight` at line 1 column 2"},
      {R"([{"id":1,"text":"","text":"","weight":"Bold"}])",
       "duplicate field `text` at line 1 column 27"},
      {R"([[1,"x"]])", "invalid length 2, expected struct Line with 3 elements at line 1 column 2"},
      {R"([[1,"x","Bold",0]])",
       "trailing element, expected struct Line with 3 elements at line 1 column 2"},
      {R"([{"id":1,"text":"","weight":"Heavy"}])",
       "unknown variant `Heavy`, expected `Plain` or `Bold` at line 1 column 29"},
      {R"([true])", "invalid type: boolean `true`, expected struct Line at line 1 column 2"},
      {R"({})", "invalid type: map, expected a sequence at line 1 column 1"},
  };
  for (const Case& c : cases) {
    auto read = read_records_json<Line>(c.text);
    ASSERT_FALSE(read.ok()) << c.text;
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace qor_model::test_support::record_description_test
