// Settings rows as native row nodes, on the recording backend: the props each kind builds, the
// effects that carry later changes, and the row's activation.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_piece_settings/pref_rows.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_piece_settings/settings_row_piece.hpp"
#include "qor_piece_settings/settings_slots.hpp"
#include "qor_testing/capture_log.hpp"
#include "settings_test_support.hpp"

namespace qor_piece_settings_test::settings_rows_test {
namespace {

using qor_core::NodeId;
using qor_core::TreeEvent;
using qor_piece_settings::RowProps;
using qor_piece_settings::RowUpdate;
using qor_piece_settings::SettingsRow;
using qor_piece_settings::SettingsRowPiece;
using qor_piece_settings::TextSource;
namespace row_kind = qor_piece_settings::row_kind;

// Builds settings rows and slots on a recording backend and checks what reaches it: the props at
// creation, the updates that follow and the result of activation events. The script's two hooks
// copy row props, slot props and row updates into one shared record, which the tests compare with
// expected values. Rows are built under the tree's root inside an owner made afresh for each test.
// Signal writes show in the record after settle() has run the posted drain, whereas the outcome of
// a dispatched event is read straight after the call.
class SettingsRows : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    prefs_ = qor_piece_settings::Preferences().own_providers_only().install();
    owner_ = qor_reactive::create_child_owner();
    // The hook sees the props of whatever node is created, so it sorts them by type and skips
    // kinds that are neither row nor slot. It captures a copy of the shared pointer, not the
    // fixture, so the record lives as long as the hook does.
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = seen_](std::string_view, qor::AnyRef props) {
          if (const auto* row = props.get_if<RowProps>()) seen->rows.push_back(*row);
          if (const auto* slot = props.get_if<qor_piece_settings::SlotProps>()) {
            seen->slots.push_back(*slot);
          }
        });
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [seen = seen_](std::string_view, qor::AnyRef update) {
          if (const auto* row = update.get_if<RowUpdate>()) seen->updates.push_back(*row);
        });
  }
  // Undoes SetUp in reverse: the owner goes first, while the tree and the hooks are still in place
  // for whatever its disposal triggers. The base fixture is torn down last because the steps
  // before it still use its script.
  void TearDown() override {
    qor_reactive::dispose_owner(owner_);
    script().on_props = nullptr;
    script().on_update = nullptr;
    prefs_.reset();
    SettingsTest::TearDown();
  }

  // The build runs inside owner_, so what the piece creates in the reactive runtime belongs to
  // that owner and ends with it in TearDown.
  NodeId build(qor_core::AnyPiece piece) {
    return qor_reactive::with_owner(owner_,
                                    [&] { return qor_core::build_any(std::move(piece), root()); });
  }
  // The native row of `row` built under the root; the row's props as built.
  RowProps build_row(const SettingsRow& row) {
    std::optional<qor_core::AnyPiece> piece =
        qor_piece_settings::native_settings_row(prefs_, row, false);
    EXPECT_TRUE(piece.has_value());
    if (!piece) return {};
    // The count before and after shows that one settings row makes exactly one row node. Controls
    // inside the row have props of other types and do not count.
    const std::size_t before = seen_->rows.size();
    last_built_ = build(std::move(*piece));
    EXPECT_EQ(seen_->rows.size(), before + 1);
    return seen_->rows.back();
  }
  // Tells two cases apart: nullopt when no node carries the id, and an empty string when the node
  // exists but the tree gives no kind for it.
  std::optional<std::string> kind_of_id(std::string_view id) {
    return qor_core::with_tree([&](qor_core::Tree& tree) -> std::optional<std::string> {
      const std::optional<NodeId> node = qor_core::TreeElementIds(tree).find_by_element_id(id);
      if (!node) return std::nullopt;
      return std::string(qor_core::TreeStructure(tree).kind(*node).value_or(""));
    });
  }
  // Sends the row's own named activation event, as opposed to the plain tap below. Rows are
  // expected to answer both, slots just the tap.
  static void activate(NodeId node) {
    qor_core::dispatch_event(
        node.bits(), TreeEvent::Named{std::string(), qor_piece_settings::kActivateEvent, 0});
  }
  static void tap(NodeId node) { qor_core::dispatch_event(node.bits(), TreeEvent::Tapped{}); }

  struct Seen {
    std::vector<RowProps> rows;
    std::vector<qor_piece_settings::SlotProps> slots;
    std::vector<RowUpdate> updates;
  };
  std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
  qor_reactive::OwnerKey owner_;
  NodeId last_built_;  // the outer node of the last row build_row built
  qor_piece_settings::SharedPreferences prefs_;
};

// The slot is built between the two rows on purpose: row "a" gets 1, the slot keeps the 99 set on
// its state, and row "b" gets 2. Had the slot drawn from the counter, "b" would have got 3.
TEST_F(SettingsRows, KeysComeFromOneCounterStartingAtOne) {
  build(qor_core::box_piece(SettingsRowPiece(RowProps{.title = "a"}, TextSource("a"))));
  auto slot = std::make_shared<qor_piece_settings::SlotState>();
  slot->key = 99;
  qor_reactive::with_owner(owner_, [&] {
    return qor_piece_settings::slot_build({std::nullopt, slot, nullptr, nullptr}, root());
  });
  build(qor_core::box_piece(SettingsRowPiece(RowProps{.title = "b"}, TextSource("b"))));
  ASSERT_EQ(seen_->rows.size(), 2u);
  EXPECT_EQ(seen_->rows[0].key, 1u);
  EXPECT_EQ(seen_->rows[1].key, 2u);
  ASSERT_EQ(seen_->slots.size(), 1u);
  EXPECT_EQ(seen_->slots[0].key, 99u) << "a slot carries its own key";
  EXPECT_TRUE(slot->node) << "the slot records its node";
}

// The props already hold the first values, "one" and "sub", so an update for them would be
// redundant. After that the row does not compare: setting the title to "two" a second time yields
// a third update, equal to the first.
TEST_F(SettingsRows, OnlyReactiveTextsSendUpdatesAndOnlyAfterTheirFirstValue) {
  auto title = qor_reactive::Signal<std::string>::create("one");
  auto subtitle = qor_reactive::Signal<std::string>::create("sub");
  build(qor_core::box_piece(
      SettingsRowPiece(RowProps{.title = "one", .subtitle = "sub"},
                       TextSource::reactive([title] { return title.get(); }))
          .subtitle(TextSource::reactive([subtitle] { return subtitle.get(); }))));
  // A row with fixed text sits beside the reactive one, so an update sent for it would show up as
  // an extra entry in the lists below.
  build(qor_core::box_piece(SettingsRowPiece(RowProps{.title = "fixed"}, TextSource("fixed"))));
  settle();
  EXPECT_TRUE(seen_->updates.empty()) << "the first evaluation sends nothing";

  // Each write is settled before the next, which gives it a drain of its own. That is what lets
  // the test tell three updates and their order apart.
  title.set("two");
  settle();
  subtitle.set("sub 2");
  settle();
  title.set("two");
  settle();
  EXPECT_EQ(seen_->updates, (std::vector<RowUpdate>{{RowUpdate::Title{"two"}},
                                                    {RowUpdate::Subtitle{"sub 2"}},
                                                    {RowUpdate::Title{"two"}}}))
      << "every later run sends, equal or not";
}

// Follows one value through the row: false while disabled, despite an activation and a tap; true
// after the first activation once enabled; false again after a tap.
TEST_F(SettingsRows, ADisabledToggleRowIgnoresActivationUntilEnabled) {
  auto value = qor_reactive::Signal<bool>::create(false);
  auto enabled = qor_reactive::Signal<bool>::create(false);
  const RowProps props = build_row(SettingsRow(row_kind::Toggle{value}, TextSource("Sound"))
                                       .with_enabled(qor_piece_settings::BoolSource::reactive(
                                           [enabled] { return enabled.get(); })));
  // A disabled row stays activatable and is merely insensitive, so the props alone do not stop an
  // event. The handler itself has to check the enabled state, which the two dispatches below test.
  EXPECT_FALSE(props.sensitive);
  EXPECT_TRUE(props.activatable);
  const NodeId row = last_built_;
  activate(row);
  tap(row);
  EXPECT_FALSE(value.get_untracked());

  // The change reaches the native row through an effect, so the drain must run before the
  // Sensitive update can be expected.
  enabled.set(true);
  settle();
  ASSERT_FALSE(seen_->updates.empty());
  EXPECT_EQ(seen_->updates.back(), (RowUpdate{RowUpdate::Sensitive{true}}));
  activate(row);
  EXPECT_TRUE(value.get_untracked());
  tap(row);
  EXPECT_FALSE(value.get_untracked());
  // The value is false here, so if the row took any named event for an activation it would flip to
  // true and the check would fail.
  qor_core::dispatch_event(row.bits(), TreeEvent::Named{std::string(), "other:event", 0});
  EXPECT_FALSE(value.get_untracked()) << "another named event is not an activation";
}

// Disabling the row has to reach the text field inside it as well, since the field is a node with
// an enabled flag of its own.
TEST_F(SettingsRows, ADisabledRowsTextFieldTakesNoInputEither) {
  auto text = qor_reactive::Signal<std::string>::create("name");
  std::vector<bool> fields_enabled;
  // This replaces the fixture's recorder, so seen_ gets no rows in this test. That is why the
  // pieces are built directly below: build_row would find its row count unchanged.
  script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
      [&fields_enabled](std::string_view, qor::AnyRef props) {
        if (const auto* field = props.get_if<qor_core::TextFieldProps>()) {
          fields_enabled.push_back(field->enabled);
        }
      });
  // Both states are built in turn, so the recorded flags must come out in the same order, false
  // and then true.
  for (bool enabled : {false, true}) {
    auto piece = qor_piece_settings::native_settings_row(
        prefs_,
        SettingsRow(row_kind::TextField{std::nullopt, text, false}, TextSource("Name"))
            .with_enabled(qor_piece_settings::BoolSource(enabled)),
        false);
    ASSERT_TRUE(piece);
    build(std::move(*piece));
  }
  EXPECT_EQ(fields_enabled, (std::vector<bool>{false, true}));
}

// Compares whole RowProps, so a prop that a kind sets by mistake fails the test just as a missing
// one does. Fields not named in an expected value keep their defaults.
TEST_F(SettingsRows, EachKindBuildsItsRow) {
  auto flag = qor_reactive::Signal<bool>::create(false);
  auto index = qor_reactive::Signal<std::uint64_t>::create(0);
  auto number = qor_reactive::Signal<double>::create(1);
  auto text = qor_reactive::Signal<std::string>::create("x");
  auto action = qor::share_fn<void()>([] {});
  // A subtitle changes the row differently by kind. For a button or link it turns the row into a
  // caption: the subtitle becomes the title, as in "explains" for the button "B". A value row
  // keeps both texts, "V" and "version".
  const struct {
    const char* what;
    SettingsRow row;
    RowProps expected;  // key not compared
  } cases[] = {
      {"toggle",
       SettingsRow(row_kind::Toggle{flag}, TextSource("T")),
       {.title = "T", .activatable = true}},
      {"choice",
       SettingsRow(row_kind::Choice{{TextSource("a")}, index, true}, TextSource("C")),
       {.title = "C"}},
      {"slider",
       SettingsRow(row_kind::Slider{std::nullopt, 0, 1, number, nullptr}, TextSource("S")),
       {.title = "S"}},
      {"stepper", SettingsRow(row_kind::Stepper{number, 1, 0, 5}, TextSource("N")), {.title = "N"}},
      {"text field",
       SettingsRow(row_kind::TextField{std::nullopt, text, false}, TextSource("F")),
       {.title = "F"}},
      {"button",
       SettingsRow(row_kind::Button{{}, {}, {}, action, true}, TextSource("B")),
       {.title = "B"}},
      {"button with a subtitle: a caption row",
       SettingsRow(row_kind::Button{{}, {}, {}, action, false}, TextSource("B"))
           .with_subtitle(TextSource("explains")),
       {.title = "explains", .caption_only = true}},
      {"link",
       SettingsRow(row_kind::Link{"https://example.org"}, TextSource("L")),
       {.title = "L", .icon = "adw-external-link-symbolic", .activatable = true}},
      {"link with a subtitle: a caption row",
       SettingsRow(row_kind::Link{"https://example.org"}, TextSource("L"))
           .with_subtitle(TextSource("about")),
       {.title = "about", .caption_only = true}},
      {"navigation",
       SettingsRow(row_kind::Navigation{nullptr}, TextSource("Nav")),
       {.title = "Nav", .icon = "go-next-symbolic", .activatable = true}},
      {"value with a subtitle",
       SettingsRow(row_kind::Value{TextSource("1.0"), true}, TextSource("V"))
           .with_subtitle(TextSource("version")),
       {.title = "V", .subtitle = "version"}},
  };
  for (const auto& c : cases) {
    RowProps built = build_row(c.row);
    // Keys count up from row to row, so the key is cleared to match the default in the expected
    // props.
    built.key = 0;
    EXPECT_EQ(built, c.expected) << c.what;
  }
  // Caption and Custom have no native row form: the function returns nothing, and the caller has
  // to draw them in another way.
  for (const SettingsRow& none : {SettingsRow(row_kind::Caption{}, TextSource("c")),
                                  SettingsRow(row_kind::Custom{nullptr}, TextSource("c"))}) {
    EXPECT_FALSE(qor_piece_settings::native_settings_row(prefs_, none, false));
  }
}

// An id given to a settings row must lead to the node a user operates. Toggle, slider and text
// field rows put it on their control; a link row has none, so the row node itself takes it.
TEST_F(SettingsRows, TheRowIdGoesOnTheControlWhereThereIsOne) {
  auto flag = qor_reactive::Signal<bool>::create(false);
  auto number = qor_reactive::Signal<double>::create(0.5);
  const auto id = [](std::string text) { return qor_core::ElementId{std::move(text), nullptr}; };
  build_row(SettingsRow(row_kind::Toggle{flag}, TextSource("T")).id(id("t")));
  build_row(SettingsRow(row_kind::Slider{std::nullopt, 0, 1, number, nullptr}, TextSource("S"))
                .id(id("s")));
  build_row(SettingsRow(row_kind::Link{"https://example.org"}, TextSource("L")).id(id("l")));
  auto text = qor_reactive::Signal<std::string>::create("");
  build_row(
      SettingsRow(row_kind::TextField{std::nullopt, text, false}, TextSource("F")).id(id("f")));
  EXPECT_EQ(kind_of_id("t"), "qor.toggle");
  EXPECT_EQ(kind_of_id("s"), "qor.slider");
  EXPECT_EQ(kind_of_id("f"), "qor.text_field");
  EXPECT_EQ(kind_of_id("l"), qor_piece_settings::kRowKind) << "a row without control carries it";
}

TEST_F(SettingsRows, ActivationOpensLinksAndAsksForSubpages) {
  build_row(SettingsRow(row_kind::Link{"https://example.org/help"}, TextSource("Help")));
  // Drops the calls recorded while the row was built, so the list below holds what the activation
  // caused.
  clear_calls();
  activate(last_built_);
  EXPECT_EQ(calls_starting("open-uri"),
            (std::vector<std::string>{"open-uri \"https://example.org/help\""}));

  // Counts runs of the page factory. Building the row must not run it; the first activation does
  // so once, and the second finds the window already open and leaves the count at 1.
  int built = 0;
  build_row(SettingsRow(row_kind::Navigation{qor::share_fn<qor_core::AnyPiece()>([&built] {
                          ++built;
                          return qor_piece_settings::empty_container();
                        })},
                        TextSource("Licences")));
  activate(last_built_);
  EXPECT_EQ(built, 1) << "no panel to push the page into: it opens in a window of its own";
  // The window's key is a fixed prefix followed by the row's title, here "Licences". Looking it up
  // by that key is how a second activation can be matched to the same window.
  const std::optional<qor_core::NodeId> window =
      qor_core::window_id_by_key("qor.settings-page:Licences");
  EXPECT_TRUE(window);
  activate(last_built_);
  EXPECT_EQ(built, 1) << "the same window again";
  EXPECT_EQ(qor_core::window_id_by_key("qor.settings-page:Licences"), window);
}

// Both events go to the same node. If the named activation also ran the handler, the count would
// be 2 instead of 1.
TEST_F(SettingsRows, ASlotRunsItsHandlerForTapsOnly) {
  int taps = 0;
  auto slot = std::make_shared<qor_piece_settings::SlotState>();
  slot->mode = qor_piece_settings::SlotMode::Anchor;
  const NodeId node = qor_reactive::with_owner(owner_, [&] {
    return qor_piece_settings::slot_build({qor_core::ElementId{"anchor", nullptr}, slot, nullptr,
                                           qor::share_fn<void()>([&taps] { ++taps; })},
                                          root());
  });
  EXPECT_EQ(kind_of_id("anchor"), qor_piece_settings::kSlotKind);
  activate(node);
  tap(node);
  EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace qor_piece_settings_test::settings_rows_test
