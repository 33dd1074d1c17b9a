#pragma once
// A list fixture: list nodes on the recording backend, a source whose rows are labels, and the
// native list's bind step played by hand.

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/view_callbacks.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace qor_core_test {

struct CountingHandle final : qor_core::RowHandle {
  void rebind(std::uint64_t row) override { rows.push_back(row); }
  std::vector<std::uint64_t> rows;
};

// Takes whatever it is offered, as a native list fills its window.
class FillLayout final : public qor_core::Layout {
 public:
  qor_core::Size measure(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>,
                         qor_core::SizeProposal proposal) const override {
    return {proposal.width.value_or(0.0), proposal.height.value_or(0.0)};
  }
  void place(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>,
             qor_core::Rect) const override {}
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const qor_core::NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
};

class ListFixture : public TreeFixture {
 protected:
  // A "qor.list" node under the root, with or without a widget, filling the window.
  qor_core::NodeId list_node(bool with_widget = true) {
    qor_core::NodeId list = tree([&](qor_core::Tree& t) {
      return qor_core::TreeStructure(t).create_node("qor.list", qor_core::LabelProps{},
                                                    std::make_shared<const FillLayout>(), {},
                                                    with_widget, false, {});
    });
    append(root(), list);
    return list;
  }

  // A list node with `source` bound to it.
  qor_core::NodeId bound(qor_core::ListSource source) {
    const qor_core::NodeId list = list_node();
    qor_core::bind_list_rows(list, std::move(source));
    return list;
  }

  // The first-visible rows reported for `list` from now on, in order (until the observer is
  // cleared).
  std::shared_ptr<std::vector<double>> record_first_visible(qor_core::NodeId list) {
    auto reported = std::make_shared<std::vector<double>>();
    qor_core::set_event_observer(qor::share_fn<void(std::uint64_t, const qor_core::TreeEvent&)>(
        [reported, list](std::uint64_t node, const qor_core::TreeEvent& event) {
          const auto* named = event.get_if<qor_core::TreeEvent::Named>();
          if (node == list.bits() && named != nullptr && named->name == "qor-list-first-visible") {
            reported->push_back(named->value);
          }
        }));
    return reported;
  }

  // A row builder making one label (text "row <n>") in a child owner of the current one.
  static qor_core::BuiltRow build_label(std::size_t row, qor_core::NodeId cell) {
    qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
    qor_reactive::with_owner(owner, [&] {
      qor_core::with_tree([&](qor_core::Tree& t) {
        qor_core::LabelProps props;
        props.text = "row " + std::to_string(row);
        qor_core::NodeId label = qor_core::TreeStructure(t).create_node(
            "qor.label", props, std::make_shared<const qor_core::LeafLayout>(), {}, true, false,
            owner);
        qor_core::TreeStructure(t).append_child(cell, label);
      });
    });
    return {owner, std::make_shared<CountingHandle>()};
  }

  std::shared_ptr<std::size_t> rows = std::make_shared<std::size_t>(0);

  qor_core::ListSource source(std::size_t count, bool measure = true) {
    *rows = count;
    qor_core::ListSource s;
    s.measure_rows = measure ? 1 : 0;
    s.row_height = 30.0;
    s.row_count = qor::share_fn<std::size_t()>([n = rows] { return *n; });
    s.row_key = qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
        [n = rows](std::size_t row) -> std::optional<std::uint64_t> {
          if (row >= *n) return std::nullopt;
          return row;
        });
    s.build_row = qor::share_fn<qor_core::BuiltRow(std::size_t, qor_core::NodeId)>(build_label);
    return s;
  }

  // Rows whose section keys are `keys`; headers are built as labels too.
  qor_core::ListSource sectioned(std::vector<std::uint64_t> keys) {
    qor_core::ListSource s = source(keys.size());
    s.sections = qor_core::ListSource::Sections{
        qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
            [keys](std::size_t row) -> std::optional<std::uint64_t> { return keys.at(row); }),
        qor::share_fn<qor_core::BuiltRow(std::size_t, qor_core::NodeId)>(build_label)};
    return s;
  }

  // A source whose guards answer as given and whose guard questions and actions are logged in
  // `actions`.
  qor_core::ListSource editable(std::size_t count, std::optional<std::size_t> reorder_to,
                                bool deletable) {
    qor_core::ListSource s = source(count);
    s.reorder = qor_core::ListSource::Reorder{
        qor::share_fn<std::optional<std::size_t>(std::size_t, std::size_t)>(
            [this, reorder_to](std::size_t from, std::size_t to) {
              actions->push_back(fmt::format("guard {} {}", from, to));
              return reorder_to;
            }),
        qor::share_fn<void(std::size_t, std::size_t)>([this](std::size_t from, std::size_t to) {
          actions->push_back(fmt::format("move {} {}", from, to));
        })};
    // The guard's value for row r is 100 + r, so a delete shows the value it was handed.
    s.delete_rows = qor_core::ListSource::Delete{
        qor::share_fn<qor_core::DeleteVerdict(std::size_t)>([deletable](std::size_t row) {
          return qor_core::DeleteVerdict{deletable, 100 + row};
        }),
        qor::share_fn<void(std::size_t, std::uint64_t)>(
            [this](std::size_t row, std::uint64_t value) {
              actions->push_back(fmt::format("delete {} {}", row, value));
            })};
    s.swipe = qor_core::ListSource::Swipe{
        qor::share_fn<std::vector<qor_core::SwipeAction>(std::size_t, bool)>([](std::size_t, bool) {
          return std::vector<qor_core::SwipeAction>{{"Archive"}, {"Flag"}};
        }),
        qor::share_fn<void(std::size_t, std::size_t, bool)>(
            [this](std::size_t row, std::size_t action, bool trailing) {
              actions->push_back(fmt::format("swipe {} {} {}", row, action, trailing));
            })};
    return s;
  }
  std::shared_ptr<std::vector<std::string>> actions = std::make_shared<std::vector<std::string>>();

  // The callbacks the tree bound the list node's native view with.
  const qor_core::ListCallbacks& callbacks_of(qor_core::NodeId list) {
    return views().lists.at(qor_testing::RecordingBackend::name_of(data().live(list).widget.get()));
  }

  // The native list binding `item` to `row`, as its bind callback does.
  qor_core::NodeId show_row(qor_core::NodeId list, GObject* item, std::size_t row,
                            bool header = false) {
    const auto key = item_key(item);
    auto acquired = tree([&](qor_core::Tree& t) {
      return qor_core::TreeLists(t).acquire_list_cell(list, key, item, header);
    });
    if (!acquired) return {};
    qor_core::NodeId cell;
    if (auto* reused =
            std::get_if<std::pair<qor_core::SharedRowHandle, qor_core::NodeId>>(&*acquired)) {
      reused->first->rebind(row);
      cell = reused->second;
    } else {
      cell = std::get<qor_core::NodeId>(*acquired);
      qor_core::BuiltRow built = build_label(row, cell);
      tree([&](qor_core::Tree& t) {
        qor_core::TreeLists(t).register_list_cell(list, key, cell, built.owner, built.handle,
                                                  header);
      });
    }
    qor_reactive::drain_effects();
    tree([&](qor_core::Tree& t) { qor_core::TreeLists(t).layout_list_row(list, key); });
    return cell;
  }

  static std::uint64_t item_key(GObject* item) { return reinterpret_cast<std::uintptr_t>(item); }

  // Item widgets of the native list, kept alive by the test.
  GObject* item(std::size_t n) {
    while (items_.size() <= n) {
      items_.push_back(
          qor_testing::RecordingBackend::make_widget("item" + std::to_string(items_.size())));
    }
    return items_[n].get();
  }

  void TearDown() override {
    // The tree's cells hold their own references until it is dropped.
    items_.clear();
    TreeFixture::TearDown();
  }

  // The tree's records, read between uses of the tree.
  qor_core::TreeData& data() {
    return *tree([](qor_core::Tree& t) { return &tree_data(t); });
  }

  std::vector<std::string> update_lines() const {
    std::vector<std::string> lines;
    for (const std::string& line : calls()) {
      if (line.rfind("update ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }

 private:
  std::vector<qor_core::GRef<GObject>> items_;
};

}  // namespace qor_core_test
