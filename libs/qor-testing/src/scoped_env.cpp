// Scoped environment changes for tests.
#include "qor_testing/scoped_env.hpp"

#include <algorithm>
#include <cstdlib>

namespace qor_testing {

ScopedEnv::ScopedEnv(std::string_view name, std::optional<std::string_view> value) {
  if (value) {
    set(name, *value);
  } else {
    unset(name);
  }
}

ScopedEnv::~ScopedEnv() {
  // Each name appears once in saved_, with the value it had before its first change, or none if it
  // was unset; none is restored by removing the variable.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

// Must run before the variable is changed. A second change of the same name keeps the first saved
// value: with A=1 at the start, set to 2 and then 3, the destructor restores 1.
void ScopedEnv::remember(const std::string& name) {
  const bool known = std::any_of(saved_.begin(), saved_.end(),
                                 [&](const auto& entry) { return entry.first == name; });
  if (known) return;
  const char* value = std::getenv(name.c_str());
  saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

ScopedEnv& ScopedEnv::set(std::string_view name, std::string_view value) {
  const std::string key(name);
  remember(key);
  ::setenv(key.c_str(), std::string(value).c_str(), 1);
  return *this;
}

ScopedEnv& ScopedEnv::unset(std::string_view name) {
  const std::string key(name);
  remember(key);
  ::unsetenv(key.c_str());
  return *this;
}

}  // namespace qor_testing
