#pragma once
// A tree fixture: rows in a signal (key and parent key texts), a tree piece over them whose row
// content is a label of the key text, the callbacks noted as text, and the tree commands the
// recording backend was sent.

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor/hash.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_pieces/structure/tree_piece.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test {

struct TreeNode {
  std::string key;
  std::optional<std::string> parent;
  friend bool operator==(const TreeNode&, const TreeNode&) = default;
};
using TreeNodes = std::vector<TreeNode>;
using NodeTree = qor_pieces::TreePiece<TreeNode>;
using NodeSignals = qor_pieces::TreeRowSignals<TreeNode>;

inline std::uint64_t key_of(const std::string& text) { return qor::row_key(text); }

class TreeTest : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    rows = qor_reactive::Signal<TreeNodes>::create({});
  }

  // Rows A > B > C > D and a root E.
  static TreeNodes chain() {
    return {{"A", std::nullopt}, {"B", "A"}, {"C", "B"}, {"D", "C"}, {"E", std::nullopt}};
  }

  // A tree over `rows`; each realised row notes its signals in `cells`.
  NodeTree tree() {
    auto cells_seen = cells;
    return NodeTree(qor_pieces::TreeSource<TreeNode>([rows = rows] { return rows.get(); },
                                                     [](const TreeNode& n) { return n.key; },
                                                     [](const TreeNode& n) { return n.parent; }),
                    [cells_seen](const NodeSignals& cell) {
                      cells_seen->push_back(cell);
                      return TestLabel(cell.key.get_untracked());
                    });
  }

  void support_trees(qor_core::SupportLevel level) {
    script().capabilities[qor_core::Cap::Tree] = level;
    script().capabilities[qor_core::Cap::TreeSections] = level;
  }

  // The tree commands sent to `node`, without the "update <name> qor.tree" head.
  Calls tree_updates(NodeId node) const {
    const std::string head = "update " + name(node) + " qor.tree ";
    Calls out;
    for (const std::string& line : calls()) {
      if (line.rfind(head, 0) == 0) out.push_back(line.substr(head.size()));
    }
    return out;
  }
  static std::string expand(const std::string& key, bool on = true) {
    return fmt::format("expand {} {}", key_of(key), on);
  }
  static std::string select(const std::vector<std::string>& keys) {
    std::vector<std::uint64_t> row_keys;
    for (const std::string& key : keys) row_keys.push_back(key_of(key));
    return fmt::format("select [{}]", fmt::join(row_keys, ", "));
  }

  qor_core::SharedTreeSource tree_source(NodeId node) {
    return qor_core::tree_source_of(node).value();
  }
  void send(NodeId node, qor_core::TreeEvent event) {
    qor_core::dispatch_event(node.bits(), std::move(event));
  }
  void expand_event(NodeId node, const std::string& key, bool on = true) {
    send(node, qor_core::TreeEvent::RowExpanded{key_of(key), on});
  }

  qor_reactive::Signal<TreeNodes> rows;
  std::shared_ptr<std::vector<NodeSignals>> cells = std::make_shared<std::vector<NodeSignals>>();
  // What the callbacks were told, one line per call.
  std::shared_ptr<Calls> told = std::make_shared<Calls>();
};

}  // namespace qor_pieces_test
