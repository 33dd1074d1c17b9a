#pragma once
// Reaches the node arena's slots in order (for reports over every live node) and lets tests age
// a slot's version.

#include <cstdint>

#include "tree/tree_data.hpp"

template <>
struct qor::detail::ArenaProbe<qor_core::NodeArena> {
  template <class F>
  static void for_each_live(const qor_core::NodeArena& arena, F&& f) {
    for (std::uint32_t index = 1; index < arena.slots_.size(); ++index) {
      const auto& slot = arena.slots_[index];
      if (slot.value) f(qor_core::NodeId{slot.version, index}, *slot.value);
    }
  }
  static void set_version(qor_core::NodeArena& arena, std::uint32_t index, std::uint32_t version) {
    arena.slots_.at(index).version = version;
  }
};
