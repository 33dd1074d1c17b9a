/*
 * Tests the flush that delivers queued tree events, runs pending effects and repeats in rounds
 * until no work is left. Cases usually dispatch inside tree(...), which keeps the events queued
 * until the borrow ends and the flush starts; a dispatch outside a borrow is delivered straight
 * away. Recorders write to heard(), and the difference in tree_flush_round shows how many rounds
 * were needed. The last two cases check that a throwing handler is contained and that later
 * dispatches still work.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "event_test_support.hpp"
#include "qor/panic.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/signal.hpp"
#include "tree/image_requests.hpp"

namespace tree_flush_test {
namespace {

using qor_core::NodeId;
using qor_core::Tree;
using qor_core::TreeEvent;
using Lines = std::vector<std::string>;

// The tests append the expected cause to this prefix and compare the whole log line.
constexpr std::string_view kContained =
    "WARN  qor_core::tree: a native event handler panicked and was contained — the app "
    "continues, but reactive/UI state may be inconsistent until the next interaction. Cause: ";

int recovery_runs = 0;
// The hook is passed as a plain function address and cannot capture, so the count lives at
// namespace scope.
void count_recovery() { ++recovery_runs; }

class TreeFlush : public qor_core_test::EventFixture {
 protected:
  void SetUp() override { EventFixture::SetUp(); }
};

TEST_F(TreeFlush, AnEmptyFlushRunsOneRound) {
  auto signal = qor_reactive::Signal<int>::create(0);
  int effect_runs = 0;
  qor_reactive::Effect::create([&] {
    signal.get();
    ++effect_runs;
  });
  signal.set(1);  // pending until a drain
  std::uint64_t before = qor_core::tree_flush_round();
  qor_core::flush_tree_work();
  // No event is queued, yet the flush still counts one round, and the pending effect runs within
  // it.
  EXPECT_EQ(qor_core::tree_flush_round(), before + 1);
  // One run when the effect was created and one for the value set before the flush.
  EXPECT_EQ(effect_runs, 2);
}

TEST_F(TreeFlush, TheRoundCounterCountsRoundsNotItems) {
  Chain c = chain(0);
  record(c.leaf, "leaf");
  std::uint64_t before = qor_core::tree_flush_round();
  // Holding the borrow across the loop lets the three clicks pile up, so a single round delivers
  // them all.
  tree([&](Tree&) {
    for (int i = 0; i < 3; ++i) dispatch(c.leaf, TreeEvent::Clicked{});
  });
  EXPECT_EQ(heard(), (Lines{"leaf", "leaf", "leaf"}));
  EXPECT_EQ(qor_core::tree_flush_round(), before + 1);
}

TEST_F(TreeFlush, AnEventDispatchedByAHandlerIsDeliveredInTheSameFlushAfterEarlierOnes) {
  Chain c = chain(0);
  NodeId other = root();
  add(c.leaf, [&](const TreeEvent& event) {
    // Reacting to the click alone matters: the Toggled event reaches this handler too and would
    // otherwise queue a second Submitted.
    if (event.get_if<TreeEvent::Clicked>() != nullptr) dispatch(other, TreeEvent::Submitted{});
  });
  record(c.leaf, "leaf");
  record(other, "other");
  std::uint64_t before = qor_core::tree_flush_round();
  tree([&](Tree&) {
    dispatch(c.leaf, TreeEvent::Clicked{});
    dispatch(c.leaf, TreeEvent::Toggled{});
  });
  // The click queues Submitted behind the waiting Toggled, so the leaf hears both of its events
  // before the other node hears one, all in one round.
  EXPECT_EQ(heard(), (Lines{"leaf", "leaf", "other"}));
  EXPECT_EQ(qor_core::tree_flush_round(), before + 1);
}

TEST_F(TreeFlush, AnEffectThatDispatchesStartsAnotherRound) {
  Chain c = chain(0);
  record(c.leaf, "leaf");
  auto signal = qor_reactive::Signal<int>::create(0);
  qor_reactive::Effect::create([&] {
    // The first run reads 0 and just subscribes; the dispatch happens when the flush reruns the
    // effect with 1.
    if (signal.get() == 1) dispatch(c.leaf, TreeEvent::Clicked{});
  });
  signal.set(1);
  std::uint64_t before = qor_core::tree_flush_round();
  qor_core::flush_tree_work();
  EXPECT_EQ(heard(), (Lines{"leaf"}));
  // Round one runs the effect, which queues the click, and round two delivers it.
  EXPECT_EQ(qor_core::tree_flush_round(), before + 2);
}

TEST_F(TreeFlush, AFocusGainQueuedAfterALossIsHandledFirst) {
  Chain a = chain(1);
  NodeId b = native("qor.text_field");
  append(root(), b);
  record(a.leaf, "a");
  record(b, "b");
  add(b, [&](const TreeEvent&) {
    EXPECT_EQ(qor_core::focused_node(), b) << "recorded before delivery";
  });
  tree([&](Tree& t) {
    // Gives the focus to the first leaf so that its loss has something to clear.
    qor_core::TreeAccessibility(t).set_focused(a.leaf, true);
    dispatch(a.leaf, TreeEvent::FocusChanged{false});
    dispatch(b, TreeEvent::FocusChanged{true});
  });
  EXPECT_EQ(heard(), (Lines{"b", "a"}));
  // The loss is handled last and must not wipe the focus that the gain has already recorded for
  // the other node.
  EXPECT_EQ(qor_core::focused_node(), b);
  auto focused = [&](NodeId node) {
    return tree([&](Tree& t) { return qor_core::TreeStructure(t).node_snapshot(node)->focused; });
  };
  EXPECT_TRUE(focused(b));
  EXPECT_FALSE(focused(a.leaf));
  // The wrapper above the old leaf must not keep a focus flag either.
  EXPECT_FALSE(focused(a.wrappers[0]));
}

TEST_F(TreeFlush, InternalWorkGoesToItsServicesInQueueOrder) {
  NodeId r = root();
  record(r, "root");
  int active_handlers = 0;
  qor_core::on_lifecycle(qor_core::LifecyclePhase::DidBecomeActive,
                         qor::share_fn<void()>([&] { ++active_handlers; }));
  Lines commands;
  const qor_core::CommandId menu =
      qor_core::register_menu_handler(qor::share_fn<void()>([&] { commands.push_back("menu"); }));
  const qor_core::CommandId toolbar = qor_core::register_toolbar_handler(
      qor::share_fn<void(const qor_core::ToolbarEvent&)>([&](const qor_core::ToolbarEvent& event) {
        commands.push_back(std::get<bool>(event) ? "toolbar on" : "toolbar off");
      }));
  auto images = std::make_shared<Lines>();
  // Returns a callback that takes any result type, so one helper serves the four kinds of waiter.
  // The lines are held by shared pointer and copied into each callback.
  auto note = [images](std::string line) {
    return [images, line](const auto&) { images->push_back(line); };
  };
  // Each waiter has its own number, 11 to 14, and the events below carry the same numbers to reach
  // it.
  qor_core::await_image_decode(11, 1, note("on_image_decoded 11"));
  qor_core::await_image_encode(12, note("on_image_encoded 12"));
  qor_core::await_canvas_render(13, 2, note("on_canvas_rendered 13"));
  qor_core::await_pdf_export(14, note("on_pdf_exported 14"));
  tree([&](Tree&) {
    dispatch(r, TreeEvent::PresentationAnswered{std::uint64_t{2}, 7});
    dispatch(r, TreeEvent::ImageDecoded{11, std::uint8_t{0}});
    dispatch(r, TreeEvent::ImageEncoded{std::string("bad"), 12});
    dispatch(r, TreeEvent::CanvasRendered{13, std::string("bad")});
    dispatch(r, TreeEvent::PdfExported{std::string("bad"), 14});
    dispatch(r, TreeEvent::MenuActivated{menu});
    dispatch(r, TreeEvent::ToolbarActivated{true, toolbar});
    dispatch(r, TreeEvent::Lifecycle{qor_core::LifecyclePhase::DidBecomeActive});
  });
  EXPECT_EQ(commands, (Lines{"menu", "toolbar on"}));
  EXPECT_EQ(*images, (Lines{"on_image_decoded 11", "on_image_encoded 12", "on_canvas_rendered 13",
                            "on_pdf_exported 14"}));
  EXPECT_EQ(active_handlers, 1);
  // The root has a recorder and is the target of every dispatch above, so an event treated as an
  // ordinary node event would show up here.
  EXPECT_TRUE(heard().empty()) << "internal work reaches no node handler";
}

TEST_F(TreeFlush, AFlushInsideAHandlerReturnsAtOnce) {
  Chain c = chain(0);
  std::uint64_t round_inside = 0;
  add(c.leaf, [&](const TreeEvent&) {
    dispatch(root(), TreeEvent::Clicked{});
    // The outer flush is still running, so this call must leave the event queued just above for
    // that flush to deliver.
    qor_core::flush_tree_work();
    round_inside = qor_core::tree_flush_round();
  });
  record(root(), "root");
  std::uint64_t before = qor_core::tree_flush_round();
  dispatch(c.leaf, TreeEvent::Clicked{});
  // Still the outer flush's round: the nested call opened none of its own.
  EXPECT_EQ(round_inside, before + 1);
  EXPECT_EQ(heard(), (Lines{"root"}));
}

// One panicking handler: one WARN line, the node events behind it dropped, the runtime reset
// (a turn-end callback it left is never run), the recovery hook called, and the next dispatch
// works. Internal work queued behind it is kept, in order, for the next round.
TEST_F(TreeFlush, APanickingHandlerIsContainedAndLosesNoInternalWork) {
  ASSERT_TRUE(qor::set_panic_recovery_hook(&count_recovery));
  Chain c = chain(0);
  bool turn_end_ran = false;
  add(c.leaf, [&](const TreeEvent& event) {
    if (event.get_if<TreeEvent::Clicked>() == nullptr) return;
    EXPECT_FALSE(qor_reactive::defer_to_turn_end([&] { turn_end_ran = true; }));
    qor::panic("boom");
  });
  NodeId r = root();
  record(r, "root");
  int resign_handlers = 0;
  qor_core::on_lifecycle(qor_core::LifecyclePhase::WillResignActive,
                         qor::share_fn<void()>([&] { ++resign_handlers; }));
  int menu_runs = 0;
  const qor_core::CommandId menu =
      qor_core::register_menu_handler(qor::share_fn<void()>([&] { ++menu_runs; }));
  std::uint64_t before = qor_core::tree_flush_round();
  tree([&](Tree&) {
    // The click panics first. Of the four items behind it, Submitted and Toggled are node events
    // and are dropped, while the menu and lifecycle items are kept.
    dispatch(c.leaf, TreeEvent::Clicked{});
    dispatch(r, TreeEvent::Submitted{});
    dispatch(r, TreeEvent::MenuActivated{menu});
    dispatch(r, TreeEvent::Toggled{true});
    dispatch(r, TreeEvent::Lifecycle{qor_core::LifecyclePhase::WillResignActive});
  });
  EXPECT_EQ(log->lines(), (Lines{std::string(kContained) + "boom"}));
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(recovery_runs, 1);
  EXPECT_FALSE(qor_core::tree_state().dirty);
  EXPECT_FALSE(qor_core::tree_state().flushing);
  EXPECT_TRUE(qor_core::tree_state().pending_work.borrow()->empty());
  EXPECT_EQ(menu_runs, 1);
  EXPECT_EQ(resign_handlers, 1);
  // The first round ends with the panic and the second handles the kept menu and lifecycle work.
  EXPECT_EQ(qor_core::tree_flush_round(), before + 2);
  // An empty batch passes through another turn end, where a callback left over from the panicking
  // handler would run.
  qor_reactive::batch([] {});
  EXPECT_FALSE(turn_end_ran);

  dispatch(root(), TreeEvent::Submitted{});
  EXPECT_EQ(heard(), (Lines{"root"}));
}

TEST_F(TreeFlush, APanicWithoutTextIsAnUnknownPanic) {
  Chain c = chain(0);
  // An int carries no message, so the log line has to fall back to a fixed cause.
  add(c.leaf, [](const TreeEvent&) { throw 42; });
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(log->lines(), (Lines{std::string(kContained) + "unknown panic"}));
  // Removes the throwing handler but leaves the node in place, so the recorder added next is the
  // leaf's only handler.
  tree([&](Tree& t) { tree_data(t).handlers.erase(c.leaf); });
  record(c.leaf, "leaf");
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(heard(), (Lines{"leaf"}));
}

}  // namespace
}  // namespace tree_flush_test
