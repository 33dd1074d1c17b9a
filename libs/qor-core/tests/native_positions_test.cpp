// The positions the tree hands the backend for new native views, against a walk of the whole
// tree over long random edit sequences: the widgets each native parent holds, replayed from the
// backend's attach and detach calls, must always be its native views in tree order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace native_positions_test {
namespace {

using qor_core::NodeId;
using qor_core::Tree;
using qor_testing::RecordingBackend;

// The children each native parent holds, as the backend was told.
class NativeChildren {
 public:
  // Replays "attach <child> under <parent> at <n>" and "detach <child> from <parent>".
  void replay(const std::vector<std::string>& calls) {
    for (const std::string& call : calls) {
      char child[64];
      char parent[64];
      unsigned position = 0;
      if (std::sscanf(call.c_str(), "attach %63s under %63s at %u", child, parent, &position) ==
          3) {
        std::vector<std::string>& list = held_[parent];
        ASSERT_LE(position, list.size()) << call;
        list.insert(list.begin() + position, child);
      } else if (std::sscanf(call.c_str(), "detach %63s from %63s", child, parent) == 2) {
        std::vector<std::string>& list = held_[parent];
        auto at = std::find(list.begin(), list.end(), std::string(child));
        ASSERT_NE(at, list.end()) << call;
        list.erase(at);
      }
    }
  }
  const std::vector<std::string>& of(const std::string& parent) { return held_[parent]; }

 private:
  std::map<std::string, std::vector<std::string>> held_;
};

std::string widget_name(const qor_core::TreeData& data, NodeId id) {
  return RecordingBackend::name_of(data.node(id)->widget.get());
}

class NativePositions : public qor_core_test::TreeFixture {
 protected:
  // Every live node with a widget holds exactly its native views, in order.
  void expect_backend_matches_tree(int step) {
    tree([&](Tree& t) {
      const qor_core::TreeData& data = tree_data(t);
      for (NodeId id : live_) {
        const qor_core::Node* n = data.node(id);
        if (n == nullptr || !n->widget) continue;
        std::vector<NodeId> views;
        data.collect_native_views(id, views);
        std::vector<std::string> expected;
        for (NodeId view : views) expected.push_back(widget_name(data, view));
        ASSERT_EQ(backend_.of(widget_name(data, id)), expected) << "step " << step;
      }
    });
  }

  NativeChildren backend_;
  std::vector<NodeId> live_;
};

TEST_F(NativePositions, MatchAWalkOfTheTreeOverRandomEdits) {
  enum class Edit : std::uint8_t { Append, Insert, Detach, Reparent, Reorder };
  std::mt19937 random(2047);
  auto pick = [&](std::size_t below) {
    return std::uniform_int_distribution<std::size_t>(0, below - 1)(random);
  };
  live_.push_back(root());
  clear_calls();
  for (int step = 0; step < 4000; ++step) {
    const std::size_t roll = pick(100);
    const Edit edit = roll < 40   ? Edit::Append
                      : roll < 65 ? Edit::Insert
                      : roll < 80 ? Edit::Detach
                      : roll < 92 ? Edit::Reparent
                                  : Edit::Reorder;
    const NodeId parent = live_[pick(live_.size())];
    tree([&](Tree& t) {
      qor_core::TreeData& data = tree_data(t);
      switch (edit) {
        case Edit::Append:
        case Edit::Insert: {
          // Most new nodes are wrappers without a widget, some already holding children.
          NodeId child =
              pick(3) == 0
                  ? qor_core::TreeStructure(t).create_node("qor.label", qor_core::LabelProps{},
                                                           nullptr, {}, true, false, {})
                  : qor_core::TreeStructure(t).create_node("qor.layout", qor_core::LabelProps{},
                                                           nullptr, {}, false, false, {});
          live_.push_back(child);
          if (edit == Edit::Append) {
            qor_core::TreeStructure(t).append_child(parent, child);
          } else {
            qor_core::TreeStructure(t).insert_child(parent, child,
                                                    pick(data.node(parent)->children.size() + 2));
          }
          // A wrapper gets its content once it is in place, as pieces build.
          if (!data.node(child)->widget && pick(2) == 0) {
            for (std::size_t i = pick(4); i > 0; --i) {
              NodeId inner = qor_core::TreeStructure(t).create_node(
                  pick(2) == 0 ? "qor.label" : "qor.layout", qor_core::LabelProps{}, nullptr, {},
                  pick(2) == 0, false, {});
              qor_core::TreeStructure(t).append_child(child, inner);
              live_.push_back(inner);
            }
          }
          break;
        }
        case Edit::Detach: {
          if (parent == qor_core::TreeStructure(t).root()) break;
          qor_core::TreeStructure(t).detach(parent);
          live_.erase(
              std::remove_if(live_.begin(), live_.end(),
                             [&](NodeId id) { return !qor_core::TreeStructure(t).contains(id); }),
              live_.end());
          break;
        }
        case Edit::Reparent: {
          const NodeId moved = live_[pick(live_.size())];
          (void)qor_core::TreeStructure(t).reparent(moved, parent);
          break;
        }
        case Edit::Reorder: {
          std::vector<NodeId> children = data.node(parent)->children;
          std::shuffle(children.begin(), children.end(), random);
          qor_core::TreeStructure(t).set_children(parent, children);
          break;
        }
      }
    });
    backend_.replay(calls());
    clear_calls();
    if (edit == Edit::Reorder) {
      // A reorder moves no widget; the backend's order is rebuilt from the tree.
      backend_ = NativeChildren();
      tree([&](Tree& t) {
        const qor_core::TreeData& data = tree_data(t);
        std::vector<std::string> rebuilt;
        for (NodeId id : live_) {
          const qor_core::Node* n = data.node(id);
          if (n == nullptr || !n->widget) continue;
          std::vector<NodeId> views;
          data.collect_native_views(id, views);
          for (std::size_t i = 0; i < views.size(); ++i) {
            rebuilt.push_back("attach " + widget_name(data, views[i]) + " under " +
                              widget_name(data, id) + " at " + std::to_string(i));
          }
        }
        backend_.replay(rebuilt);
      });
    }
    if (step % 3 == 0) expect_backend_matches_tree(step);
    if (HasFatalFailure()) return;
  }
  expect_backend_matches_tree(-1);
}

TEST_F(NativePositions, AppendingThroughWrappersAnswersTheEndPosition) {
  // A container of wrapped labels: each new wrapper's label goes after every earlier one.
  NodeId column = plain();
  append(root(), column);
  clear_calls();
  std::vector<std::string> expected;
  for (int i = 0; i < 200; ++i) {
    NodeId wrapper = plain();
    NodeId padding = plain();
    NodeId label = native("qor.label");
    append(column, wrapper);
    append(wrapper, padding);
    append(padding, label);
    tree([&](Tree& t) {
      expected.push_back("attach " + widget_name(tree_data(t), label) + " under 1v1 at " +
                         std::to_string(i));
    });
  }
  std::vector<std::string> attached;
  for (const std::string& call : calls()) {
    if (call.starts_with("attach ")) attached.push_back(call);
  }
  EXPECT_EQ(attached, expected);
}

}  // namespace
}  // namespace native_positions_test
