#pragma once

// A temporary directory for one test, optionally standing in for the user's home.

#include <filesystem>

#include "qor_testing/scoped_env.hpp"

namespace qor_testing {

// A fresh directory under $TMPDIR (or /tmp), removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const noexcept { return path_; }

  // Points HOME at the directory, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and
  // XDG_STATE_HOME at their usual places below it and QOR_PREFS_DIR at "prefs" below it, and
  // unsets QOR_DATA_DIR and QOR_CACHE_DIR, which would take precedence. Nothing is created.
  // Restored on destruction.
  void use_as_app_dirs();

 private:
  std::filesystem::path path_;
  ScopedEnv env_;
};

}  // namespace qor_testing
