// The process-wide list of readiness checks.
#include "qor_core/render_checkpoints.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace qor_core {
namespace {

struct Checkpoints {
  std::mutex mutex;
  std::vector<RenderCheckpoint> list;
};

// Leaked on purpose: readable from any thread until the process ends.
Checkpoints& checkpoints() {
  static Checkpoints& state = *new Checkpoints;
  return state;
}

}  // namespace

void register_render_checkpoint(RenderCheckpoint checkpoint) {
  Checkpoints& state = checkpoints();
  const std::lock_guard<std::mutex> hold(state.mutex);
  state.list.push_back(checkpoint);
}

bool run_render_checkpoints() {
  std::vector<RenderCheckpoint> copy;
  {
    Checkpoints& state = checkpoints();
    const std::lock_guard<std::mutex> hold(state.mutex);
    copy = state.list;
  }
  // A check may register another one; it runs on the next poll.
  return std::all_of(copy.begin(), copy.end(), [](RenderCheckpoint check) { return check(); });
}

}  // namespace qor_core
