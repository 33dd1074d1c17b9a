#pragma once
// A growable list of node keys for the effect queue and the list a drain works through. The
// marking walk makes room for all of a node's direct subscribers at once and then appends through
// a plain pointer, with no capacity check per queued effect.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "qor_reactive/keys.hpp"

namespace qor_reactive {

class KeyList {
 public:
  KeyList() noexcept = default;
  KeyList(const KeyList&) = delete;
  KeyList& operator=(const KeyList&) = delete;
  KeyList(KeyList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        end_(std::exchange(other.end_, nullptr)),
        limit_(std::exchange(other.limit_, nullptr)) {}
  KeyList& operator=(KeyList&& other) noexcept {
    KeyList taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~KeyList() { ::operator delete(data_); }

  // Field by field: the marking walk has just stored the effect queue's end on its own, and the
  // compiler's paired 16-byte load of the two first fields then waited for that store to land
  // instead of taking its value forwarded (once per drain, the cost of several effect runs).
  void swap(KeyList& other) noexcept {
    NodeKey* data = other.data_;
    NodeKey* end = other.end_;
    NodeKey* limit = other.limit_;
    asm("" : "+r"(data), "+r"(end));  // keeps the loads apart
    other.data_ = data_;
    other.end_ = end_;
    other.limit_ = limit_;
    data_ = data;
    end_ = end;
    limit_ = limit;
  }

  std::size_t size() const noexcept { return static_cast<std::size_t>(end_ - data_); }
  bool empty() const noexcept { return end_ == data_; }
  NodeKey* data() noexcept { return data_; }
  NodeKey* begin() noexcept { return data_; }
  NodeKey* end() noexcept { return end_; }
  const NodeKey* begin() const noexcept { return data_; }
  const NodeKey* end() const noexcept { return end_; }
  NodeKey& operator[](std::size_t i) noexcept { return data_[i]; }
  void clear() noexcept { end_ = data_; }

  // Room for `count` more keys; the caller then appends through the pointer end() answers and
  // hands the new end back with set_end.
  void make_room(std::size_t count) {
    if (static_cast<std::size_t>(limit_ - end_) < count) [[unlikely]]
      grow(count);
  }
  void set_end(NodeKey* end) noexcept { end_ = end; }

 private:
  // At least twice the capacity, so that a list filled a few keys at a time grows seldom.
  [[gnu::noinline]] void grow(std::size_t count) {
    std::size_t size = this->size();
    std::size_t capacity = static_cast<std::size_t>(limit_ - data_);
    std::size_t wanted = capacity < 8 ? 16 : capacity * 2;
    if (wanted < size + count) wanted = size + count;
    auto* fresh = static_cast<NodeKey*>(::operator new(sizeof(NodeKey) * wanted));
    if (size != 0) std::memcpy(static_cast<void*>(fresh), data_, sizeof(NodeKey) * size);
    ::operator delete(data_);
    data_ = fresh;
    end_ = fresh + size;
    limit_ = fresh + wanted;
  }

  NodeKey* data_ = nullptr;
  NodeKey* end_ = nullptr;
  NodeKey* limit_ = nullptr;
};

}  // namespace qor_reactive
