#pragma once
// A private preference store for each test: QOR_PREFS_DIR and the application directories point
// into a fresh temporary directory, and the store file is "<dir>/prefs/test.app.store".

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_part_preferences::test_support {

class PrefsTest : public ::testing::Test {
 protected:
  PrefsTest() {
    temp_.use_as_app_dirs();
    env_.set("QOR_APP_ID", "test.app");
  }

  std::filesystem::path prefs_dir() const { return temp_.path() / "prefs"; }
  std::filesystem::path store() const { return prefs_dir() / "test.app.store"; }

  static std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The names in the store's directory, sorted.
  std::vector<std::string> dir_names() const {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(prefs_dir(), ignored)) {
      names.push_back(entry.path().filename().native());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  qor_testing::TempDir temp_;
  qor_testing::ScopedEnv env_;
};

}  // namespace qor_part_preferences::test_support
