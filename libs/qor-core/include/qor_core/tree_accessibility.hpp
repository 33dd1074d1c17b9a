#pragma once
// Accessibility and focus: a node's accessible record, keyboard focus and the state assistive
// technologies read (selection, text and value).

#include <cstdint>
#include <optional>
#include <string>

#include "qor_core/accessibility.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_subject.hpp"

namespace qor_core {

class TreeAccessibility : public TreeSubject {
 public:
  using TreeSubject::TreeSubject;

  void set_accessibility(NodeId node, const AccessibilityInfo& partial);
  void focus(NodeId node, bool take);
  void set_focusable(NodeId node, bool focusable);
  void set_focused(NodeId node, bool focused);
  void set_selected(NodeId node, bool has_index, std::int64_t index);
  void set_text_and_value(NodeId node, std::string text, double value);
  std::optional<AccessibilityInfo> accessibility(NodeId node) const;
};

}  // namespace qor_core
