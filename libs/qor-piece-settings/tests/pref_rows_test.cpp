// Rows and groups: how rows gather into groups, which rows a group shows, the stepper control
// and the button row's confirmation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_pieces/sources/text_source.hpp"
#include "settings_test_support.hpp"

namespace qor_piece_settings_test::pref_rows_test {
namespace {

using qor_core::NodeId;
using qor_piece_settings::SettingsGroup;
using qor_piece_settings::SettingsRow;
using qor_piece_settings::SettingsSection;
using qor_piece_settings::TextSource;
namespace row_kind = qor_piece_settings::row_kind;

// Each row made here differs only in its title, so the tests below can tell rows apart by label
// text alone.
SettingsRow caption(std::string title) {
  return SettingsRow(row_kind::Caption{}, TextSource(std::move(title)));
}

// Empty groups are counted too, as 0, so the result shows where a group begins even when no row
// went into it.
std::vector<std::size_t> group_sizes(const SettingsSection& section) {
  std::vector<std::size_t> sizes;
  for (const SettingsGroup& group : section.groups) sizes.push_back(group.rows.size());
  return sizes;
}

// Covers when `row` extends the last group and when it opens a new one: three captions in a fresh
// section give one group of 3.
TEST(SectionRows, RowsGatherInTheLastUntitledGroup) {
  SettingsSection section =
      SettingsSection("s", TextSource("S")).row(caption("a")).row(caption("b")).row(caption("c"));
  EXPECT_EQ(group_sizes(section), (std::vector<std::size_t>{3}));

  // The section is moved through the chain and assigned back, so the groups gathered so far stay
  // and the sizes grow from {3} to {3, 1, 1}.
  section = std::move(section)
                .group(SettingsGroup{{caption("d")}, TextSource("Titled"), std::nullopt})
                .row(caption("e"));
  EXPECT_EQ(group_sizes(section), (std::vector<std::size_t>{3, 1, 1}));
  EXPECT_FALSE(section.groups[2].title) << "a row after a titled group starts an untitled one";
  // A footer alone closes a group to later rows just as a title does: this one stays at 0 rows and
  // "f" lands in a fifth group.
  section = std::move(section)
                .group(SettingsGroup{{}, std::nullopt, TextSource("Footer")})
                .row(caption("f"));
  EXPECT_EQ(group_sizes(section), (std::vector<std::size_t>{3, 1, 1, 0, 1}));
}

// Builds pieces in the test tree and records the props of each label and button on the way. The
// records and the tree both grow over a test, so a test that builds several times must clear the
// labels, read the newest button or use distinct ids.
class Rows : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // Everything `build` creates belongs to this owner, which lets `TearDown` dispose of it in one
    // step before the base fixture is torn down.
    owner_ = qor_reactive::create_child_owner();
    // The hook holds its own reference to `seen_`, not to the fixture, so the record stays valid
    // for as long as the hook exists. Props of other kinds are passed over.
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = seen_](std::string_view, qor::AnyRef props) {
          if (const auto* p = props.get_if<qor_core::LabelProps>()) seen->labels.push_back(p->text);
          if (const auto* p = props.get_if<qor_core::ButtonProps>()) seen->buttons.push_back(*p);
        });
  }
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
    // The hook is removed so that it records nothing for whatever is built after this test.
    script().on_props = nullptr;
    SettingsTest::TearDown();
  }

  // Building under `owner_` ties the piece's reactive state to the fixture's lifetime. Each call
  // adds to the same root, and earlier pieces stay there.
  NodeId build(qor_core::AnyPiece piece) {
    return qor_reactive::with_owner(owner_,
                                    [&] { return qor_core::build_any(std::move(piece), root()); });
  }
  // Empty when no element carries the id; the tests that dereference the result directly rely on
  // the element having been built just before.
  std::optional<NodeId> find(std::string_view id) {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return qor_core::TreeElementIds(tree).find_by_element_id(id);
    });
  }
  std::vector<std::string> element_ids() {
    return qor_core::with_tree(
        [](qor_core::Tree& tree) { return qor_core::TreeElementIds(tree).element_ids(); });
  }
  // Sends the event straight to the node without looking at whether its button is enabled, so a
  // test can click a disabled button and check that the value stays put.
  static void click(NodeId node) {
    qor_core::dispatch_event(node.bits(), qor_core::TreeEvent::Clicked{});
  }
  // Whether the button titled `title` was built enabled, the last time one was.
  std::optional<bool> built_enabled(std::string_view title) const {
    // Searches from the newest record back, because a title such as "+" is recorded again by each
    // stepper a test builds. A title never built gives an empty result, which equals neither true
    // nor false.
    for (auto it = seen_->buttons.rbegin(); it != seen_->buttons.rend(); ++it) {
      if (it->title == title) return it->enabled;
    }
    return std::nullopt;
  }

  struct Seen {
    std::vector<std::string> labels;
    std::vector<qor_core::ButtonProps> buttons;
  };
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
  qor_reactive::OwnerKey owner_;
};

// Fixes the step at 1 and leaves out the enabled source, so that only the value and the two bounds
// decide what the buttons do.
qor_core::AnyPiece stepper(qor_reactive::Signal<double> value, double minimum, double maximum,
                           std::optional<qor_core::ElementId> id) {
  return qor_piece_settings::stepper_control(
      value, qor_piece_settings::stepper_buttons(value, 1, minimum, maximum, std::nullopt), id);
}

TEST_F(Rows, TheStepperStepsInsideItsBoundsAndCarriesIdsKeyedByTheRowId) {
  auto value = qor_reactive::Signal<double>::create(5);
  const qor_core::ElementId row_id =
      qor_core::encode_element_key(qor_piece_settings::kPrefIdDecl, "speed");
  build(stepper(value, 0, 10, row_id));
  // The button ids take the whole row id as their key. Its own colon is escaped, so "pref:speed"
  // becomes "pref%3Aspeed" and the id keeps a single separator.
  const std::optional<NodeId> minus = find("pref_decrement:pref%3Aspeed");
  const std::optional<NodeId> plus = find("pref_increment:pref%3Aspeed");
  ASSERT_TRUE(minus);
  ASSERT_TRUE(plus);
  EXPECT_TRUE(find("pref:speed")) << "the value label carries the row id";
  // One step down and two up: 5 to 4, then 5, then 6.
  click(*minus);
  EXPECT_EQ(value.get_untracked(), 4);
  click(*plus);
  click(*plus);
  EXPECT_EQ(value.get_untracked(), 6);
  // The value is changed from outside the stepper here, so the effects must settle before the
  // click for the button to have seen the new value.
  value.set(10);
  settle();
  click(*plus);
  EXPECT_EQ(value.get_untracked(), 10) << "disabled at the maximum";
}

TEST_F(Rows, TheStepperButtonsAreEnabledInsideTheirBounds) {
  // A button is enabled only while the value lies strictly inside its bound, so 0 disables minus
  // and 10 disables plus. Comparisons with NaN are false, which is why a NaN value or NaN bounds
  // disable both buttons.
  const struct {
    double value;
    double minimum;
    double maximum;
    bool minus;
    bool plus;
  } cases[] = {
      {5, 0, 10, true, true},
      {0, 0, 10, false, true},
      {10, 0, 10, true, false},
      {std::nan(""), 0, 10, false, false},
      {5, std::nan(""), std::nan(""), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    build(
        stepper(qor_reactive::Signal<double>::create(c.value), c.minimum, c.maximum, std::nullopt));
    // The title is the typographic minus sign, not the ASCII hyphen; a lookup with a hyphen would
    // find no button.
    EXPECT_EQ(built_enabled("−"), c.minus);
    EXPECT_EQ(built_enabled("+"), c.plus);
  }
  // The steppers of all five cases are still under the root, so this one check covers them
  // together.
  EXPECT_TRUE(element_ids().empty()) << "without a row id nothing carries an id";
}

TEST_F(Rows, AMissingBoundIsNotApplied) {
  auto value = qor_reactive::Signal<double>::create(5);
  // This id has no colon to escape, so the button's id is plainly "pref_decrement:free".
  const qor_core::ElementId row_id{"free", nullptr};
  // Infinite bounds stand for absent ones: every finite value lies inside them, and a step of 2
  // takes 5 to 3.
  build(qor_piece_settings::stepper_control(
      value,
      qor_piece_settings::stepper_buttons(value, 2, -std::numeric_limits<double>::infinity(),
                                          std::numeric_limits<double>::infinity(), std::nullopt),
      row_id));
  click(*find("pref_decrement:free"));
  EXPECT_EQ(value.get_untracked(), 3);
  // A minimum above the maximum: each button applies its own bound.
  auto crossed = qor_reactive::Signal<double>::create(5);
  // With the value 5, minus would need a value above 8 and plus one below 2, so neither is
  // enabled; the bounds are not swapped.
  build(qor_piece_settings::stepper_control(
      crossed, qor_piece_settings::stepper_buttons(crossed, 1, 8, 2, std::nullopt),
      qor_core::ElementId{"crossed", nullptr}));
  EXPECT_EQ(built_enabled("−"), false);
  EXPECT_EQ(built_enabled("+"), false);
}

TEST_F(Rows, TheStepperShowsTheValueAsAWholeNumberTowardsZero) {
  // Cutting towards zero shows -2.7 as "-2", where rounding down would give "-3". Converting NaN
  // or an out-of-range double to an integer is undefined in C++, so these cases pin the results: 0
  // for NaN and the 64-bit limits for huge values. The bounds 0 to 10 do not limit what is shown.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.7, "2"},
      {-2.7, "-2"},
      {std::nan(""), "0"},
      {1e300, "9223372036854775807"},
      {-1e300, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The comparison below is with the full list, so labels from the case before must go first; it
    // also proves that a stepper builds exactly one label.
    seen_->labels.clear();
    build(stepper(qor_reactive::Signal<double>::create(c.value), 0, 10, std::nullopt));
    EXPECT_EQ(seen_->labels, (std::vector<std::string>{c.text}));
  }
}

// The value 5 is well inside 0 to 10, so only the enabled source can hold the buttons back.
TEST_F(Rows, TheStepperFollowsTheRowsEnabledSource) {
  auto value = qor_reactive::Signal<double>::create(5);
  auto allowed = qor_reactive::Signal<bool>::create(false);
  // The source reads `allowed` with a tracked `get`, so a later `set` makes the buttons follow
  // without building the stepper again.
  build(qor_piece_settings::stepper_control(
      value,
      qor_piece_settings::stepper_buttons(
          value, 1, 0, 10,
          qor_piece_settings::BoolSource::reactive([allowed] { return allowed.get(); })),
      qor_core::ElementId{"gated", nullptr}));
  EXPECT_EQ(built_enabled("−"), false);
  click(*find("pref_decrement:gated"));
  EXPECT_EQ(value.get_untracked(), 5);
  allowed.set(true);
  settle();
  click(*find("pref_decrement:gated"));
  EXPECT_EQ(value.get_untracked(), 4);
}

TEST_F(Rows, AButtonRowWithAConfirmMessageRunsOnlyOnceConfirmed) {
  // In this mode a dialog waits as a pending presentation until the test answers it through
  // `respond_to_dialog`.
  ASSERT_TRUE(qor_core::set_dialog_mode(true).ok());
  int runs = 0;
  const auto action = qor::share_fn<void()>([&runs] { ++runs; });
  // Without a message there is nothing to ask: the action runs inside the call, which is why the
  // count is checked with no `settle` between.
  qor_piece_settings::settings_row_action(TextSource("Reset"), std::nullopt, std::nullopt, action);
  EXPECT_EQ(runs, 1) << "without a message at once";

  // An answer is the position of the pressed button: 0 is Cancel, 1 the confirming button.
  // `monostate` is a dialog closed without a choice, and it must count as a refusal.
  const struct {
    const char* name;
    qor_core::ModalAnswer answer;
    bool runs_action;
  } cases[] = {
      {"cancel", std::uint64_t{0}, false},
      {"dismissed", std::monostate{}, false},
      {"confirm", std::uint64_t{1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qor_piece_settings::settings_row_action(TextSource("Reset"), TextSource("All is lost."),
                                            TextSource("Reset All"), action);
    // The pending request is fetched anew for each case, since its id is what the answer must be
    // addressed to.
    const std::optional<qor_core::PendingPresentation> pending = qor_core::pending_presentation();
    ASSERT_TRUE(pending);
    const auto* alert = std::get_if<qor_core::modal::Alert>(&pending->request);
    ASSERT_NE(alert, nullptr);
    // Compares the whole alert, so the order of the buttons is fixed too. That order matters
    // because the answers are positions: swapping them would turn a cancel into a confirmation.
    EXPECT_EQ(*alert,
              (qor_core::modal::Alert{
                  "Reset",
                  {qor_core::AlertButton{"Cancel", qor_core::AlertButtonStyle::Cancel},
                   qor_core::AlertButton{"Reset All", qor_core::AlertButtonStyle::Destructive}},
                  std::string("All is lost."),
                  0}));
    // The count carries over from the direct run and earlier cases, so each case measures only its
    // own difference.
    const int before = runs;
    settle();
    EXPECT_EQ(runs, before) << "nothing before the answer";
    ASSERT_TRUE(qor_core::respond_to_dialog(pending->id, c.answer));
    // The action follows the answer asynchronously and has not necessarily run until the effects
    // settle.
    settle();
    EXPECT_EQ(runs - before, c.runs_action ? 1 : 0);
  }
}

// When no dialog can be presented any more, a row that needs confirming must not fall back to
// running its action directly: no request is queued and the count stays 0.
TEST_F(Rows, AfterShutdownAConfirmedRowStartsNothing) {
  ASSERT_TRUE(qor_core::set_dialog_mode(true).ok());
  qor_core::shutdown_presentations();
  int runs = 0;
  qor_piece_settings::settings_row_action(TextSource("Reset"), TextSource("Sure?"), std::nullopt,
                                          qor::share_fn<void()>([&runs] { ++runs; }));
  EXPECT_FALSE(qor_core::pending_presentation());
  EXPECT_EQ(runs, 0);
}

TEST_F(Rows, AGroupShowsItsVisibleRowsAndNothingWhenNoneIs) {
  const auto hidden = qor::share_fn<bool()>([] { return false; });
  const SettingsGroup invisible{
      {caption("a").with_visible(hidden), caption("b").with_visible(hidden)},
      TextSource("Title"),
      TextSource("Footer")};
  // With every row hidden there is no piece at all, so the title and footer do not appear on their
  // own either.
  EXPECT_FALSE(qor_piece_settings::group_piece(nullptr, invisible, false));

  const SettingsGroup mixed{
      {caption("shown").id(qor_core::ElementId{"shown_id", nullptr}),
       caption("gone").with_visible(hidden).id(qor_core::ElementId{"gone_id", nullptr})},
      TextSource("Title"),
      TextSource("Footer")};
  std::optional<qor_core::AnyPiece> piece = qor_piece_settings::group_piece(nullptr, mixed, false);
  // The piece is dereferenced next, so the test must stop here if the group came back empty.
  ASSERT_TRUE(piece);
  build(std::move(*piece));
  // The hidden row is not built, rather than built and concealed: neither its label nor its id
  // reaches the tree.
  EXPECT_EQ(seen_->labels, (std::vector<std::string>{"Title", "shown", "Footer"}));
  EXPECT_EQ(element_ids(), (std::vector<std::string>{"shown_id"}));
}

TEST_F(Rows, CaptionAndCustomRowsCarryTheRowId) {
  build(qor_piece_settings::pref_row(nullptr, caption("Note").id({"note_id", nullptr}), false));
  // A custom row draws only what its function returns; the row's own title, "ignored" here, never
  // becomes a label.
  const SettingsRow custom(row_kind::Custom{qor::share_fn<qor_core::AnyPiece()>([] {
                             return qor_piece_settings::row_text_label(TextSource("mine"));
                           })},
                           TextSource("ignored"));
  // `custom` is const, so the id is set on a copy and the original row stays without one.
  build(
      qor_piece_settings::pref_row(nullptr, SettingsRow(custom).id({"custom_id", nullptr}), false));
  // Both rows were built without clearing in between, so the list holds one label from each, in
  // build order.
  EXPECT_EQ(seen_->labels, (std::vector<std::string>{"Note", "mine"}));
  EXPECT_TRUE(find("note_id"));
  EXPECT_TRUE(find("custom_id"));
}

// Each option pairs its position with its label, so the position is the value a choice stores and
// reordering the labels changes what a stored number means.
TEST(ChoiceOptions, ArePositionedFromZero) {
  const auto options =
      qor_piece_settings::choice_options({TextSource("a"), TextSource("b"), TextSource("c")});
  ASSERT_EQ(options.size(), 3U);
  for (std::uint64_t i = 0; i < 3; ++i) EXPECT_EQ(options[i].first, i);
  EXPECT_EQ(options[2].second.read_untracked(), "c");
}

}  // namespace
}  // namespace qor_piece_settings_test::pref_rows_test
