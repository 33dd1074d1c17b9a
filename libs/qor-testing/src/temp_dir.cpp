// Temporary directories for tests.
#include "qor_testing/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qor_testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An unset, empty or relative TMPDIR falls back to /tmp, so the directory doesn't depend on
  // where the test was started: "build" fails the test for a leading slash.
  std::string pattern = (base != nullptr && base[0] == '/') ? base : "/tmp";
  pattern += "/qor-test-XXXXXX";
  // mkdtemp writes the chosen name over the six X in place, so pattern holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal in ignored instead of throwing from the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

// Sets only variables; the directories below path_ are not created here.
void TempDir::use_as_app_dirs() {
  env_.set("HOME", path_.native())
      .set("XDG_DATA_HOME", (path_ / ".local/share").native())
      .set("XDG_CONFIG_HOME", (path_ / ".config").native())
      .set("XDG_CACHE_HOME", (path_ / ".cache").native())
      .set("XDG_STATE_HOME", (path_ / ".local/state").native())
      .set("QOR_PREFS_DIR", (path_ / "prefs").native())
      .unset("QOR_DATA_DIR")
      .unset("QOR_CACHE_DIR");
}

}  // namespace qor_testing
