#pragma once
// A list fixture: a record store of items, row builders that count their builds, the list
// source the tree was bound with, and the native list's events played by hand.

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor/any_box.hpp"
#include "qor/expected.hpp"
#include "qor/json_writer.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_model/model_store.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_reactive/diagnostics.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces_test {

struct Item {
  std::uint64_t id = 0;
  std::string title;
  bool done = false;

  std::uint64_t key_part() const { return id; }
  bool set_field(std::string_view name, const qor::AnyBox& value) {
    if (name == "title") {
      if (const auto* text = value.get_if<std::string>()) return title = *text, true;
    } else if (name == "done") {
      if (const auto* flag = value.get_if<bool>()) return done = *flag, true;
    }
    return false;
  }
  qor::Expected<qor::Unit> write_json(qor::JsonWriter& out) const {
    out.begin_object();
    out.key("id");
    out.unsigned_integer(id);
    out.end_object();
    return qor::Unit{};
  }
  static const bool& get_done(const Item& i) { return i.done; }
  static bool& set_done(Item& i) { return i.done; }
  static const std::string& get_title(const Item& i) { return i.title; }
  static std::string& set_title(Item& i) { return i.title; }
};
using ItemStore = qor_model::ModelStore<Item>;

class ListTest : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view kind, qor::AnyRef props) {
          if (const auto* list = props.get_if<qor_pieces::ListProps>()) props_seen.push_back(*list);
        });
  }

  static ItemStore store_of(std::vector<std::uint64_t> ids) {
    ItemStore store = ItemStore::create();
    for (std::uint64_t id : ids) store.push(Item{id, fmt::format("item {}", id), false});
    return store;
  }

  // A row builder of store rows: a label, noting each build.
  qor_pieces::List<qor_pieces::StoreRows>::RowBuilder store_row() {
    return qor::share_fn<qor_core::AnyPiece(const qor_pieces::StoreRows::RowSignals&)>(
        [builds = builds](const qor_pieces::StoreRows::RowSignals& row) {
          ++*builds;
          return qor_core::box_piece(TestLabel(fmt::format("item {}", row.id.get_untracked())));
        });
  }
  template <class Rows>
  typename qor_pieces::List<Rows>::RowBuilder label_row() {
    return qor::share_fn<qor_core::AnyPiece(const typename Rows::RowSignals&)>(
        [builds = builds](const typename Rows::RowSignals&) {
          ++*builds;
          return qor_core::box_piece(TestLabel("row"));
        });
  }

  // The description the tree bound `list` with.
  qor_core::SharedListSource source_of(NodeId list) {
    return qor_core::with_tree(
               [&](qor_core::Tree& t) { return qor_core::TreeLists(t).list_source(list); })
        .value();
  }
  // The native side deleting `row`: it asks the guard and hands its value to the delete.
  static void delete_through_guard(const qor_core::SharedListSource& source, std::size_t row) {
    const qor_core::DeleteVerdict verdict = (*source->delete_rows->guard)(row);
    if (verdict.allowed) (*source->delete_rows->deleter)(row, verdict.value);
  }
  std::size_t handler_count(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeHandlers(t).handlers(node).size(); });
  }
  // The native list reporting an event on `list`; the handlers run at once.
  void send(NodeId list, qor_core::TreeEvent event) {
    qor_core::dispatch_event(list.bits(), std::move(event));
  }

  // The log lines of updates to `list`, without the "update <name> qor.list" head.
  Calls list_updates(NodeId list) const {
    const std::string head = "update " + name(list) + " qor.list ";
    Calls out;
    for (const std::string& line : calls()) {
      if (line.rfind(head, 0) == 0) out.push_back(line.substr(head.size()));
    }
    return out;
  }

  // Builds `piece` in a child owner of its own; answers (node, owner).
  template <class P>
  std::pair<NodeId, qor_reactive::OwnerKey> build_owned(P piece) {
    const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
    const NodeId node =
        qor_reactive::with_owner(owner, [&] { return std::move(piece).build(root()); });
    return {node, owner};
  }
  static std::size_t effects_of(qor_reactive::OwnerKey owner) {
    return qor_reactive::owner_info(owner)->nodes.size();
  }

  std::shared_ptr<int> builds = std::make_shared<int>(0);
  std::vector<qor_pieces::ListProps> props_seen;
};

}  // namespace qor_pieces_test
