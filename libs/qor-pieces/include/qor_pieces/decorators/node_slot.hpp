#pragma once
// The cell through which a decorated build learns the node its decorated piece got. Two holders
// on one thread share it: the build and the core that the wraps carry. It is written at most once,
// when the core is built, and freed with its last holder. The count is not atomic.

#include <cstdint>
#include <optional>

#include "qor_core/node_id.hpp"

namespace qor_pieces {

class NodeSlot {
 public:
  // A new, empty slot with this one holder.
  NodeSlot() : cell_(new Cell) {}
  // Another holder of the same slot.
  NodeSlot(const NodeSlot& other) noexcept : cell_(other.cell_) {
    if (cell_ != nullptr) ++cell_->holders;
  }
  NodeSlot(NodeSlot&& other) noexcept : cell_(other.cell_) { other.cell_ = nullptr; }
  NodeSlot& operator=(const NodeSlot&) = delete;
  NodeSlot& operator=(NodeSlot&&) = delete;
  ~NodeSlot() { release(); }

  // Gives up this holder; the slot is freed with the last one.
  void release() noexcept {
    if (cell_ != nullptr && --cell_->holders == 0) delete cell_;
    cell_ = nullptr;
  }
  void fill(qor_core::NodeId node) noexcept {
    if (cell_ != nullptr) cell_->node = node;
  }
  std::optional<qor_core::NodeId> node() const noexcept {
    return cell_ != nullptr ? cell_->node : std::nullopt;
  }
  std::uint32_t holders() const noexcept { return cell_ != nullptr ? cell_->holders : 0; }

 private:
  struct Cell {
    std::uint32_t holders = 1;
    std::optional<qor_core::NodeId> node;
  };
  Cell* cell_;
};

}  // namespace qor_pieces
