#include "qor/thread_slot.hpp"

#include <string>
#include <vector>

#include "qor/panic.hpp"

namespace qor::detail {

// The slots this thread has used, oldest first. Trivially destructible, so it stays readable while
// the thread's other per-thread objects are destroyed.
struct SlotRegistry {
  std::vector<SlotBase*>* slots = nullptr;
  bool exited = false;  // the reaper has run: no slot may be created any more

  static SlotBase* newest_alive(SlotRegistry& registry) noexcept {
    if (registry.slots == nullptr) return nullptr;
    for (auto it = registry.slots->rbegin(); it != registry.slots->rend(); ++it) {
      if ((*it)->state_ == SlotState::Alive) return *it;
    }
    return nullptr;
  }

  static void teardown_all(SlotRegistry& registry) noexcept {
    // A record's destructor may create another record; that one is torn down too.
    while (SlotBase* slot = newest_alive(registry)) slot->destroy_(slot);
  }

  static void forget_all(SlotRegistry& registry) noexcept {
    if (registry.slots == nullptr) return;
    for (SlotBase* slot : *registry.slots) {
      slot->state_ = SlotState::Empty;
      slot->value_ = nullptr;
      slot->enrolled_ = false;
    }
    registry.slots->clear();
  }
};

namespace {

thread_local constinit SlotRegistry t_registry{};

// Its destructor is the thread's reaper; it is armed by the first slot the thread uses.
struct Reaper {
  bool armed = false;
  ~Reaper() {
    SlotRegistry::teardown_all(t_registry);
    t_registry.exited = true;
    delete t_registry.slots;
    t_registry.slots = nullptr;
  }
};

thread_local Reaper t_reaper;

}  // namespace

void SlotBase::enroll() {
  enrolled_ = true;
  if (t_registry.exited) return;
  t_reaper.armed = true;
  if (t_registry.slots == nullptr) t_registry.slots = new std::vector<SlotBase*>;
  t_registry.slots->push_back(this);
}

void SlotBase::panic_reentrant() const { panic(std::string(name_) + ": reentrant init"); }

void SlotBase::panic_destroyed() {
  panic("cannot access a Thread Local Storage value during or after destruction");
}

bool SlotBase::thread_exited() noexcept { return t_registry.exited; }

}  // namespace qor::detail

namespace qor {

void teardown_thread_state() noexcept { detail::SlotRegistry::teardown_all(detail::t_registry); }

void reset_thread_state_for_tests() noexcept {
  detail::SlotRegistry::teardown_all(detail::t_registry);
  detail::SlotRegistry::forget_all(detail::t_registry);
}

}  // namespace qor
