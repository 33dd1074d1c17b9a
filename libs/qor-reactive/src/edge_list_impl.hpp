#pragma once
// The dependency lists of a node: a growable array of edges with a 32-bit count. Half the size of
// a std::vector header, and its length is read without a division by the edge size, which the
// tracked read and the marking walk do for every edge they pass.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "qor_reactive/keys.hpp"
#include "qor_reactive/read_path.hpp"

namespace qor_reactive {

// One end of a dependency edge. `mirror` is the position of the matching entry in the other
// node's list, so an edge is removed without a search.
struct Edge {
  NodeKey node;
  std::uint32_t mirror = 0;
};

class EdgeList {
 public:
  EdgeList() noexcept = default;
  EdgeList(const EdgeList&) = delete;
  EdgeList& operator=(const EdgeList&) = delete;
  EdgeList(EdgeList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  EdgeList& operator=(EdgeList&& other) noexcept {
    EdgeList taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~EdgeList() { ::operator delete(data_); }

  void swap(EdgeList& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const noexcept { return size_; }
  std::uint32_t count() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::size_t capacity() const noexcept { return capacity_; }
  bool full() const noexcept { return size_ == capacity_; }

  Edge& operator[](std::size_t i) noexcept { return data_[i]; }
  const Edge& operator[](std::size_t i) const noexcept { return data_[i]; }
  Edge& back() noexcept { return data_[size_ - 1]; }
  const Edge& back() const noexcept { return data_[size_ - 1]; }
  Edge* begin() noexcept { return data_; }
  Edge* end() noexcept { return data_ + size_; }
  const Edge* begin() const noexcept { return data_; }
  const Edge* end() const noexcept { return data_ + size_; }

  void push_back(const Edge& edge) {
    if (size_ == capacity_) grow();
    data_[size_++] = edge;
  }
  void pop_back() noexcept { --size_; }
  void clear() noexcept { size_ = 0; }
  // Only ever shrinks.
  void truncate(std::size_t count) noexcept {
    if (count < size_) size_ = static_cast<std::uint32_t>(count);
  }

 private:
  [[gnu::noinline]] void grow() {
    if (capacity_ >= 0x8000'0000u) std::abort();  // a list that would wrap its count
    std::uint32_t wanted = capacity_ == 0 ? 2 : capacity_ * 2;
    auto* fresh = static_cast<Edge*>(::operator new(sizeof(Edge) * wanted));
    if (size_ != 0) std::memcpy(static_cast<void*>(fresh), data_, sizeof(Edge) * size_);
    ::operator delete(data_);
    data_ = fresh;
    capacity_ = wanted;
  }

  friend struct EdgeListLayout;

  Edge* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

// The layout the inline first read relies on (read_path.hpp).
struct EdgeListLayout {
  static_assert(offsetof(EdgeList, data_) == 0);
  static_assert(offsetof(EdgeList, size_) == detail::kEdgeListCountAt);
  static_assert(offsetof(EdgeList, capacity_) == detail::kEdgeListCapacityAt);
};

}  // namespace qor_reactive
