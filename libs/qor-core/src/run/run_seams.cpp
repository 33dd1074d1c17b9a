// The set-once cells behind the run sequence's upward seams.
#include "qor_core/run_seams.hpp"

#include "qor/set_once.hpp"

namespace qor_core {
namespace {

constinit qor::SetOnce<std::unique_ptr<BackendLauncher>> launcher_cell;
constinit qor::SetOnce<RunHooks> hooks_cell;
constinit qor::SetOnce<std::string> platform_cell;
constinit qor::SetOnce<std::string> toolkit_cell;

// An unset cell gives a null pointer, which becomes an empty view, so a name that was never set
// reads the same as one set to "". The view points at the string the cell holds and owns nothing.
std::string_view text_of(const qor::SetOnce<std::string>& cell) noexcept {
  const std::string* value = cell.get();
  return value != nullptr ? std::string_view(*value) : std::string_view();
}

}  // namespace

bool install_backend_launcher(std::unique_ptr<BackendLauncher> launcher) {
  return launcher_cell.set(std::move(launcher));
}

// Two things can be missing: the cell may be unset, or it may hold a null pointer. Both come out
// as nullptr, and the cell keeps ownership of the launcher.
BackendLauncher* backend_launcher() noexcept {
  const auto* launcher = launcher_cell.get();
  return launcher != nullptr ? launcher->get() : nullptr;
}

bool install_run_hooks(RunHooks hooks) { return hooks_cell.set(hooks); }

// Hands out a copy, default-built while nothing is installed.
RunHooks run_hooks() noexcept {
  const RunHooks* hooks = hooks_cell.get();
  return hooks != nullptr ? *hooks : RunHooks{};
}

bool set_platform_name(std::string_view name) { return platform_cell.set(std::string(name)); }
bool set_toolkit_name(std::string_view name) { return toolkit_cell.set(std::string(name)); }
std::string_view platform_name() noexcept { return text_of(platform_cell); }
std::string_view toolkit_name() noexcept { return text_of(toolkit_cell); }

}  // namespace qor_core
