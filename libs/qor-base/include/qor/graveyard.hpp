#pragma once
// Values and cleanups collected while a borrow is held, so that they die after it is released.
//
//   qor::Graveyard dead;          // declared before the guard: destroyed after it
//   { auto rt = borrow_runtime(); rt->unlink(owner, dead); }
//   dead.run_cleanups();          // outside any borrow

#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "qor/any_box.hpp"
#include "qor/function.hpp"

namespace qor {

class Graveyard {
 public:
  Graveyard() = default;
  Graveyard(Graveyard&&) noexcept = default;
  Graveyard& operator=(Graveyard&&) = delete;
  Graveyard(const Graveyard&) = delete;
  Graveyard& operator=(const Graveyard&) = delete;
  // Destroys the remaining values in the order they were buried. Cleanups not yet run are
  // dropped without running.
  ~Graveyard() { clear_values(); }

  void bury(AnyBox value) {
    if (value) values_.push_back(std::move(value));
  }
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, AnyBox>) void bury(T&& value) {
    values_.push_back(AnyBox::make<std::remove_cvref_t<T>>(std::forward<T>(value)));
  }

  void add_cleanup(UniqueFunction<void()> cleanup) {
    if (cleanup) cleanups_.push_back(std::move(cleanup));
  }

  // Runs the cleanups in the order they were added (also ones added meanwhile). A cleanup that
  // panics stops the run; the rest are dropped with the graveyard.
  void run_cleanups() {
    for (std::size_t i = 0; i < cleanups_.size(); ++i) {
      UniqueFunction<void()> cleanup = std::move(cleanups_[i]);
      cleanup();
    }
    cleanups_.clear();
  }

  // Destroys the values now, in the order they were buried.
  void clear_values() noexcept {
    for (std::size_t i = 0; i < values_.size(); ++i) values_[i].reset();
    values_.clear();
  }

  std::size_t value_count() const noexcept { return values_.size(); }
  std::size_t cleanup_count() const noexcept { return cleanups_.size(); }
  bool empty() const noexcept { return values_.empty() && cleanups_.empty(); }

 private:
  std::vector<AnyBox> values_;
  std::vector<UniqueFunction<void()>> cleanups_;
};

}  // namespace qor
