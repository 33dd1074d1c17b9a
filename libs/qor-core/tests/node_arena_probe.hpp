#pragma once
// Lets tests age a node slot's version, so they reach the end of a slot's versions without
// billions of removals.

#include <cstdint>

#include "tree/tree_data.hpp"

template <>
struct qor::detail::ArenaProbe<qor_core::NodeArena> {
  // Puts the slot at `index` at `version` (odd: occupied, as the live node there).
  static void set_version(qor_core::NodeArena& arena, std::uint32_t index, std::uint32_t version) {
    arena.slots_.at(index).version = version;
  }
};
