/*
 * Checks labels and links from the builder to the backend: run validation, the props of the first
 * build, the records sent for later changes, and what a tap or an activated link opens. Validation
 * and text style are tested as plain functions. The other tests build a piece under the fixture's
 * owner, dispatch events to its node or set a signal and settle, then read the props, updates,
 * routes and addresses recorded. The recorded lists grow with each build, so a test that builds
 * twice finds its second label at index 1.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::label_test {
namespace {

using qor_core::LabelRun;
using qor_core::LabelUpdate;
using qor_core::TreeEvent;
using qor_pieces::Label;
using qor_pieces::Link;
using qor_pieces::Source;

// A run covers the bytes from start up to but not including end. Offsets count bytes, not
// characters, which matters for text outside ASCII.
LabelRun run(std::size_t start, std::size_t end) {
  LabelRun r;
  r.start = start;
  r.end = end;
  return r;
}

LabelRun link_run(std::size_t start, std::size_t end, std::string target) {
  LabelRun r = run(start, end);
  r.link = std::move(target);
  return r;
}

TEST(LabelRuns, TheFirstBadRunIsNamedWithItsProblem) {
  const std::string ten = "0123456789";
  // The literal is split because "a" is a hex digit and would otherwise be read as part of the
  // \xA9 escape. The text has three bytes: a two-byte character at 0..2 and "a" at 2..3.
  const std::string two_byte_and_a =
      "\xC3\xA9"
      "a";
  struct Case {
    std::string text;
    std::vector<LabelRun> runs;
    std::optional<std::string> problem;
  };
  // Runs may touch, as 0..5 and 5..9 do, and may be empty, even at the very end of the text
  // (3..3). Both ends must lie on character boundaries, so 1..3 and 0..1 fail in the two-byte
  // character while 0..2 passes. Only the first problem is reported, with the index of its run.
  const std::vector<Case> cases{
      {"123456789", {run(0, 5), run(5, 9)}, std::nullopt},
      {"123456789",
       {run(0, 5), run(4, 9)},
       "run 1 starts at 4 but the previous run ends at 5 — runs must be ascending and "
       "non-overlapping"},
      {ten, {run(2, 12)}, "run 0 ends at 12 but the text is 10 bytes"},
      {ten, {run(6, 3)}, "run 0 has an inverted range 6..3"},
      {two_byte_and_a, {run(1, 3)}, "run 0 range 1..3 splits a multi-byte character"},
      {two_byte_and_a, {run(0, 1)}, "run 0 range 0..1 splits a multi-byte character"},
      {two_byte_and_a, {run(0, 2)}, std::nullopt},
      {two_byte_and_a, {run(2, 3)}, std::nullopt},
      {two_byte_and_a, {run(0, 2), run(2, 2), run(3, 3)}, std::nullopt},
      {"", {}, std::nullopt},
      // The second run starts before the first one's (inverted) end, whatever its own range.
      {ten, {run(6, 3), run(4, 5)}, "run 0 has an inverted range 6..3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qor_pieces::validate_label_runs(c.text, c.runs), c.problem)
        << c.text << " with " << c.runs.size() << " runs";
  }
}

class Labels : public LeavesTest {};

TEST_F(Labels, BadRunsAreAllDroppedWithOneWarning) {
  // Anything logged during set-up is removed, so the count of one below belongs to this build
  // alone.
  log->clear();
  build(Label("abcdefghi").runs({run(0, 5), run(4, 9)}));
  ASSERT_EQ(seen().labels.size(), 1U);
  EXPECT_TRUE(seen().labels[0].runs.empty()) << "the valid first run goes too";
  EXPECT_EQ(seen().labels[0].text, "abcdefghi");
  EXPECT_EQ(log->count(qor::Level::Warn, "qor_pieces::leaves"), 1U);
  EXPECT_TRUE(log->contains(
      "WARN  qor_pieces::leaves: label runs ignored — run 1 starts at 4 but the previous run ends "
      "at 5 — runs must be ascending and non-overlapping; the text renders unstyled"));
}

TEST_F(Labels, PropsCarryTheBuilderFieldsAndTheFixedColour) {
  // Italic and bold are set on top of the Heading preset and must not change its kind. The colour
  // is fixed, so it travels in the props.
  build(Label("Title")
            .runs({run(0, 2)})
            .color(qor_core::Color{0.1, 0.2, 0.3, 1.0})
            .font(qor_core::Font::preset(qor_core::TextStyleKind::Heading))
            .italic()
            .weight(qor_core::FontWeight::Bold)
            .wrap(false)
            .dimmed()
            .alignment(qor_pieces::TextAlignment::Trailing));
  ASSERT_EQ(seen().labels.size(), 1U);
  const qor_core::LabelProps& props = seen().labels[0];
  EXPECT_EQ(props.runs, (std::vector<LabelRun>{run(0, 2)}));
  EXPECT_EQ(props.color, qor_core::ColorChange(qor_core::Rgba{0.1, 0.2, 0.3, 1.0}));
  ASSERT_TRUE(props.text_style);
  EXPECT_EQ(props.text_style->kind, qor_core::TextStyleKind::Heading);
  EXPECT_TRUE(props.text_style->italic);
  EXPECT_EQ(props.text_style->weight, qor_core::FontWeight::Bold);
  EXPECT_FALSE(props.wrap);
  EXPECT_TRUE(props.dim);
  EXPECT_EQ(props.alignment, qor_core::TextAlignment::Trailing);
  // A label with no options shows the defaults: no colour of its own, wrapping on, and the default
  // font preset.
  build(Label("plain"));
  EXPECT_EQ(seen().labels[1].color, qor_core::ColorChange(qor_core::NoColor{}));
  EXPECT_TRUE(seen().labels[1].wrap);
  EXPECT_EQ(seen().labels[1].text_style->kind, qor_core::Font::kDefaultPreset);
}

TEST(LabelStyle, AScaleTurnsAPresetIntoItsSizeInPoints) {
  const qor_core::LabelTextStyle plain = qor_pieces::label_text_style(
      qor_core::Font::preset(qor_core::TextStyleKind::BodyStrong), 1.0, false, false, false,
      qor_core::FontWeight::Unset);
  EXPECT_EQ(plain.kind, qor_core::TextStyleKind::BodyStrong);
  // A preset's kind stands for a fixed size, so a scale other than 1 has to become a size in
  // points: 13 * 1.5 = 19.5. The new kind no longer implies semibold, so the weight has to be
  // written out although none was asked for.
  const qor_core::LabelTextStyle scaled = qor_pieces::label_text_style(
      qor_core::Font::preset(qor_core::TextStyleKind::BodyStrong), 1.5, false, false, false,
      qor_core::FontWeight::Unset);
  EXPECT_EQ(scaled.kind, qor_core::TextStyleKind::CustomSize);
  EXPECT_DOUBLE_EQ(scaled.custom_size, 19.5);
  EXPECT_EQ(scaled.weight, qor_core::FontWeight::Semibold)
      << "the semibold preset keeps its weight";
  // A font with a family keeps its kind and name, and only its size is scaled: 20 * 0.5 = 10.
  const qor_core::LabelTextStyle family = qor_pieces::label_text_style(
      qor_core::Font::with_family("Serif", 20), 0.5, false, false, false,
      qor_core::FontWeight::Unset);
  EXPECT_EQ(family.kind, qor_core::TextStyleKind::CustomFamily);
  EXPECT_EQ(family.custom_family, "Serif");
  EXPECT_DOUBLE_EQ(family.custom_size, 10);
}

TEST_F(Labels, LinkTargetsOpenARouteOrTheSystemAddress) {
  struct Case {
    std::string target;
    std::vector<std::string> routes;
    Calls uris;
  };
  // A target that starts with "#" opens the rest as a route, so "#" alone opens the route "".
  // Everything else goes to the system as it stands, including the empty target and "items#part",
  // where the "#" is not in front.
  const std::vector<Case> cases{
      {"#items", {"items"}, {}},
      {"#", {""}, {}},
      {"", {}, {uri_line("")}},
      {"https://example.org", {}, {uri_line("https://example.org")}},
      {"items#part", {}, {uri_line("items#part")}},
  };
  for (const Case& c : cases) {
    // Bytes 4 to 8 are the word "here". A run with a link is what makes a label without Markdown
    // listen for link events.
    const NodeId label = build(Label("see here").runs({link_run(4, 8, c.target)}));
    // The opened routes add up over the cases, so only those after this count belong to the
    // current one. The addresses are cleared before each dispatch and can be compared whole.
    const std::size_t routes_before = opened_routes().size();
    clear_calls();
    dispatch(label, TreeEvent::LinkActivated{c.target});
    EXPECT_EQ(
        std::vector<std::string>(opened_routes().begin() + routes_before, opened_routes().end()),
        c.routes)
        << c.target;
    EXPECT_EQ(opened_uris(), c.uris) << c.target;
  }
}

TEST_F(Labels, AnOnLinkHandlerGetsTheTargetAndNothingIsOpened) {
  std::vector<std::string> heard;
  // A handler given through on_link takes the place of the default opening, so even "#items",
  // which is otherwise a route, only reaches heard.
  const NodeId label = build(Label("a [b](#items)")
                                 .markdown()
                                 .on_link(qor::share_fn<void(const std::string&)>(
                                     [&](const std::string& target) { heard.push_back(target); })));
  dispatch(label, TreeEvent::LinkActivated{"#items"});
  dispatch(label, TreeEvent::Tapped{1, 1});  // another kind: ignored
  EXPECT_EQ(heard, (std::vector<std::string>{"#items"}));
  EXPECT_TRUE(opened_routes().empty());
  EXPECT_TRUE(opened_uris().empty());
}

TEST_F(Labels, MarkdownIgnoresTheRunsAndAlwaysListensForLinks) {
  // The given run ends at byte 40, far past the text, and would be refused if it were checked.
  // Markdown brings its own run instead: "no" at 0..2 of "no links". The label listens for links
  // although this text has none.
  const NodeId label = build(Label("**no** links").markdown().runs({run(0, 40)}));
  ASSERT_EQ(seen().labels.size(), 1U);
  EXPECT_EQ(seen().labels[0].text, "no links");
  ASSERT_EQ(seen().labels[0].runs.size(), 1U) << "the parsed strong run, not the bad given one";
  EXPECT_EQ(seen().labels[0].runs[0].end, 2U);
  dispatch(label, TreeEvent::LinkActivated{"#items"});
  EXPECT_EQ(opened_routes(), (std::vector<std::string>{"items"}));
}

TEST_F(Labels, APlainLabelWithoutLinksHasNoLinkHandler) {
  // The run has a style range but no link, so the label gets no link handler and the event opens
  // nothing.
  const NodeId label = build(Label("plain").runs({run(0, 2)}));
  dispatch(label, TreeEvent::LinkActivated{"#items"});
  EXPECT_TRUE(opened_routes().empty());
}

TEST_F(Labels, AReactivePlainTextSendsOnlyTheTextAndKeepsItsRuns) {
  auto text = qor_reactive::Signal<std::string>::create("abc");
  build(Label(Source<std::string>::reactive([text] { return text.get(); })).runs({run(0, 3)}));
  // A reactive text puts its first value in the props, so the build sends no update. A reactive
  // colour differs: its first value is also sent as an update.
  EXPECT_TRUE(seen().label_updates.empty()) << "the build showed the current text";
  text.set("a");  // shorter than the run: the runs are not checked again
  settle();
  // The record is a Text without runs, so the run 0..3 given at the build is neither sent again
  // nor checked against the one-byte text.
  EXPECT_EQ(seen().label_updates, (std::vector<LabelUpdate>{{LabelUpdate::Text{"a"}}}));
  EXPECT_EQ(log->count(qor::Level::Warn, "qor_pieces::leaves"), 0U);
}

// The binding sends its texts in one record it fills again: each text arrives whole, whatever
// the length of the one before, and an unchanged text is not sent.
TEST_F(Labels, EachReactiveTextArrivesWholeAfterLongerAndShorterOnes) {
  auto text = qor_reactive::Signal<std::string>::create("abc");
  build(Label(Source<std::string>::reactive([text] { return text.get(); })));
  // The lengths go long, short, empty and up again, so leftovers of an earlier text would show.
  // Six values are set but five are sent: "b" directly after "b" is no change, while "b" after the
  // empty text is one.
  const std::vector<std::string> texts{
      "a much longer text than the first one", "b", "", "b", "b", "cd"};
  for (const std::string& next : texts) {
    text.set(next);
    settle();
  }
  std::vector<LabelUpdate> expected;
  for (const char* sent : {"a much longer text than the first one", "b", "", "b", "cd"}) {
    expected.push_back({LabelUpdate::Text{sent}});
  }
  EXPECT_EQ(seen().label_updates, expected);
}

TEST_F(Labels, AReactiveColourIsSentOnceAndThenOnlyWhenItChanges) {
  auto dark = qor_reactive::Signal<bool>::create(false);
  auto tick = qor_reactive::Signal<int>::create(0);
  // Reading tick makes the source run again when tick changes, although the colour it returns
  // stays the same. That separates a source that ran again from a colour that really changed.
  build(Label("x").color(Source<qor_core::Color>::reactive([dark, tick] {
    (void)tick.get();
    return dark.get() ? qor_core::Color{1, 1, 1, 1} : qor_core::Color{0, 0, 0, 1};
  })));
  EXPECT_EQ(seen().labels[0].color, qor_core::ColorChange(qor_core::Rgba{0, 0, 0, 1}));
  // The first colour arrives twice, once in the props and once as an update, so later changes are
  // counted from one record, not zero.
  EXPECT_EQ(seen().label_updates,
            (std::vector<LabelUpdate>{{LabelUpdate::Color{qor_core::Rgba{0, 0, 0, 1}}}}));
  tick.set(1);
  settle();
  EXPECT_EQ(seen().label_updates.size(), 1U) << "the same colour again";
  dark.set(true);
  settle();
  ASSERT_EQ(seen().label_updates.size(), 2U);
  EXPECT_EQ(seen().label_updates[1], (LabelUpdate{LabelUpdate::Color{qor_core::Rgba{1, 1, 1, 1}}}));
}

class Links : public LeavesTest {};

TEST_F(Links, WithTextLinksTheWholeTextIsOneRunThatAlsoOpensOnATap) {
  // The capability is set before the build, because the build decides whether the link becomes a
  // run in the text or a tappable label.
  script().capabilities[qor_core::Cap::TextLinks] = qor_core::SupportLevel::Supported;
  auto text = qor_reactive::Signal<std::string>::create("Docs");
  const NodeId link = build(
      Link(Label(Source<std::string>::reactive([text] { return text.get(); })).italic(), "#items"));
  ASSERT_EQ(seen().labels.size(), 1U);
  ASSERT_EQ(seen().labels[0].runs.size(), 1U);
  // "Docs" has four bytes, so the run 0..4 covers all of it. The label's italic has to be carried
  // into the run's style as well as the target.
  const LabelRun& shown = seen().labels[0].runs[0];
  EXPECT_EQ(shown.start, 0U);
  EXPECT_EQ(shown.end, 4U);
  EXPECT_EQ(shown.link, "#items");
  EXPECT_TRUE(shown.style.italic);

  // A tap anywhere on the label and an activated link both open the target, so the two events give
  // two routes.
  dispatch(link, TreeEvent::Tapped{2, 3});
  dispatch(link, TreeEvent::LinkActivated{"#items"});
  EXPECT_EQ(opened_routes(), (std::vector<std::string>{"items", "items"}));

  // "Documents" has nine bytes, so the run must grow from 0..4 to 0..9. Text and run travel in one
  // record, so the new text is never shown with the old range.
  text.set("Documents");
  settle();
  ASSERT_EQ(seen().label_updates.size(), 1U) << "one record with the text and its run";
  const auto* change = std::get_if<LabelUpdate::TextAndRuns>(&seen().label_updates[0].change);
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->text, "Documents");
  ASSERT_EQ(change->runs.size(), 1U);
  EXPECT_EQ(change->runs[0].end, 9U);
  EXPECT_EQ(change->runs[0].link, "#items");
}

TEST_F(Links, WithoutTextLinksTheLabelIsTappableInTheLinkColour) {
  // No run is made here, so the link colour is the visible sign of a link and the tap is what
  // opens it.
  const NodeId link = build(Link(Label("Site"), "https://example.org"));
  ASSERT_EQ(seen().labels.size(), 1U);
  EXPECT_TRUE(seen().labels[0].runs.empty());
  EXPECT_EQ(seen().labels[0].color, qor_core::ColorChange(qor_core::kLinkColor));
  dispatch(link, TreeEvent::Tapped{1, 1});
  EXPECT_EQ(opened_uris(), (Calls{uri_line("https://example.org")}));
}

TEST_F(Links, AfterTheOwnerIsDisposedTapsAndLinksDoNothing) {
  script().capabilities[qor_core::Cap::TextLinks] = qor_core::SupportLevel::Supported;
  // With text links supported this link reacts to taps and to link events, so both ways are tried
  // after the owner is gone. The Markdown label adds the route case.
  const NodeId link = build(Link(Label("Docs"), "https://example.org"));
  const NodeId label = build(Label("[a](#items)").markdown());
  // The handlers end with the owner they were built under. The nodes can still be sent events, and
  // those must open neither an address nor a route.
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  clear_calls();
  dispatch(link, TreeEvent::Tapped{1, 1});
  dispatch(link, TreeEvent::LinkActivated{"https://example.org"});
  dispatch(label, TreeEvent::LinkActivated{"#items"});
  EXPECT_TRUE(opened_uris().empty());
  EXPECT_TRUE(opened_routes().empty());
}

}  // namespace
}  // namespace qor_pieces_test::label_test
