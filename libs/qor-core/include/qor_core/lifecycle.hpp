#pragma once
// Application lifecycle phases and command ids.

#include <cstdint>

namespace qor_core {

enum class LifecyclePhase : std::uint8_t {
  WillLaunch = 0,
  DidLaunch = 1,
  DidBecomeActive = 2,
  WillResignActive = 3,
  WillEnterForeground = 4,
  DidEnterBackground = 5,
  DidReceiveMemoryWarning = 6,
  WillTerminate = 7,
  DidExit = 8,
};

// Id of a menu item, toolbar item or named command handler.
using CommandId = std::uint64_t;

}  // namespace qor_core
