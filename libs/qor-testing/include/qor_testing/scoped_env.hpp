#pragma once

// Environment changes that last for a test's scope.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor_testing {

// Sets and unsets environment variables; every variable it touched gets its original value (or
// absence) back on destruction, in reverse order. Main thread only, like setenv itself.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(std::string_view name, std::optional<std::string_view> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  ScopedEnv& set(std::string_view name, std::string_view value);
  ScopedEnv& unset(std::string_view name);

 private:
  void remember(const std::string& name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace qor_testing
