#pragma once
// What the window registry asks of a native window: a state, or a frame.

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace qor_core {

enum class WindowState : std::uint8_t { Normal = 0, Minimized = 1, Maximized = 2, Fullscreen = 3 };

// A state (0), or a frame (2) with an optional origin and an optional size. Value 1 is unused.
namespace window_command {
struct SetState {
  WindowState state = WindowState::Normal;
  friend bool operator==(const SetState&, const SetState&) = default;
};
struct Unused {
  friend bool operator==(const Unused&, const Unused&) = default;
};
struct SetFrame {
  std::optional<std::pair<double, double>> origin;
  std::optional<std::pair<double, double>> size;
  friend bool operator==(const SetFrame&, const SetFrame&) = default;
};
}  // namespace window_command
using WindowCommand =
    std::variant<window_command::SetState, window_command::Unused, window_command::SetFrame>;

}  // namespace qor_core
