#pragma once
// Lists: a list node's source and rows, the cells its native view builds, sizes and recycles,
// selection, scrolling and mode.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_subject.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_core {

class TreeLists : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void bind_list(NodeId node, ListSource source);
  // An existing cell comes back with its row handle; a new cell as its node only.
  std::optional<std::variant<std::pair<SharedRowHandle, NodeId>, NodeId>> acquire_list_cell(
      NodeId node, std::uint64_t item, GObject* widget, bool header);
  void register_list_cell(NodeId node, std::uint64_t item, NodeId cell,
                          qor_reactive::OwnerKey owner, SharedRowHandle row, bool header);
  void layout_list_row(NodeId node, std::uint64_t item);
  void set_list_row_width(NodeId node, std::uint64_t item, double width);
  double list_row_height(NodeId node, std::uint64_t item);
  // Every row the list shows measured and laid out again at its width: what decides the rows'
  // heights (fonts, style sheets, language) changed. Answers the rows whose height changed.
  std::vector<std::uint64_t> remeasure_list_rows(NodeId node);
  std::vector<std::uint64_t> list_cell_keys(NodeId node) const;
  void release_list_row(NodeId node, std::uint64_t item);
  void remove_list_row(NodeId node, std::uint64_t item);
  void park_list_row_copy(NodeId node, std::uint64_t item);
  void refresh_list(NodeId node);
  bool set_list_rows(NodeId node, std::vector<std::array<std::uint64_t, 3>> rows);
  void list_scroll_to_end(NodeId node);
  void list_scroll_to_row(NodeId node, std::uint64_t row);
  bool select_list_rows(NodeId node, std::vector<std::uint64_t> rows);
  void set_list_mode(NodeId node, std::uint8_t mode);
  std::optional<SharedListSource> list_source(NodeId node) const;
  // Drops a cell node that was acquired but never registered: its row builder failed.
  void discard_cell(NodeId cell);
};

}  // namespace qor_core
