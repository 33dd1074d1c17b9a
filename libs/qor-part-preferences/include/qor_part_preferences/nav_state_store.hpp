#pragma once
// The default navigation-state store: each named piece of navigation state is kept in the
// preference store under "qor.nav." followed by its name. Main thread.

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "qor/function.hpp"
#include "qor_core/nav_state_store.hpp"

namespace qor_part_preferences {

class PrefsNavStateStore final : public qor_core::NavStateStore {
 public:
  // Hands a changed text to the preference store under its full key.
  using Writer = qor::SharedFn<void(std::string key, std::string text)>;

  // Writes each change at once, on the calling thread.
  PrefsNavStateStore() = default;
  // Hands each change to `write` (a program queues it to be written off the main thread); the
  // store answers the texts it handed over without reading them back.
  explicit PrefsNavStateStore(Writer write) : write_(std::move(write)) {}

  std::optional<std::string> get(std::string_view name) override;
  // A write the store refuses is dropped: the selection is only lost for the next launch.
  void set(std::string_view name, std::string_view text) override;

 private:
  Writer write_;
  // The last text set under each full key: a section switch compares with it instead of
  // reading the preference store, which waits for any write in progress.
  std::map<std::string, std::string, std::less<>> latest_;
  // Full keys read while the store did not answer: the text set first under each is the one the
  // view opened with for want of the stored one, and is not written over it.
  std::set<std::string, std::less<>> unread_;
};

// Installs a PrefsNavStateStore as the core's navigation-state store for this thread.
void install_nav_state_store();

}  // namespace qor_part_preferences
