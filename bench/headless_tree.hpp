#pragma once

// A tree on the recording backend, installed on this thread for a benchmark's life. Drains run
// when the benchmark asks for them. Quiet, the backend only counts prop updates, so a benchmark
// of the update path does not time the formatting of log lines.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_reactive/hooks.hpp"
#include "qor_testing/manual_loop.hpp"
#include "qor_testing/reactive_posters.hpp"
#include "qor_testing/recording_backend.hpp"

namespace qor_bench {

class HeadlessTree {
 public:
  enum class Updates : std::uint8_t { Logged, Counted };

  explicit HeadlessTree(Updates updates = Updates::Logged) {
    qor_testing::install_reactive_posters();
    qor_reactive::install_drain_request_hook(qor::share_fn<void()>([] {}));
    auto backend = std::make_unique<qor_testing::RecordingBackend>();
    backend->script()->log_placements = false;
    backend->script()->log_updates = updates == Updates::Logged;
    log_ = backend->log();
    script_ = backend->script();
    qor_core::install_tree(std::make_unique<qor_core::Tree>(
        std::move(backend), qor_testing::RecordingBackend::make_widget("1v1"), 800, 600));
  }
  ~HeadlessTree() { qor_core::install_tree(nullptr); }
  HeadlessTree(const HeadlessTree&) = delete;
  HeadlessTree& operator=(const HeadlessTree&) = delete;

  qor_core::NodeId root() {
    return qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  }
  std::vector<std::string>& log() { return *log_; }
  // The prop updates a quiet backend counted instead of logging.
  std::uint64_t counted_updates() const { return script_->unlogged_updates; }

 private:
  qor_testing::ManualLoop loop_;
  std::shared_ptr<std::vector<std::string>> log_;
  std::shared_ptr<qor_testing::RecordingBackend::Script> script_;
};

}  // namespace qor_bench
