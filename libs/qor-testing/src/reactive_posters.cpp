// Posters of the reactive library that forward to the current ManualLoop.

#include "qor_testing/reactive_posters.hpp"

#include <memory>

#include "qor_reactive/posting.hpp"
#include "qor_testing/manual_loop.hpp"

namespace qor_testing {
namespace {

// Holds no loop of its own: each post goes to whichever ManualLoop is current at the time of the
// call, so the poster needs no change when a test moves on to another loop.
class LoopPoster final : public qor_reactive::MainPoster {
 public:
  void post(qor_reactive::MainTask task) override { ManualLoop::post_to_current(std::move(task)); }
};

class LoopDelayedPoster final : public qor_reactive::DelayedPoster {
 public:
  void post_after(std::uint32_t delay_ms, qor_reactive::MainTask task) override {
    ManualLoop::post_to_current_after(delay_ms, std::move(task));
  }
};

}  // namespace

// Hands ownership of a new poster to each of the two slots, one for immediate and one for delayed
// tasks.
void install_reactive_posters() {
  qor_reactive::install_main_poster(std::make_unique<LoopPoster>());
  qor_reactive::install_delayed_poster(std::make_unique<LoopDelayedPoster>());
}

}  // namespace qor_testing
