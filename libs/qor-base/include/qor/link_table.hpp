#pragma once
// Registration tables assembled from explicit contributions by the composition root, so nothing
// depends on static initialisers or on the linker keeping an object file.

#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

namespace qor {
namespace detail {
[[noreturn]] void panic_link_table_installed_twice();
[[noreturn]] void panic_link_table_installed_late();
}  // namespace detail

template <class Record>
class LinkTable {
 public:
  using Contribution = std::span<const Record> (*)();

  // Composition root (and tests) only, once, before the first read; read in the order given.
  static void install(std::initializer_list<Contribution> contributions) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.installed) detail::panic_link_table_installed_twice();
    if (s.frozen) detail::panic_link_table_installed_late();
    s.installed = true;
    s.contributions.assign(contributions.begin(), contributions.end());
  }

  // Concatenated on first call, then frozen; empty if nothing was installed.
  static std::span<const Record> records() {
    static const std::vector<Record>& all = build();
    return all;
  }

 private:
  struct State {
    std::mutex mutex;
    bool installed = false;
    bool frozen = false;
    std::vector<Contribution> contributions;
  };
  // Deliberately leaked: readable from any thread until the process ends.
  static State& state() {
    static State& s = *new State;
    return s;
  }
  static const std::vector<Record>& build() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.frozen = true;
    auto* all = new std::vector<Record>;
    for (Contribution contribution : s.contributions) {
      std::span<const Record> part = contribution();
      all->insert(all->end(), part.begin(), part.end());
    }
    return *all;
  }
};

}  // namespace qor
