/*
 * Tests buttons, progress pieces, dividers, spacers and the copying of text, mostly by what
 * reaches a recording backend. A piece is built inside the fixture's owner, its creation props and
 * later updates are kept by type in seen(), and dispatch() plays the user's part. Signals drive
 * the reactive parts: a test sets one, calls settle() and then reads which updates were sent, so a
 * count that stays the same shows that an equal value was dropped. The clipboard tests go further
 * out and let a script in place of the real tool write down the text it is given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/leaves/button.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/leaves/node_handlers.hpp"
#include "qor_pieces/leaves/progress.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_pieces_test::leaf_controls_test {
namespace {

using qor_core::ButtonUpdate;
using qor_core::ProgressUpdate;
using qor_core::TreeEvent;
using qor_pieces::Button;
using qor_pieces::CrossAlignment;
using qor_pieces::Divider;
using qor_pieces::HStackFlow;
using qor_pieces::Progress;
using qor_pieces::Source;
using qor_pieces::Spacer;

class Buttons : public LeavesTest {
 protected:
  // The button updates of one variant.
  template <class V>
  std::vector<V> sent() {
    // Keeps the order of sending among updates of the variant V and drops the others, so a test
    // can compare one kind without minding how kinds are interleaved.
    std::vector<V> out;
    for (const ButtonUpdate& u : seen().button_updates) {
      if (const V* v = std::get_if<V>(&u.change)) out.push_back(*v);
    }
    return out;
  }
};

TEST_F(Buttons, PressesAreIgnoredWhileDisabledAndRunOnceEnabled) {
  auto enabled = qor_reactive::Signal<bool>::create(false);
  int presses = 0;
  const NodeId button =
      build(Button("Go")
                .enabled(Source<bool>::reactive([enabled] { return enabled.get(); }))
                .on_press(qor::share_fn<void()>([&] { ++presses; })));
  // The handler is attached even while the button is disabled, so the event arrives and it is the
  // current value of enabled that stops it.
  dispatch(button, TreeEvent::Clicked{});
  EXPECT_EQ(presses, 0);
  enabled.set(true);
  settle();
  dispatch(button, TreeEvent::Clicked{});
  dispatch(button, TreeEvent::Tapped{1, 1});  // not a press
  EXPECT_EQ(presses, 1);

  // The same rule for a fixed false: the count stays at the 1 reached above.
  const NodeId fixed =
      build(Button("No").enabled(false).on_press(qor::share_fn<void()>([&] { ++presses; })));
  dispatch(fixed, TreeEvent::Clicked{});
  EXPECT_EQ(presses, 1);
}

TEST_F(Buttons, APressAfterTheOwnerIsDisposedDoesNothing) {
  int presses = 0;
  const NodeId button = build(Button("Go").on_press(qor::share_fn<void()>([&] { ++presses; })));
  dispatch(button, TreeEvent::Clicked{});
  // The press handler belongs to the owner, not to the node. The node id is still used for the
  // second click, which now finds nothing to run.
  qor_reactive::dispose_owner(owner);
  // TearDown disposes whatever owner holds, so it needs a live key in place of the one disposed
  // here.
  owner = qor_reactive::create_child_owner();
  dispatch(button, TreeEvent::Clicked{});
  EXPECT_EQ(presses, 1);
}

TEST_F(Buttons, ATintOverridesTheStyleAndFollowsItsColour) {
  const qor_core::Color red{1, 0, 0, 1};
  build(Button("Fixed").style({5, {}}).tint(red));
  ASSERT_EQ(seen().buttons.size(), 1U);
  // The tint wins over the style given before it in the chain.
  EXPECT_EQ(seen().buttons[0].style, qor_pieces::tinted_style(red));
  EXPECT_TRUE(seen().button_updates.empty()) << "a fixed tint binds nothing";

  auto blue = qor_reactive::Signal<double>::create(0.5);
  build(Button("Reactive").style({2, {}}).tint(Source<qor_core::Color>::reactive([blue] {
    return qor_core::Color{0, 0, blue.get(), 1};
  })));
  // The creation props already have tag 3 in place of the 2 given to style(); the colour follows
  // in Style updates.
  EXPECT_EQ(seen().buttons[1].style.tag, 3);
  // Equal to the current value, so it adds no update. The two expected below are 0.5 from the
  // build and 0.75 from the next change.
  blue.set(0.5);
  settle();
  blue.set(0.75);
  settle();
  EXPECT_EQ(sent<ButtonUpdate::Style>(),
            (std::vector<ButtonUpdate::Style>{{qor_pieces::tinted_style({0, 0, 0.5, 1})},
                                              {qor_pieces::tinted_style({0, 0, 0.75, 1})}}));
}

TEST_F(Buttons, EachReactivePartIsSentOnceRightAfterTheBuild) {
  auto flag = qor_reactive::Signal<bool>::create(true);
  build(Button("B")
            .active(Source<bool>::reactive([flag] { return flag.get(); }))
            .enabled(Source<bool>::reactive([flag] { return flag.get(); }))
            .tint(Source<qor_core::Color>::reactive([] { return qor_core::Color{}; })));
  EXPECT_EQ(sent<ButtonUpdate::On>(), (std::vector<ButtonUpdate::On>{{true}}));
  EXPECT_EQ(sent<ButtonUpdate::Enabled>(), (std::vector<ButtonUpdate::Enabled>{{true}}));
  // The colour source reads no signal, yet its style is still sent once. With On and Enabled that
  // makes the 3 updates counted below.
  EXPECT_EQ(sent<ButtonUpdate::Style>().size(), 1U);
  flag.set(true);
  settle();
  EXPECT_EQ(seen().button_updates.size(), 3U) << "the same values send nothing more";
  flag.set(false);
  settle();
  EXPECT_EQ(sent<ButtonUpdate::On>().back(), ButtonUpdate::On{false});
  EXPECT_EQ(sent<ButtonUpdate::Enabled>().back(), ButtonUpdate::Enabled{false});
}

TEST_F(Buttons, ALabelWithAnIconIsSentWithTheIcon) {
  auto title = qor_reactive::Signal<std::string>::create("Add");
  build(Button(Source<std::string>::reactive([title] { return title.get(); }))
            .icon(qor_pieces::ToolbarIcon{std::string("list-add")})
            .icon_only());
  ASSERT_EQ(seen().buttons.size(), 1U);
  EXPECT_EQ(seen().buttons[0].icon, qor_pieces::ToolbarIcon{std::string("list-add")});
  EXPECT_TRUE(seen().buttons[0].icon_only);
  // Unlike the active, enabled and tint sources, a reactive label sends nothing at the build,
  // since the creation props already hold its text.
  EXPECT_TRUE(seen().button_updates.empty()) << "the build showed this content";
  title.set("Add item");
  settle();
  EXPECT_TRUE(sent<ButtonUpdate::Title>().empty());
  // With an icon the whole content goes out again: the new text, the same icon and the icon_only
  // flag. A Title update alone would carry only the text.
  EXPECT_EQ(sent<ButtonUpdate::Content>(),
            (std::vector<ButtonUpdate::Content>{
                {"Add item", qor_core::ButtonIcon{std::string("list-add")}, true}}));
}

TEST_F(Buttons, APlainReactiveLabelSendsTheTitle) {
  auto title = qor_reactive::Signal<std::string>::create("One");
  const NodeId button =
      build(Button(Source<std::string>::reactive([title] { return title.get(); })));
  title.set("Two");
  settle();
  EXPECT_EQ(sent<ButtonUpdate::Title>(), (std::vector<ButtonUpdate::Title>{{"Two"}}));
  // The tree's own record of the button must follow as well as the backend, so its snapshot is
  // read too.
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& t) {
              return qor_core::TreeStructure(t).node_snapshot(button);
            })->text,
            "Two");
}

class Progresses : public LeavesTest {};

TEST_F(Progresses, ValuesOutsideTheRangeAreClamped) {
  const double nan = std::nan("");
  // One bar is built for each value, so the index into the recorded props follows this list: 1.7
  // becomes 1, -0.2 becomes 0, 0.25 stays and the NaN becomes 0.
  for (double value : {1.7, -0.2, 0.25, nan}) build(Progress().value(value));
  ASSERT_EQ(seen().progress.size(), 4U);
  EXPECT_EQ(seen().progress[0].fraction, 1.0);
  EXPECT_EQ(seen().progress[1].fraction, 0.0);
  EXPECT_EQ(seen().progress[2].fraction, 0.25);
  EXPECT_EQ(seen().progress[3].fraction, 0.0) << "a NaN never reaches the backend";
}

TEST_F(Progresses, AReactiveValueIsSentOnlyWhenItsClampedValueChanges) {
  auto value = qor_reactive::Signal<double>::create(0.5);
  auto spinning = qor_reactive::Signal<bool>::create(false);
  build(Progress()
            .value(Source<double>::reactive([value] { return value.get(); }))
            .spinning(Source<bool>::reactive([spinning] { return spinning.get(); })));
  EXPECT_TRUE(seen().progress_updates.empty()) << "the build-time value is not sent again";
  // Starting from 0.5: 1.5 clamps to 1 and is sent, 2 and 7 clamp to the same 1 and are dropped,
  // the NaN goes out as 0, and -1 clamps to 0 and is sent too. That last update shows that the
  // comparison is made with the NaN itself, not with the 0 sent for it.
  for (double v : {1.5, 2.0, 7.0, std::nan(""), -1.0}) {
    value.set(v);
    settle();
  }
  spinning.set(true);  // a bar does not turn
  settle();
  EXPECT_EQ(seen().progress_updates, (std::vector<ProgressUpdate>{{ProgressUpdate::Fraction{1.0}},
                                                                  {ProgressUpdate::Fraction{0.0}},
                                                                  {ProgressUpdate::Fraction{0.0}}}))
      << "1.5 is sent as 1 and 2 and 7 send nothing; a NaN shows as 0 and -1 differs from it";
}

TEST_F(Progresses, ANaNValueIsSentOnEveryRunAndEqualValuesOnce) {
  auto value = qor_reactive::Signal<double>::create(std::nan(""));
  auto tick = qor_reactive::Signal<int>::create(0);
  // Reading tick lets the test run this source again while value stays the same.
  build(Progress().value(Source<double>::reactive([value, tick] {
    (void)tick.get();
    return value.get();
  })));
  EXPECT_EQ(seen().progress_updates.size(), 1U) << "a NaN never equals the value the build showed";
  tick.set(1);
  settle();
  tick.set(2);
  settle();
  // One update from the build and one for each of the two ticks: the NaN differs even from itself,
  // so no run is taken as unchanged.
  EXPECT_EQ(seen().progress_updates.size(), 3U);
  value.set(0.5);
  settle();
  // The tick forces another run, but 0.5 equals the 0.5 sent before, so the total stays at 4.
  value.set(0.5);
  tick.set(3);
  settle();
  EXPECT_EQ(seen().progress_updates.size(), 4U);
  for (const ProgressUpdate& update : seen().progress_updates) {
    const auto* fraction = std::get_if<ProgressUpdate::Fraction>(&update.change);
    // Stops the test before the pointer is read if an update is of another kind.
    ASSERT_NE(fraction, nullptr);
    EXPECT_FALSE(std::isnan(fraction->fraction)) << "the bar is never sent a NaN";
  }
}

TEST_F(Progresses, AnIndicatorIsASquareByItsSizeAndFollowsItsSpinning) {
  auto spinning = qor_reactive::Signal<bool>::create(true);
  NodeId large, small;
  build(qor_pieces::vstack(
      0.0, CrossAlignment::Start,
      qor_pieces::decorate(Progress().large()).push_inner([&](NodeId n) { large = n; }),
      qor_pieces::decorate(Progress().spinning(Source<bool>::reactive([spinning] {
        return spinning.get();
      }))).push_inner([&](NodeId n) { small = n; })));
  // Without a value the fraction is empty, which makes the piece an indicator and not a bar at 0.
  EXPECT_FALSE(seen().progress[0].fraction) << "indeterminate";
  EXPECT_FALSE(seen().progress[0].spinning);
  EXPECT_TRUE(seen().progress[1].spinning);
  const qor_core::Rect large_frame = frame(large);
  const qor_core::Rect small_frame = frame(small);
  EXPECT_EQ(large_frame.width, 48);
  EXPECT_EQ(large_frame.height, 48);
  EXPECT_EQ(small_frame.width, 24);
  EXPECT_EQ(small_frame.height, 24);
  // The spinning state at the build went out with the creation props, so only the change below is
  // sent as an update.
  EXPECT_TRUE(seen().progress_updates.empty());
  spinning.set(false);
  settle();
  EXPECT_EQ(seen().progress_updates,
            (std::vector<ProgressUpdate>{{ProgressUpdate::Spinning{false}}}));
}

class Separators : public LeavesTest {};

TEST_F(Separators, AVerticalDividerIsMeasuredAsAHorizontalOneTurned) {
  // The native separator measures as a horizontal line: the proposed width by 1.
  script().widget_size = {30, 1};
  NodeId horizontal, vertical;
  build(qor_pieces::hstack(
      HStackFlow::line(), 0.0, CrossAlignment::Start,
      qor_pieces::decorate(Divider()).push_inner([&](NodeId n) { horizontal = n; }),
      qor_pieces::decorate(Divider(true)).push_inner([&](NodeId n) { vertical = n; })));
  const qor_core::Rect h = frame(horizontal);
  const qor_core::Rect v = frame(vertical);
  EXPECT_EQ(h.width, 30);
  EXPECT_EQ(h.height, 1);
  // The 30 by 1 measure comes back with its sides swapped, 1 wide and 30 high.
  EXPECT_EQ(v.width, 1);
  EXPECT_EQ(v.height, 30);
}

TEST_F(Separators, TwoSpacersCentreALabel) {
  NodeId label;
  build(qor_pieces::hstack(
      HStackFlow::line(), 0.0, CrossAlignment::Center, Spacer{},
      qor_pieces::decorate(TestLabel("mid")).push_inner([&](NodeId n) { label = n; }), Spacer{}));
  // The spacers share the rest of the row equally: 350 + 100 + 350 = 800.
  EXPECT_EQ(frame(label).x, 350);
  EXPECT_EQ(frame(label).width, 100);
}

// Fake clipboard programs alone on PATH; each keeps what it was given.
class Clipboard : public LeavesTest {
 protected:
  void SetUp() override {
    LeavesTest::SetUp();
    // PATH holds nothing but the temporary directory, so the script written below is the only
    // program that can be found by name, and no Wayland display is announced.
    env_.set("PATH", dir_.path().string()).unset("WAYLAND_DISPLAY");
    const std::filesystem::path script = dir_.path() / "xclip";
    // The script calls cat by its full path because PATH no longer leads to it. It appends, so a
    // second copy shows up after the first and does not replace it, and it exits with 1 to act as
    // a tool that reports failure. The temporary stream closes the file at the end of this
    // statement, before anything runs it.
    std::ofstream(script) << "#!/bin/sh\n/bin/cat >> '" << copied_path().string() << "'\nexit 1\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  }
  std::filesystem::path copied_path() const { return dir_.path() / "copied"; }
  // Gives an empty string when nothing was copied, since the file then does not exist and the
  // stream yields no characters.
  std::string copied() const {
    std::ifstream in(copied_path());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  qor_testing::TempDir dir_;
  // Declared after dir_ and so destroyed before it: the environment is let go while the directory
  // still exists.
  qor_testing::ScopedEnv env_;
};

TEST_F(Clipboard, ATapCopiesTheFixedOrTheCurrentTextWhateverTheToolAnswers) {
  auto name = qor_reactive::Signal<std::string>::create("first");
  const NodeId fixed = build(TestLabel("row"));
  const NodeId reactive = build(TestLabel("row"));
  // build() has left the owner's scope by now, so the handlers are added inside it again to be
  // tied to the test's owner.
  qor_reactive::with_owner(owner, [&] {
    qor_pieces::add_copy_handler(fixed, Source<std::string>("fixed text"));
    qor_pieces::add_copy_handler(reactive,
                                 Source<std::string>::reactive([name] { return name.get(); }));
  });
  dispatch(fixed, TreeEvent::Tapped{0, 0});
  // No settle() is needed: the text is read at the tap, so the tap already sees "second".
  name.set("second");
  dispatch(reactive, TreeEvent::Tapped{0, 0});
  dispatch(reactive, TreeEvent::Clicked{});  // not a tap
  // The two copies stand one after the other because the script appends. The exit code of 1 did
  // not stop the second, and the click added nothing.
  EXPECT_EQ(copied(), "fixed textsecond");
}

// A copy made while an effect runs reads the text without making it a dependency: a later change
// of the text copies nothing by itself.
TEST_F(Clipboard, ACopyInsideAnEffectDoesNotFollowTheText) {
  auto name = qor_reactive::Signal<std::string>::create("first");
  qor_reactive::with_owner(owner, [&] {
    // The effect runs once when created and copies "first". Had it come to depend on name, the
    // change below would run it again and the file would hold "firstsecond".
    qor_reactive::Effect::create([name] {
      qor_pieces::copy_row_text(Source<std::string>::reactive([name] { return name.get(); }));
    });
  });
  name.set("second");
  settle();
  EXPECT_EQ(copied(), "first");
}

}  // namespace
}  // namespace qor_pieces_test::leaf_controls_test
