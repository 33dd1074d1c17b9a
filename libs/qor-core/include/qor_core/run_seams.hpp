#pragma once
// The seams the run sequence calls upward through, filled once by the composition root: the
// backend launcher (the native toolkit's side of start-up) and the run hooks (automation and the
// default navigation-state store). Also the process-wide platform and toolkit names.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qor/function.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/gobject.hpp"

namespace qor_core {

// Called once, when the application's main window exists, with the backend built for it (its
// event sink already leads to the tree's event road), the window's content widget and the
// content size.
using WindowContentBuilder = qor::UniqueFunction<void(
    std::unique_ptr<Backend> backend, GRef<GObject> content, double width, double height)>;

// What a program does once its native main loop has ended (the last saves reach the disk).
using AppEnding = qor::UniqueFunction<void()>;

class BackendLauncher {
 public:
  virtual ~BackendLauncher() = default;
  // Installs the main and delayed posters on the native main loop; earlier posters stay.
  virtual void install_posters() = 0;
  // The system's preferred language tags, most preferred first.
  virtual std::vector<std::string> system_locales() = 0;
  // Runs the native application until it quits; `build` runs once on its first activation.
  // `ending` (when set) runs after the main loop, while quit signals are still caught: a second
  // one during it takes no default action and cannot cut it short.
  virtual void run_application(const AppDescription& description, WindowContentBuilder build,
                               AppEnding ending) = 0;
};

// First launcher wins. Answers whether this call installed it.
bool install_backend_launcher(std::unique_ptr<BackendLauncher> launcher);
// The installed launcher, or nullptr.
BackendLauncher* backend_launcher() noexcept;

struct RunHooks {
  // Starts automation from the environment (QOR_SCRIPT and friends); may do nothing.
  void (*start_script_from_env)() = nullptr;
  // Installs the default navigation-state store.
  void (*install_nav_state_store)() = nullptr;
  // Runs an autodrive script (QOR_AUTODRIVE's text).
  void (*run_autodrive)(std::string_view script) = nullptr;
};

// First hooks win. Answers whether this call installed them.
bool install_run_hooks(RunHooks hooks);
// The installed hooks; empty ones before install_run_hooks.
RunHooks run_hooks() noexcept;

// Set-once names: the first value stays ("mock" set by a test harness survives "gtk").
bool set_platform_name(std::string_view name);
bool set_toolkit_name(std::string_view name);
// Empty until set.
std::string_view platform_name() noexcept;
std::string_view toolkit_name() noexcept;

}  // namespace qor_core
