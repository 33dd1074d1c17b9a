#pragma once
// A node's selection as its value snapshot keeps it: written when a node is made, by the props
// updates that select and by the accessible selection.

#include <cstdint>
#include <string>

#include "tree/tree_data.hpp"

namespace qor_core {

// The selected index of a node with nothing selected.
inline constexpr std::uint64_t kNoSelection = ~std::uint64_t{0};

// The selected index as the snapshot's value: all ones (none) gives -1.
inline double signed_value(std::uint64_t selected) {
  return static_cast<double>(static_cast<std::int64_t>(selected));
}

// The option a picker shows: the selected one, the first for a negative index, empty past the end.
inline void recompute_picker_text(Node& n) {
  std::int64_t index = static_cast<std::int64_t>(n.selected);
  if (index < 0) index = 0;
  const auto at = static_cast<std::uint64_t>(index);
  n.text = at < n.options.size() ? n.options[at] : std::string();
}

}  // namespace qor_core
