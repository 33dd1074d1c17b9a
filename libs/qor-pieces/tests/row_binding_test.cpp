// Binding recycled rows to their current key: the row's signals, its indent level and its
// element id follow the key; the build only names the node after the build-time key.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_pieces/decorators/row_binding.hpp"
#include "qor_pieces/structure/indent.hpp"
#include "qor_pieces/structure/keyed_rows.hpp"

namespace qor_pieces_test::row_binding_test {
namespace {

using qor_pieces::BoundRowKey;
using qor_pieces::row_key_of;
using Rows = qor_pieces::KeyedRows<std::string, std::string>;

class RowBindings : public LeavesTest {
 protected:
  void SetUp() override {
    LeavesTest::SetUp();
    rows->refresh();
    ids->refresh();
    // The row's signals outlive the owner of the build, as a realised cell's do.
    data_owner = qor_reactive::create_child_owner();
    cell = qor_reactive::with_owner(data_owner, [&] { return *rows->row_signals_at(0); });
    key = qor_reactive::with_owner(data_owner, [] {
      return qor_reactive::Signal<BoundRowKey>::create({row_key_of("alpha"), 0});
    });
  }
  void TearDown() override {
    qor_reactive::dispose_owner(data_owner);
    LeavesTest::TearDown();
  }
  std::optional<std::string> element_id(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeElementIds(t).element_id(node); });
  }
  std::size_t id_updates(NodeId node) const {
    return calls_starting("accessibility " + name(node)).size();
  }
  qor_pieces::RowBinding binding(bool with_ids) {
    return qor_pieces::keyed_row_binding<std::string, std::string>(
        rows, cell, key, level,
        with_ids ? std::optional(qor_pieces::row_ids_from<std::string>(ids)) : std::nullopt);
  }

  // Rows keyed by their own text; "gamma" has no element id.
  std::shared_ptr<Rows> rows = Rows::of(
      [] {
        return std::vector<std::string>{"alpha", "beta", "gamma"};
      },
      [](const std::string& row) { return row; });
  std::shared_ptr<Rows> ids = Rows::of(
      [] {
        return std::vector<std::string>{"row:alpha", "row:beta"};
      },
      [](const std::string& id) { return id.substr(4); });
  Rows::RowSignals cell{qor_reactive::Signal<std::string>(), qor_reactive::Signal<std::string>()};
  qor_reactive::Signal<BoundRowKey> key;
  qor_reactive::OwnerKey data_owner;
  qor_pieces::IndentLevel level = qor_pieces::make_indent_level(0.0);
};

TEST_F(RowBindings, TheBuildNamesTheNodeAfterTheBuildTimeKeyOnly) {
  const NodeId node = build(TestLabel("x").row_binding(binding(true)));
  EXPECT_EQ(element_id(node), "row:alpha");
  EXPECT_EQ(id_updates(node), 1U);
  EXPECT_EQ(cell.row.get_untracked(), "alpha");
  EXPECT_EQ(*level->borrow(), 0.0);
}

TEST_F(RowBindings, ANewKeyRefreshesTheRowTheLevelAndTheId) {
  const NodeId node = build(TestLabel("x").row_binding(binding(true)));
  clear_calls();
  key.set({row_key_of("beta"), 2});
  settle();
  EXPECT_EQ(cell.row.get_untracked(), "beta");
  EXPECT_EQ(cell.key.get_untracked(), "beta");
  EXPECT_EQ(*level->borrow(), 2.0);
  EXPECT_EQ(element_id(node), "row:beta");
  EXPECT_EQ(id_updates(node), 1U);

  // A key without an id keeps the last id; the row and level still follow.
  clear_calls();
  key.set({row_key_of("gamma"), 1});
  settle();
  EXPECT_EQ(cell.row.get_untracked(), "gamma");
  EXPECT_EQ(*level->borrow(), 1.0);
  EXPECT_EQ(element_id(node), "row:beta");
  EXPECT_EQ(id_updates(node), 0U);

  // A key the rows no longer hold leaves the row's signals as they are.
  key.set({row_key_of("omega"), 0});
  settle();
  EXPECT_EQ(cell.row.get_untracked(), "gamma");
  EXPECT_EQ(*level->borrow(), 0.0);
}

TEST_F(RowBindings, WithoutIdsNoElementIdIsSet) {
  const NodeId node = build(TestLabel("x").row_binding(binding(false)));
  key.set({row_key_of("beta"), 0});
  settle();
  EXPECT_EQ(cell.row.get_untracked(), "beta");
  EXPECT_EQ(element_id(node), std::nullopt);
  EXPECT_EQ(id_updates(node), 0U);
}

TEST_F(RowBindings, TheNodeIsMarkedTweaked) {
  const NodeId node = build(TestLabel("x").row_binding(binding(false)));
  script().replace_widgets = true;
  qor_core::with_tree(
      [&](qor_core::Tree& t) { qor_core::TreeNodeProps(t).selectable(node, true); });
  EXPECT_TRUE(log->contains("BEFORE the tweak"));
}

TEST_F(RowBindings, TheBindingEndsWithTheBuildsOwner) {
  const NodeId node = build(TestLabel("x").row_binding(binding(true)));
  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  key.set({row_key_of("beta"), 3});
  settle();
  EXPECT_EQ(element_id(node), "row:alpha");
  EXPECT_EQ(cell.row.get_untracked(), "alpha");
  EXPECT_EQ(*level->borrow(), 0.0);
}

}  // namespace
}  // namespace qor_pieces_test::row_binding_test
