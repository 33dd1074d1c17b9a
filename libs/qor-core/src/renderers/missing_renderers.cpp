// The process-wide set of piece kinds rendered as placeholders.
#include "qor_core/missing_renderers.hpp"

#include <mutex>
#include <set>

#include "qor/log.hpp"
#include "qor/text_forms.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kTarget = "qor_spec::placeholder";

struct MissingKinds {
  std::mutex mutex;
  // Owned copies: a node's kind text need not outlive the node. Heterogeneous lookup keeps the
  // common case, a kind already recorded, free of allocation.
  std::set<std::string, std::less<>> kinds;
};

// Leaked on purpose: readable from any thread until the process ends.
MissingKinds& missing_kinds() {
  static MissingKinds& state = *new MissingKinds;
  return state;
}

}  // namespace

void warn_missing_renderer(std::string_view kind, std::string_view backend_name) {
  MissingKinds& state = missing_kinds();
  const std::lock_guard<std::mutex> hold(state.mutex);
  if (state.kinds.find(kind) != state.kinds.end()) return;
  state.kinds.emplace(kind);
  // Logged under the lock, so two threads missing the same kind log it once and in order.
  qor::log(qor::Level::Warn, kTarget,
           "no renderer for piece kind {} on {} — is the piece's {} feature enabled? (rendering a "
           "placeholder)",
           qor::debug_str(kind), backend_name, backend_name);
}

std::vector<std::string> missing_renderer_kinds() {
  MissingKinds& state = missing_kinds();
  const std::lock_guard<std::mutex> hold(state.mutex);
  return {state.kinds.begin(), state.kinds.end()};
}

}  // namespace qor_core
