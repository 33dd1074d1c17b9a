#pragma once
// Helpers of the event-road tests: chains of wrapper nodes, listeners, and handlers that record
// what they heard.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace qor_core_test {

class EventFixture : public TreeFixture {
 protected:
  // A native leaf under `count` widgetless single-child wrappers under the root; the wrappers
  // nearest the leaf first.
  struct Chain {
    qor_core::NodeId leaf;
    std::vector<qor_core::NodeId> wrappers;
  };
  Chain chain(std::size_t count) {
    Chain made;
    qor_core::NodeId top = root();
    std::vector<qor_core::NodeId> downward;
    for (std::size_t i = 0; i < count; ++i) {
      qor_core::NodeId wrapper = plain();
      append(top, wrapper);
      downward.push_back(wrapper);
      top = wrapper;
    }
    made.leaf = native("qor.label");
    append(top, made.leaf);
    made.wrappers.assign(downward.rbegin(), downward.rend());
    return made;
  }

  void listen(qor_core::NodeId node, qor_core::GestureKind kind) {
    tree([&](qor_core::Tree& t) { tree_data(t).listened_kinds[node].push_back(kind); });
  }

  // A handler on `node` that appends `name` to `heard`.
  void record(qor_core::NodeId node, std::string name) {
    tree([&](qor_core::Tree& t) {
      qor_core::TreeHandlers(t).add_handler(
          node,
          qor::share_fn<void(const qor_core::TreeEvent&)>(
              [heard = heard_, name](const qor_core::TreeEvent&) { heard->push_back(name); }));
    });
  }
  void add(qor_core::NodeId node, std::function<void(const qor_core::TreeEvent&)> handler) {
    tree([&](qor_core::Tree& t) {
      qor_core::TreeHandlers(t).add_handler(
          node, qor::share_fn<void(const qor_core::TreeEvent&)>(std::move(handler)));
    });
  }
  const std::vector<std::string>& heard() const { return *heard_; }
  void clear_heard() { heard_->clear(); }

  static void dispatch(qor_core::NodeId node, qor_core::TreeEvent event) {
    qor_core::dispatch_event(node.bits(), std::move(event));
  }

 private:
  std::shared_ptr<std::vector<std::string>> heard_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace qor_core_test
