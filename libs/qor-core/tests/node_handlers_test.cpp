/*
 * Checks how a node handler is tied to the reactive owner that is current when it is added.
 * add_node_handler remembers that owner, and each dispatched event runs the handler inside it for
 * as long as the owner lives. Events go to the leaf of a chain from the fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_test_support.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace node_handlers_test {
namespace {

using qor_core::NodeId;
using qor_core::TreeEvent;
using qor_reactive::OwnerKey;

class NodeHandlers : public qor_core_test::EventFixture {};

TEST_F(NodeHandlers, AHandlerRunsInsideItsOwnerUntilTheOwnerIsDisposed) {
  Chain c = chain(0);
  OwnerKey owner = qor_reactive::create_child_owner();
  std::vector<OwnerKey> ran_under;
  int effects_ran = 0;
  qor_reactive::with_owner(owner, [&] {
    qor_core::add_node_handler(c.leaf, [&](const TreeEvent&) {
      // dispatch is called outside with_owner, so seeing the same owner here means it was restored
      // for the handler.
      ran_under.push_back(qor_reactive::current_owner());
      // An effect runs once on creation, so two clicks give two runs. Created here, it belongs to
      // the handler's owner.
      qor_reactive::Effect::create([&] { ++effects_ran; });
    });
  });
  dispatch(c.leaf, TreeEvent::Clicked{});
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(ran_under, (std::vector<OwnerKey>{owner, owner}));
  EXPECT_EQ(effects_ran, 2);

  qor_reactive::dispose_owner(owner);  // takes the handler's effects with it
  // Cleared so that the last check covers only the click after disposal, which must be skipped
  // without a log line.
  log->clear();
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(ran_under.size(), 2U);
  EXPECT_TRUE(log->lines().empty());
}

TEST_F(NodeHandlers, AHandlerAddedOutsideAnyOwnerNeverRuns) {
  Chain c = chain(0);
  bool ran = false;
  // The null owner replaces the fixture's current one for this registration, leaving the handler
  // without an owner to run in.
  qor_reactive::with_owner(qor_reactive::kNullOwner, [&] {
    qor_core::add_node_handler(c.leaf, [&](const TreeEvent&) { ran = true; });
  });
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_FALSE(ran);
}

TEST_F(NodeHandlers, AHandlerAddedWhileHandlingHearsOnlyTheNextEvent) {
  Chain c = chain(0);
  std::vector<std::string> heard_by;
  bool added = false;
  qor_core::add_node_handler(c.leaf, [&](const TreeEvent&) {
    heard_by.push_back("first");
    // std::exchange answers the old value: false on the first click, which adds the second
    // handler, and true afterwards, so it is added only once.
    if (std::exchange(added, true)) return;
    qor_core::add_node_handler(c.leaf, [&](const TreeEvent&) { heard_by.push_back("second"); });
  });
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(heard_by, (std::vector<std::string>{"first"}));
  // The added handler missed the event during which it was added. This click reaches both, in the
  // order they were added.
  dispatch(c.leaf, TreeEvent::Clicked{});
  EXPECT_EQ(heard_by, (std::vector<std::string>{"first", "first", "second"}));
}

}  // namespace
}  // namespace node_handlers_test
