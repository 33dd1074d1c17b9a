// The process-wide table of interned key texts.

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "qor/panic.hpp"
#include "qor_model/model_key.hpp"

namespace qor_model {
namespace {

struct InternerState {
  std::shared_mutex lock;
  bool poisoned = false;
  // Every text is kept in a shared string, so that the map's views stay valid. A "static" text is
  // copied too: a caller's view of anything but a literal would dangle in a table that lives
  // until the process ends.
  std::deque<std::shared_ptr<const std::string>> table;
  std::unordered_map<std::string_view, std::uint64_t> parts;
};

InternerState& interner() {
  static InternerState& state = *new InternerState;
  return state;
}

[[noreturn]] void panic_poisoned() { qor::panic("key interner poisoned"); }

// Marks the table poisoned when an exception leaves the write section.
class InternerWrite {
 public:
  explicit InternerWrite(InternerState& state)
      : lock_(state.lock), state_(state), uncaught_(std::uncaught_exceptions()) {
    if (state_.poisoned) panic_poisoned();
  }
  InternerWrite(const InternerWrite&) = delete;
  InternerWrite& operator=(const InternerWrite&) = delete;
  ~InternerWrite() {
    if (std::uncaught_exceptions() > uncaught_) state_.poisoned = true;
  }

 private:
  std::unique_lock<std::shared_mutex> lock_;
  InternerState& state_;
  int uncaught_;
};

template <class MakeEntry>
std::uint64_t intern_text(std::string_view text, MakeEntry&& make_entry) {
  InternerState& state = interner();
  {
    std::shared_lock read(state.lock);
    if (state.poisoned) panic_poisoned();
    auto found = state.parts.find(text);
    if (found != state.parts.end()) return found->second;
  }
  InternerWrite write(state);
  auto found = state.parts.find(text);
  if (found != state.parts.end()) return found->second;
  std::uint64_t part = kTextPartBase + state.table.size();
  const std::shared_ptr<const std::string>& entry = state.table.emplace_back(make_entry());
  state.parts.emplace(std::string_view(*entry), part);
  return part;
}

}  // namespace

std::uint64_t KeyInterner::intern(std::string_view static_text) {
  return intern_text(static_text, [&] { return std::make_shared<const std::string>(static_text); });
}

std::uint64_t KeyInterner::intern(std::shared_ptr<const std::string> text) {
  std::string_view view = *text;
  return intern_text(view, [&] { return std::move(text); });
}

std::uint64_t KeyInterner::intern_owned(std::string text) {
  std::string_view view = text;
  return intern_text(view, [&] { return std::make_shared<const std::string>(std::move(text)); });
}

std::uint64_t KeyPart::intern(const KeyPart& part) {
  return std::visit(
      [](const auto& value) -> std::uint64_t {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::uint64_t>) {
          return value;
        } else if constexpr (std::is_same_v<V, StaticText>) {
          return KeyInterner::intern(value);
        } else if constexpr (std::is_same_v<V, SharedText>) {
          return KeyInterner::intern(value);
        } else {
          return KeyInterner::intern_owned(value);
        }
      },
      part.value_);
}

}  // namespace qor_model
