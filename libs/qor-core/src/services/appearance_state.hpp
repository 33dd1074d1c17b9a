#pragma once
// The thread's appearance record: the dark-mode and reduce-motion signals, automation's input
// modifiers and the search node of each window.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/search_reveal.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_core {

struct AppearanceState {
  std::optional<qor_reactive::Signal<bool>> dark_mode;  // created on first read
  std::uint8_t modifier_a = 2;
  std::uint8_t modifier_b = 2;
  std::uint8_t modifier_c = 2;
  // Created by the first piece that follows the setting; holds override-or-system.
  std::optional<qor_reactive::Signal<bool>> reduce_motion_signal;
  std::vector<std::pair<NodeId, NodeId>> search_nodes;  // (window root, search node)
  struct RevealEntry {
    std::uint64_t number = 0;
    NodeId window;
    SearchReveal reveal;
  };
  std::vector<RevealEntry> search_reveals;  // registration order
  std::uint64_t next_reveal = 1;
};

qor::BorrowCell<AppearanceState>& appearance_state();

}  // namespace qor_core
