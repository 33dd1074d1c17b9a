// Random sequences of creations, writes, re-reads in another order and disposals (nested owners,
// and disposals from inside a running effect while other effects wait in the same drain), checked
// after every step against a plain model of which effect reads which signal: the edge lists, the
// runs each write causes and the live count must all agree with it.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gmock/gmock.h>

#include "qor_reactive/batch.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "reactive_fixture.hpp"

namespace qor_reactive::graph_model_test {
namespace {

using GraphModel = test_support::ReactiveTest;

struct ModelOwner {
  OwnerKey key;
  int parent = -1;  // -1: the root
  bool live = true;
};

struct ModelSignal {
  Signal<int> signal;
  int owner = -1;
  bool live = true;
};

struct ModelEffect {
  NodeKey key;
  int owner = -1;
  bool live = true;
  std::shared_ptr<int> runs;
  // What the next run reads, in order (repeats and disposed signals allowed).
  std::shared_ptr<std::vector<Signal<int>>> reads;
  std::set<int> sources;      // the model's edges: live signals the last run read
  std::vector<int> read_ids;  // `reads` as indices into the model's signals
};

class Model {
 public:
  explicit Model(unsigned seed) : random_(seed) {}

  void run(int steps) {
    // The first effect disposes the owner `target_` names partway through its reads (before the
    // read `dispose_at_` counts): the signals it read before may go then, with their edges among
    // the run's kept ones.
    target_ = Signal<int>::create(-1);
    ModelEffect disposer = make_effect(-1);
    disposer.key = Effect::create([this, target = target_, reads = disposer.reads,
                                   runs = disposer.runs, dispose_at = dispose_at_] {
                     int at = target.get();
                     std::size_t split = std::min(*dispose_at, reads->size());
                     for (std::size_t i = 0; i <= reads->size(); ++i) {
                       if (i == split && at >= 0)
                         dispose_owner(owners_[static_cast<std::size_t>(at)].key);
                       if (i < reads->size()) (*reads)[i].try_with([](int) {});
                     }
                     ++*runs;
                   }).key;
    add(std::move(disposer));
    for (int step = 0; step < steps; ++step) {
      SCOPED_TRACE(step);
      switch (pick(10)) {
        case 0:
          add_owner();
          break;
        case 1:
        case 2:
          add_signal();
          break;
        case 3:
        case 4:
          add_effect();
          break;
        case 5:
        case 6:
          write(1);
          break;
        case 7:
          write(3);  // in one batch
          break;
        case 8:
          change_reads();
          break;
        default:
          dispose(pick(2) == 0);
          break;
      }
      check();
      if (::testing::Test::HasFailure()) return;
    }
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  int live_owner_or_root() {
    std::vector<int> live;
    for (std::size_t i = 0; i < owners_.size(); ++i)
      if (owners_[i].live) live.push_back(static_cast<int>(i));
    if (live.empty() || pick(4) == 0) return -1;
    return live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
  }

  template <class F>
  auto under(int owner, F&& body) {
    return with_owner(owner < 0 ? root_owner() : owners_[static_cast<std::size_t>(owner)].key,
                      std::forward<F>(body));
  }

  void add_owner() {
    int parent = live_owner_or_root();
    OwnerKey key = under(parent, [] { return create_child_owner(); });
    owners_.push_back(ModelOwner{key, parent, true});
  }

  void add_signal() {
    int owner = live_owner_or_root();
    auto signal = under(owner, [this] { return Signal<int>::create(next_value_++); });
    signals_.push_back(ModelSignal{signal, owner, true});
  }

  std::vector<int> random_reads() {
    std::vector<int> ids;
    if (signals_.empty()) return ids;
    int count = pick(5);
    for (int i = 0; i < count; ++i) ids.push_back(pick(static_cast<int>(signals_.size())));
    return ids;
  }

  void set_reads(ModelEffect& effect, std::vector<int> ids) {
    effect.reads->clear();
    for (int id : ids) effect.reads->push_back(signals_[static_cast<std::size_t>(id)].signal);
    effect.read_ids = std::move(ids);
  }

  // The edges a run of `effect` leaves, by the model.
  void ran(ModelEffect& effect) {
    effect.sources.clear();
    for (int id : effect.read_ids)
      if (signals_[static_cast<std::size_t>(id)].live) effect.sources.insert(id);
  }

  ModelEffect make_effect(int owner) {
    ModelEffect effect;
    effect.owner = owner;
    effect.runs = std::make_shared<int>(0);
    effect.reads = std::make_shared<std::vector<Signal<int>>>();
    set_reads(effect, random_reads());
    return effect;
  }

  // An effect just created has run once.
  void add(ModelEffect effect) {
    expected_runs_.push_back(1);
    ran(effect);
    effects_.push_back(std::move(effect));
  }

  void add_effect() {
    ModelEffect effect = make_effect(live_owner_or_root());
    effect.key = under(effect.owner, [&] {
      return Effect::create([reads = effect.reads, runs = effect.runs] {
               for (const auto& s : *reads) s.try_with([](int) {});
               ++*runs;
             })
          .key;
    });
    add(std::move(effect));
  }

  // Some effects will read another list (another order, other signals) from their next run on.
  void change_reads() {
    for (ModelEffect& effect : effects_)
      if (effect.live && pick(3) == 0) set_reads(effect, random_reads());
  }

  // Up to `count` distinct live signals.
  std::vector<int> some_live_signals(int count) {
    std::vector<int> live;
    for (std::size_t i = 0; i < signals_.size(); ++i)
      if (signals_[i].live) live.push_back(static_cast<int>(i));
    std::shuffle(live.begin(), live.end(), random_);
    live.resize(std::min(live.size(), static_cast<std::size_t>(count)));
    return live;
  }

  // The live effects reading one of `written`.
  std::vector<std::size_t> readers_of(const std::vector<int>& written) {
    std::vector<std::size_t> found;
    for (std::size_t e = 0; e < effects_.size(); ++e) {
      const ModelEffect& effect = effects_[e];
      if (effect.live && std::any_of(written.begin(), written.end(),
                                     [&](int id) { return effect.sources.count(id) != 0; }))
        found.push_back(e);
    }
    return found;
  }

  // The woken effects that still live have run once more.
  void woken_ran(const std::vector<std::size_t>& woken) {
    for (std::size_t e : woken) {
      if (!effects_[e].live) continue;
      expected_runs_[e] += 1;
      ran(effects_[e]);
    }
  }

  // Writes `count` distinct live signals in one batch, then drains.
  void write(int count) {
    std::vector<int> written = some_live_signals(count);
    std::vector<std::size_t> woken = readers_of(written);
    batch([&] {
      for (int id : written) signals_[static_cast<std::size_t>(id)].signal.set(next_value_++);
    });
    drain_effects();
    woken_ran(woken);
  }

  // Disposes a live owner with its subtree, from outside or from inside a running effect. The
  // latter comes with a write in the same batch: the effects it woke wait in the drain behind the
  // disposer (the oldest effect of the lowest level), and those that survive still run.
  void dispose(bool from_a_run) {
    std::vector<int> live;
    for (std::size_t i = 0; i < owners_.size(); ++i)
      if (owners_[i].live) live.push_back(static_cast<int>(i));
    if (live.empty()) return;
    int chosen = live[static_cast<std::size_t>(pick(static_cast<int>(live.size())))];
    // The subtree: owners whose chain of parents reaches the chosen one.
    auto dies = [&](int owner) {
      for (int at = owner; at >= 0; at = owners_[static_cast<std::size_t>(at)].parent)
        if (at == chosen) return true;
      return false;
    };
    std::vector<std::size_t> woken;
    if (from_a_run) {
      // The disposer first reads some signals that are about to go, then others. A run that
      // settles this order comes first; the disposing run reads the same doomed signals, then
      // other ones: the disposal takes edges it has kept while older ones await a read.
      std::vector<int> doomed;
      for (std::size_t i = 0; i < signals_.size(); ++i)
        if (signals_[i].live && dies(signals_[i].owner)) doomed.push_back(static_cast<int>(i));
      std::shuffle(doomed.begin(), doomed.end(), random_);
      doomed.resize(std::min<std::size_t>(doomed.size(), 3));
      ModelEffect& disposer = effects_.front();
      auto read_after = [&](const std::vector<int>& first) {
        std::vector<int> reads = first;
        for (int id : random_reads()) reads.push_back(id);
        set_reads(disposer, std::move(reads));
      };
      *dispose_at_ = doomed.size();
      read_after(doomed);
      target_.set(-1);
      drain_effects();
      woken_ran({0});
      read_after(doomed);

      std::vector<int> written = some_live_signals(1);
      woken = readers_of(written);
      if (woken.empty() || woken.front() != 0) woken.insert(woken.begin(), 0);
      batch([&] {
        target_.set(chosen);
        for (int id : written) signals_[static_cast<std::size_t>(id)].signal.set(next_value_++);
      });
      drain_effects();
    } else {
      dispose_owner(owners_[static_cast<std::size_t>(chosen)].key);
    }
    for (std::size_t i = 0; i < owners_.size(); ++i)
      if (dies(static_cast<int>(i))) owners_[i].live = false;
    for (auto& signal : signals_)
      if (dies(signal.owner)) signal.live = false;
    for (auto& effect : effects_)
      if (dies(effect.owner)) effect.live = false;
    for (auto& effect : effects_) {
      for (auto it = effect.sources.begin(); it != effect.sources.end();) {
        it =
            signals_[static_cast<std::size_t>(*it)].live ? std::next(it) : effect.sources.erase(it);
      }
    }
    woken_ran(woken);
    if (from_a_run) {
      check();  // before the disposer's next run rebuilds its edges
      target_.set(-1);
      drain_effects();
      woken_ran({0});
    }
  }

  void check() {
    std::size_t live_nodes = 1;  // the disposer's target
    std::vector<std::size_t> readers(signals_.size(), 0);
    for (std::size_t e = 0; e < effects_.size(); ++e) {
      const ModelEffect& effect = effects_[e];
      std::optional<NodeInfo> info = node_info(effect.key);
      ASSERT_EQ(info.has_value(), effect.live) << "effect " << e;
      if (!effect.live) continue;
      ++live_nodes;
      EXPECT_EQ(*effect.runs, expected_runs_[e]) << "effect " << e;
      std::vector<NodeKey> expected;
      if (e == 0) expected.push_back(target_.key);
      for (int id : effect.sources) {
        expected.push_back(signals_[static_cast<std::size_t>(id)].signal.key);
        ++readers[static_cast<std::size_t>(id)];
      }
      EXPECT_THAT(info->sources, ::testing::UnorderedElementsAreArray(expected)) << "effect " << e;
      EXPECT_FALSE(info->queued) << "effect " << e;
    }
    for (std::size_t s = 0; s < signals_.size(); ++s) {
      std::optional<NodeInfo> info = node_info(signals_[s].signal.key);
      ASSERT_EQ(info.has_value(), signals_[s].live) << "signal " << s;
      if (!signals_[s].live) continue;
      ++live_nodes;
      EXPECT_EQ(info->subscriber_count, readers[s]) << "signal " << s;
    }
    RuntimeInfo runtime = runtime_info();
    EXPECT_EQ(runtime.live_nodes, live_nodes);
    EXPECT_EQ(runtime.observer_depth, 0u);
    EXPECT_EQ(runtime.pending_effects, 0u);
  }

  std::mt19937 random_;
  Signal<int> target_;
  std::shared_ptr<std::size_t> dispose_at_ = std::make_shared<std::size_t>(0);
  std::vector<ModelOwner> owners_;
  std::vector<ModelSignal> signals_;
  std::vector<ModelEffect> effects_;
  std::vector<int> expected_runs_;
  int next_value_ = 1;
};

TEST_F(GraphModel, EdgesRunsAndLiveNodesFollowTheModel) {
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    SCOPED_TRACE(seed);
    qor::reset_thread_state_for_tests();
    Model model(seed);
    model.run(1500);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace qor_reactive::graph_model_test
