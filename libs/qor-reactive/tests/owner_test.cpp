#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "qor/panic.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::owner_test {
namespace {

using OwnerDispose = test_support::ReactiveTest;
using test_support::make_trace;
using test_support::Trace;

// Builds, under the current owner, an effect with a node cleanup and an owner cleanup.
void build_scope(const Trace& trace, const std::string& name) {
  Effect::create(
      [trace, name] { on_observer_cleanup([trace, name] { trace->push_back(name + " node"); }); });
  on_cleanup([trace, name] { trace->push_back(name); });
}

TEST_F(OwnerDispose, RunsChildrenCompletelyThenTheOwnersNodesThenItsCleanups) {
  auto trace = make_trace();
  OwnerKey parent = create_child_owner();
  with_owner(parent, [&] {
    with_owner(create_child_owner(), [&] { build_scope(trace, "C1"); });
    with_owner(create_child_owner(), [&] { build_scope(trace, "C2"); });
    build_scope(trace, "P");
  });
  dispose_owner(parent);
  EXPECT_EQ(*trace, (std::vector<std::string>{"C1 node", "C1", "C2 node", "C2", "P node", "P"}));
  EXPECT_FALSE(owner_alive(parent));
  trace->clear();
  dispose_owner(parent);
  EXPECT_TRUE(trace->empty());
  EXPECT_TRUE(owner_info(root_owner())->children.empty());
}

TEST_F(OwnerDispose, ChildDisposedFirstLeavesItsParentsList) {
  auto trace = make_trace();
  OwnerKey parent = create_child_owner();
  OwnerKey child = with_owner(parent, [&] {
    OwnerKey c = create_child_owner();
    with_owner(c, [&] { build_scope(trace, "C"); });
    return c;
  });
  dispose_owner(child);
  EXPECT_TRUE(owner_info(parent)->children.empty());
  trace->clear();
  dispose_owner(parent);
  EXPECT_TRUE(trace->empty());
}

// Siblings leaving in any order, with new ones taking freed slots between, leave the parent's
// list holding exactly the live ones, and each later leaves it cleanly.
TEST_F(OwnerDispose, SiblingsLeavingInAnyOrderKeepTheirParentsListExact) {
  OwnerKey parent = create_child_owner();
  std::vector<OwnerKey> live;
  const auto add = [&] { live.push_back(with_owner(parent, [] { return create_child_owner(); })); };
  const auto leave = [&](std::size_t at) {
    dispose_owner(live[at]);
    live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
  };
  const auto expect_exact = [&] {
    std::vector<OwnerKey> held = owner_info(parent)->children;
    std::vector<OwnerKey> expected = live;
    const auto order = [](OwnerKey a, OwnerKey b) { return a.bits() < b.bits(); };
    std::sort(held.begin(), held.end(), order);
    std::sort(expected.begin(), expected.end(), order);
    EXPECT_EQ(held, expected);
  };
  for (int i = 0; i < 8; ++i) add();
  for (std::size_t at : {3u, 0u, 5u}) {  // the middle, the first, the last
    leave(at);
    expect_exact();
  }
  add();
  add();
  expect_exact();
  while (!live.empty()) {
    leave(live.size() / 2);
    expect_exact();
  }
  dispose_owner(parent);
  EXPECT_FALSE(owner_alive(parent));
}

// A leaving child's place goes to the last one, which must learn it: the moved child leaving next
// finds itself where its parent lists it (a debug build checks that at every leave).
TEST_F(OwnerDispose, ALeavingChildsPlaceGoesToTheLastOne) {
  OwnerKey parent = create_child_owner();
  std::vector<OwnerKey> made;
  for (int i = 0; i < 5; ++i) made.push_back(create_owner_under(parent));
  const auto children = [&] { return owner_info(parent)->children; };
  ASSERT_EQ(children(), made);
  dispose_owner(made[1]);
  EXPECT_EQ(children(), (std::vector<OwnerKey>{made[0], made[4], made[2], made[3]}));
  dispose_owner(made[4]);
  EXPECT_EQ(children(), (std::vector<OwnerKey>{made[0], made[3], made[2]}));
  dispose_owner(made[2]);  // the last leaves: nothing moves
  EXPECT_EQ(children(), (std::vector<OwnerKey>{made[0], made[3]}));
  OwnerKey late = create_owner_under(parent);
  EXPECT_EQ(children(), (std::vector<OwnerKey>{made[0], made[3], late}));
  dispose_owner(made[0]);
  EXPECT_EQ(children(), (std::vector<OwnerKey>{late, made[3]}));
  dispose_owner(parent);
  EXPECT_FALSE(owner_alive(late));
  EXPECT_FALSE(owner_alive(made[3]));
}

// The ways a child leaves while its parent's list changes under it: siblings leaving from a
// cleanup during the parent's disposal, a child made in a cleanup after its parent's list was
// read, and a child whose parent went first (its slot taken by another owner since).
TEST_F(OwnerDispose, ChildrenLeavingDuringTheirParentsDisposalFindTheirPlaces) {
  OwnerKey parent = create_child_owner();
  OwnerKey first = create_owner_under(parent);
  OwnerKey second = create_owner_under(parent);
  OwnerKey third = create_owner_under(parent);
  OwnerKey made_late;
  with_owner(first, [&] { on_cleanup([&] { dispose_owner(third); }); });
  with_owner(second, [&] { on_cleanup([&] { made_late = create_owner_under(parent); }); });
  dispose_owner(parent);
  EXPECT_FALSE(owner_alive(third));
  EXPECT_FALSE(owner_alive(parent));
  ASSERT_TRUE(owner_alive(made_late)) << "made after the parent's list was read";
  OwnerKey reusing = create_child_owner();
  EXPECT_EQ(reusing.index, parent.index) << "the parent's slot is reused";
  dispose_owner(made_late);
  EXPECT_FALSE(owner_alive(made_late));
  EXPECT_TRUE(owner_info(reusing)->children.empty());
  dispose_owner(reusing);
  EXPECT_EQ(runtime_info().live_owners, 1u);
}

TEST_F(OwnerDispose, APanickingCleanupDoesNotSkipTheOthers) {
  auto trace = make_trace();
  OwnerKey parent = create_child_owner();
  with_owner(parent, [&] {
    with_owner(create_child_owner(), [&] {
      on_cleanup([] { throw qor::Panic("first cleanup failed"); });
      on_cleanup([trace] { trace->push_back("C1 second"); });
    });
    with_owner(create_child_owner(), [&] {
      on_cleanup([] { throw qor::Panic("later cleanup failed"); });
      build_scope(trace, "C2");
    });
    build_scope(trace, "P");
  });
  try {
    dispose_owner(parent);
    FAIL() << "the first panic is rethrown";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "first cleanup failed");
  }
  EXPECT_EQ(*trace, (std::vector<std::string>{"C1 second", "C2 node", "C2", "P node", "P"}));
  EXPECT_FALSE(owner_alive(parent));
  EXPECT_EQ(runtime_info().live_owners, 1u);
}

TEST_F(OwnerDispose, DisposedSignalLeavesItsReadersAndIgnoresWrites) {
  auto kept = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  auto doomed = with_owner(scope, [] { return Signal<int>::create(0); });
  int runs = 0;
  auto reader = Effect::create([kept, doomed, &runs] {
    kept.get();
    doomed.try_with([](int) {});
    ++runs;
  });
  dispose_owner(scope);
  {
    ASSERT_EQ(node_info(reader.key)->sources.size(), 1u);
    EXPECT_EQ(node_info(reader.key)->sources[0], kept.key);
  }
  doomed.set(5);
  drain_effects();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(runtime_info().disposed_writes, 1u);
  kept.set(1);
  drain_effects();
  EXPECT_EQ(runs, 2);
}

// Edges inside the disposed owner go with it; edges to nodes outside are taken out one by one,
// with the lists of the survivors kept consistent whatever the order of the entries.
TEST_F(OwnerDispose, EdgesAcrossTheOwnerBoundaryLeaveSurvivorsConsistent) {
  auto outer = Signal<int>::create(0);
  auto outer_runs = std::make_shared<int>(0);
  OwnerKey scope = create_child_owner();
  // outer's readers, in order: inner, survivor, inner, inner.
  auto inner_signals = with_owner(scope, [&] {
    Effect::create([outer] { outer.get(); });
    return std::vector<Signal<int>>{Signal<int>::create(1), Signal<int>::create(2)};
  });
  auto kept = Signal<int>::create(3);
  Effect survivor = Effect::create([outer, kept, inner_signals, outer_runs] {
    for (const auto& s : inner_signals) s.try_with([](int) {});
    outer.get();
    kept.get();
    ++*outer_runs;
  });
  with_owner(scope, [&] {
    for (const auto& inner : inner_signals) {
      Effect::create([outer, inner] {
        outer.get();
        inner.get();
      });
    }
  });
  ASSERT_EQ(node_info(outer.key)->subscriber_count, 4u);

  dispose_owner(scope);
  EXPECT_EQ(node_info(outer.key)->subscriber_count, 1u);
  EXPECT_THAT(node_info(survivor.key)->sources,
              ::testing::UnorderedElementsAre(outer.key, kept.key));
  EXPECT_EQ(runtime_info().live_nodes, 3u);

  outer.set(1);
  drain_effects();
  EXPECT_EQ(*outer_runs, 2);
  kept.set(1);
  drain_effects();
  EXPECT_EQ(*outer_runs, 3);
  EXPECT_EQ(node_info(outer.key)->subscriber_count, 1u);
}

// Scopes built and disposed over and over reuse the same node records with their edge lists:
// from the third round on, a first run's reads fill lists that kept their room. Each round must
// record exactly the edges a fresh runtime records, with mirrors that let half of the readers
// leave a surviving signal without disturbing the other half.
TEST_F(OwnerDispose, ReusedNodesRecordTheSameEdgesAsFreshOnes) {
  constexpr int kPairs = 8;
  auto kept = Signal<int>::create(0);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    OwnerKey stays = create_child_owner();
    OwnerKey goes = create_child_owner();
    auto runs = std::make_shared<std::vector<int>>(kPairs, 0);
    std::vector<Signal<int>> own;
    std::vector<Effect> effects;
    for (int i = 0; i < kPairs; ++i) {
      with_owner(i % 2 == 0 ? stays : goes, [&] {
        auto s = Signal<int>::create(i);
        own.push_back(s);
        // Reads the shared signal, its own, then both again: the repeats add no edge.
        effects.push_back(Effect::create([kept, s, runs, i] {
          kept.get();
          s.get();
          s.get();
          kept.get();
          (*runs)[static_cast<std::size_t>(i)] += 1;
        }));
      });
    }
    for (int i = 0; i < kPairs; ++i) {
      auto at = static_cast<std::size_t>(i);
      EXPECT_THAT(node_info(effects[at].key)->sources,
                  ::testing::ElementsAre(kept.key, own[at].key));
      EXPECT_EQ(node_info(own[at].key)->subscriber_count, 1u);
    }
    EXPECT_EQ(node_info(kept.key)->subscriber_count, std::size_t{kPairs});

    own[3].set(30);
    drain_effects();
    EXPECT_EQ(*runs, (std::vector<int>{1, 1, 1, 2, 1, 1, 1, 1}));
    kept.set(10 * round + 1);
    drain_effects();
    EXPECT_EQ(*runs, (std::vector<int>{2, 2, 2, 3, 2, 2, 2, 2}));

    dispose_owner(goes);
    EXPECT_EQ(node_info(kept.key)->subscriber_count, std::size_t{kPairs / 2});
    kept.set(10 * round + 2);
    drain_effects();
    EXPECT_EQ(*runs, (std::vector<int>{3, 2, 3, 3, 3, 2, 3, 2}));

    dispose_owner(stays);
    EXPECT_EQ(node_info(kept.key)->subscriber_count, 0u);
    EXPECT_EQ(runtime_info().live_nodes, 1u);
  }
}

// Sibling scopes of many sizes, filled in turns so that their nodes interleave in creation, each
// list exactly their own nodes in order, and a disposal in any order frees those and no other.
// Later rounds build the same scopes again in the slots the first round freed: their keys stay
// below the first round's highest plus the node count, where any round that took fresh slots
// would end.
TEST_F(OwnerDispose, ScopesOfAnySizeFreeTheirOwnNodesAndReuseTheirSlots) {
  struct Case {
    const char* name;
    std::vector<int> sizes;  // nodes per scope (a signal, then an effect reading it)
    std::vector<std::size_t> dispose_order;
    bool nested = false;  // each scope under the one before, so a disposal takes those after it
  };
  const std::vector<Case> cases = {
      {"one scope", {200}, {0}},
      {"sizes around the run boundaries",
       {1, 2, 3, 6, 7, 14, 15, 126, 127},
       {4, 0, 8, 2, 6, 1, 3, 7, 5}},
      {"small scopes, last first", {2, 2, 4, 2, 4}, {4, 3, 2, 1, 0}},
      {"nested scopes, an inner one first", {3, 8, 65, 2, 30}, {2, 0}, true},
  };
  auto kept = Signal<int>::create(0);
  auto orphan = with_owner(OwnerKey{1, 0xFFFF'FFF1}, [] { return Signal<int>::create(-1); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint32_t highest_first_round = 0;
    int total = 0;
    for (int size : c.sizes) total += size;
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE(round);
      std::size_t scopes = c.sizes.size();
      std::vector<OwnerKey> owners;
      for (std::size_t i = 0; i < scopes; ++i) {
        owners.push_back(c.nested && i > 0 ? create_owner_under(owners.back())
                                           : create_child_owner());
      }
      std::vector<std::vector<NodeKey>> made(scopes);
      auto runs = std::make_shared<int>(0);
      std::uint32_t highest = 0;
      for (bool more = true; more;) {
        more = false;
        for (std::size_t i = 0; i < scopes; ++i) {
          if (made[i].size() >= static_cast<std::size_t>(c.sizes[i])) continue;
          more = true;
          with_owner(owners[i], [&] {
            if (made[i].size() % 2 == 0) {
              made[i].push_back(Signal<int>::create(static_cast<int>(i)).key);
            } else {
              Signal<int> own(made[i].back(), qor::SourceLocation::current());
              made[i].push_back(Effect::create([kept, own, runs] {
                                  kept.get();
                                  own.get();
                                  ++*runs;
                                }).key);
            }
            highest = std::max(highest, made[i].back().index);
          });
        }
      }
      for (std::size_t i = 0; i < scopes; ++i) EXPECT_EQ(owner_info(owners[i])->nodes, made[i]);
      if (round == 0) highest_first_round = highest;
      EXPECT_LT(highest, highest_first_round + static_cast<std::uint32_t>(total));

      std::vector<bool> gone(scopes, false);
      for (std::size_t chosen : c.dispose_order) {
        dispose_owner(owners[chosen]);
        for (std::size_t i = chosen; i < (c.nested ? scopes : chosen + 1); ++i) gone[i] = true;
        int effects_left = 0;
        for (std::size_t i = 0; i < scopes; ++i) {
          for (NodeKey key : made[i]) EXPECT_EQ(node_info(key).has_value(), !gone[i]);
          if (!gone[i]) effects_left += c.sizes[i] / 2;
        }
        EXPECT_EQ(node_info(kept.key)->subscriber_count, static_cast<std::size_t>(effects_left));
        *runs = 0;
        kept.set(kept.get_untracked() + 1);
        drain_effects();
        EXPECT_EQ(*runs, effects_left);
      }
      EXPECT_EQ(runtime_info().live_nodes, 2u);
      EXPECT_EQ(orphan.get_untracked(), -1);
    }
  }
}

// Reads its signal when destroyed; under the runtime borrow that read panics, which it records
// as -1.
class ReadsWhenDropped {
 public:
  ReadsWhenDropped(Signal<int> watched, std::shared_ptr<std::vector<int>> seen)
      : watched_(watched), seen_(std::move(seen)) {}
  ReadsWhenDropped(ReadsWhenDropped&& other) noexcept
      : watched_(other.watched_), seen_(std::move(other.seen_)) {}
  ReadsWhenDropped& operator=(ReadsWhenDropped&&) = delete;
  ~ReadsWhenDropped() {
    if (!seen_) return;
    try {
      seen_->push_back(watched_.get_untracked());
    } catch (...) {
      seen_->push_back(-1);
    }
  }

 private:
  Signal<int> watched_;
  std::shared_ptr<std::vector<int>> seen_;
};

// Plain values and closures go while the disposal holds the runtime; a value or closure whose
// destruction runs code goes only once the runtime is free again.
TEST_F(OwnerDispose, DropsThatRunCodeWaitForTheRuntimeToBeFree) {
  auto watched = Signal<int>::create(7);
  auto seen = std::make_shared<std::vector<int>>();
  OwnerKey scope = create_child_owner();
  with_owner(scope, [&] {
    auto plain = Signal<int>::create(1);
    Effect::create([plain] { plain.get(); });
    Signal<ReadsWhenDropped>::create(ReadsWhenDropped(watched, seen));
    Effect::create([probe = ReadsWhenDropped(watched, seen)] {});
  });
  EXPECT_TRUE(seen->empty());
  dispose_owner(scope);
  EXPECT_EQ(*seen, (std::vector<int>{7, 7}));
  EXPECT_EQ(runtime_info().live_nodes, 1u);
}

TEST_F(OwnerDispose, DisposingTheOwnerOfARunningEffectLetsTheRunFinish) {
  auto s = Signal<int>::create(0);
  OwnerKey scope = create_child_owner();
  auto state = std::make_shared<int>(0);
  std::weak_ptr<int> watch = state;
  int after = 0;
  with_owner(scope, [&] {
    Effect::sync([s] { return s.get(); },
                 [scope, state, &after](int v) {
                   if (v != 1) return;
                   dispose_owner(scope);
                   after = *state + 1;  // captures still intact
                 });
  });
  state.reset();
  s.set(1);
  drain_effects();
  EXPECT_EQ(after, 1);
  EXPECT_TRUE(watch.expired());
  s.set(2);
  drain_effects();
  EXPECT_EQ(after, 1);
}

TEST_F(OwnerDispose, LivenessOfSpecialKeys) {
  EXPECT_FALSE(owner_alive(kNullOwner));
  EXPECT_TRUE(owner_alive(root_owner()));
  OwnerKey detached = create_detached_owner();
  EXPECT_TRUE(owner_alive(detached));
  EXPECT_EQ(owner_info(detached)->level, 0u);
  EXPECT_TRUE(owner_info(root_owner())->children.empty());
}

TEST_F(OwnerDispose, ChildOfADisposedParentIsNotReachedFromIt) {
  OwnerKey parent = create_child_owner();
  dispose_owner(parent);
  OwnerKey late = create_owner_under(parent);
  EXPECT_EQ(owner_info(late)->level, 1u);
  dispose_owner(parent);
  EXPECT_TRUE(owner_alive(late));
}

TEST_F(OwnerDispose, DeepTreesDisposeWithoutRecursion) {
  OwnerKey top = create_child_owner();
  OwnerKey at = top;
  for (int i = 0; i < 100000; ++i) at = create_owner_under(at);
  dispose_owner(top);
  EXPECT_EQ(runtime_info().live_owners, 1u);
}

}  // namespace
}  // namespace qor_reactive::owner_test
