#pragma once
// The shared state behind every handle of one store, and its lock sections.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "qor/any_box.hpp"
#include "qor_model/model_store.hpp"

namespace qor_model {

struct StoreState {
  std::shared_mutex lock;
  bool poisoned = false;  // set when a write section ends by an exception; never cleared
  const RecordOps* ops = nullptr;
  std::vector<qor::AnyBox> records;
  std::unordered_map<std::uint64_t, std::size_t> index;
  bool stale = false;  // the index no longer matches the positions; false outside write sections

  std::uint64_t key_at(std::size_t position) const { return ops->key(records[position]); }
  // The position the index names for `key`, when it names a record.
  std::optional<std::size_t> indexed(std::uint64_t key) const {
    auto found = index.find(key);
    if (found == index.end() || found->second >= records.size()) return std::nullopt;
    return found->second;
  }
  // The first record in list order with `key`.
  std::optional<std::size_t> scan(std::uint64_t key) const {
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (key_at(i) == key) return i;
    }
    return std::nullopt;
  }
  // For a key several records share, the last keeps the entry.
  void rebuild_index() {
    index.clear();
    for (std::size_t i = 0; i < records.size(); ++i) index[key_at(i)] = i;
    stale = false;
  }
  void rebuild_if_stale() {
    if (stale) rebuild_index();
  }
};

[[noreturn]] void panic_store_poisoned();

class ReadSection {
 public:
  explicit ReadSection(StoreState& state) : lock_(state.lock), state_(state) {
    if (state_.poisoned) panic_store_poisoned();
  }
  StoreState* operator->() const noexcept { return &state_; }
  StoreState& operator*() const noexcept { return state_; }

 private:
  std::shared_lock<std::shared_mutex> lock_;
  StoreState& state_;
};

// Poisons the store when an exception leaves the section while it holds the lock.
class WriteSection {
 public:
  explicit WriteSection(StoreState& state)
      : lock_(state.lock), state_(state), uncaught_(std::uncaught_exceptions()) {
    if (state_.poisoned) panic_store_poisoned();
  }
  WriteSection(const WriteSection&) = delete;
  WriteSection& operator=(const WriteSection&) = delete;
  ~WriteSection() {
    if (std::uncaught_exceptions() > uncaught_) state_.poisoned = true;
  }
  StoreState* operator->() const noexcept { return &state_; }
  StoreState& operator*() const noexcept { return state_; }

 private:
  std::unique_lock<std::shared_mutex> lock_;
  StoreState& state_;
  int uncaught_;
};

}  // namespace qor_model
