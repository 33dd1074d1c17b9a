#pragma once
// Where navigation pieces keep their state across runs (the selected section, for instance), each
// piece under a name of its own. The core holds one store per thread; the application may install
// its own, and the run sequence installs the default one otherwise. Main thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qor_core {

class NavStateStore {
 public:
  virtual ~NavStateStore() = default;
  // The text stored under `name`, or none.
  virtual std::optional<std::string> get(std::string_view name) = 0;
  // Stores `text` under `name`; a store that cannot keep it drops it.
  virtual void set(std::string_view name, std::string_view text) = 0;
};

// Installs `store` for this thread, replacing the previous one.
void set_nav_state_store(std::shared_ptr<NavStateStore> store);
bool has_nav_state_store();
// Asks the installed store; none when no store is installed.
std::optional<std::string> nav_state_load(std::string_view name);
// Hands the text to the installed store; nothing when no store is installed.
void nav_state_save(std::string_view name, std::string_view text);

}  // namespace qor_core
