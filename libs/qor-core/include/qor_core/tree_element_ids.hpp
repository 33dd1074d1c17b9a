#pragma once
// Element ids: the names automation finds nodes by; a hidden or parked node's ids are not found.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_core/node_id.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreeElementIds : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void set_element_id(NodeId node, std::string text);
  std::vector<std::string> element_ids() const;
  std::optional<std::string> element_id(NodeId node) const;
  std::optional<NodeId> find_by_element_id(std::string_view id) const;
};

}  // namespace qor_core
