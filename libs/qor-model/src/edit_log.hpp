#pragma once
// The recent edits of a store's records with the positions they touched, for readers that follow
// the list without reading every record again. Nothing is kept until a reader starts the log;
// from then on the last `kKept` edits are. Changed only under the store's write lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "qor_model/store_edits.hpp"
#include "record_order.hpp"

namespace qor_model {

class EditLog {
 public:
  static constexpr std::size_t kKept = 1024;

  struct Entry {
    StoreEdit edit;
    RecordOrder::Slot slot = RecordOrder::kNone;  // where the touched record lives
  };

  // The number of edits so far, kept or not.
  std::uint64_t sequence() const noexcept { return sequence_; }
  bool started() const noexcept { return started_.load(std::memory_order_relaxed); }
  // Readers may start it under the read lock; edits from then on are kept.
  void start() noexcept { started_.store(true, std::memory_order_relaxed); }

  void note(ChangeKind kind, RecordOrder::Slot slot, std::size_t position, std::size_t to = 0) {
    ++sequence_;
    if (!started()) {
      kept_from_ = sequence_;
      return;
    }
    entries_.push_back({StoreEdit{kind, position, to}, slot});
    if (entries_.size() > kKept) {
      entries_.pop_front();
      ++kept_from_;
    }
  }
  // An edit that changes every record (a load): readers from before it read everything again.
  void note_all() {
    ++sequence_;
    entries_.clear();
    kept_from_ = sequence_;
  }

  // Visits the edits after `sequence` in order; false, visiting nothing, when some of them are
  // no longer kept.
  template <class Visit>
  bool since(std::uint64_t sequence, Visit&& visit) const {
    if (sequence < kept_from_ || sequence > sequence_) return false;
    for (auto at = entries_.begin() + static_cast<std::ptrdiff_t>(sequence - kept_from_);
         at != entries_.end(); ++at) {
      visit(*at);
    }
    return true;
  }

 private:
  std::deque<Entry> entries_;
  // entries_ holds the edits numbered kept_from_ + 1 up to sequence_.
  std::uint64_t kept_from_ = 0;
  std::uint64_t sequence_ = 0;
  std::atomic<bool> started_{false};
};

}  // namespace qor_model
