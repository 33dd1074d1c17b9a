/*
 * Checks how an application id is made fit to serve as a directory name, where the id comes from,
 * and which directory is chosen for config, data and cache. Each test sets the environment through
 * ScopedEnv and then reads the result back. The built-in id is state of the whole process, so the
 * test that changes it ends by putting the framework's id back.
 */
#include "qor/app_dirs.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "qor_testing/scoped_env.hpp"

namespace qor::app_dirs_test {
namespace {

using qor_testing::ScopedEnv;

TEST(SanitizeAppId, ReplacesUnsafeCharactersAndTrims) {
  // Replacement comes before trimming, so a leading newline turns into "_" and survives. It works
  // by character, not by byte: C2 80 C2 9F is two controls and gives two underscores. What ends up
  // empty, "." or ".." falls back to "qor-app", while "..." is kept.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"dev.example.App", "dev.example.App"},
      {"My App", "My App"},
      {"a/b:c", "a_b_c"},
      {"\"*<>?\\|", "_______"},
      {"tab\there", "tab_here"},
      {"del\x7f", "del_"},
      {"c1\xc2\x80\xc2\x9f", "c1__"},
      {"nbsp\xc2\xa0kept", "nbsp\xc2\xa0kept"},
      {"  padded  ", "padded"},
      {"\xe3\x80\x80wide\xe2\x80\x83", "wide"},  // U+3000 and U+2003 are white space
      {" \xc2\x85x", "_x"},                      // U+0085 is a control first, so it stays as "_"
      {"\n x", "_ x"},
      {"é☃", "é☃"},
      {" . ", "qor-app"},
      {"..", "qor-app"},
      {".", "qor-app"},
      {"", "qor-app"},
      {"   ", "qor-app"},
      {"...", "..."},
      {"bad\xff", "bad\xef\xbf\xbd"},
  };
  for (const auto& [id, safe] : cases) {
    EXPECT_EQ(sanitize_app_id(id), safe) << '"' << id << '"';
  }
}

TEST(AppId, UsesQorAppIdUnlessEmptyThenTheApplicationsOwn) {
  {
    // Holds only while nothing earlier in the process has set a built-in id.
    ScopedEnv env("QOR_APP_ID", std::nullopt);
    EXPECT_EQ(app_id(), kFrameworkAppId) << "an application that named none";
    EXPECT_EQ(kFrameworkAppId.size(), 20u);
    set_built_in_app_id("org.example.Notes");
    EXPECT_EQ(app_id(), "org.example.Notes");
  }
  {
    // An empty variable counts as unset, so the id set in the block above shows through.
    ScopedEnv env("QOR_APP_ID", "");
    EXPECT_EQ(app_id(), "org.example.Notes");
  }
  {
    ScopedEnv env("QOR_APP_ID", " org/x:y ");
    EXPECT_EQ(app_id(), "org_x_y");
  }
  // The built-in id outlives this test, so later tests would otherwise see "org.example.Notes".
  set_built_in_app_id(kFrameworkAppId);
  EXPECT_EQ(built_in_app_id(), kFrameworkAppId);
}

struct DirCase {
  std::vector<std::pair<const char*, const char*>> env;
  AppDirKind kind;
  // Empty when no variable gives an absolute directory.
  std::optional<std::string> expected;
};

TEST(AppDir, FirstAbsoluteVariableWins) {
  using K = AppDirKind;
  // QOR_CACHE_DIR counts for the cache alone, then come QOR_DATA_DIR, the XDG variable of that
  // kind and HOME. The QOR directories are used without the id, the others get it appended. A
  // relative or empty value passes the choice on: "d" with XDG_CONFIG_HOME "/x" gives "/x/my.app".
  const DirCase cases[] = {
      {{{"QOR_DATA_DIR", "/d"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, K::Config, "/d/config"},
      {{{"QOR_DATA_DIR", "/d"}}, K::Data, "/d"},
      {{{"QOR_DATA_DIR", "/d"}}, K::Cache, "/d/cache"},
      {{{"QOR_CACHE_DIR", "/c"}, {"QOR_DATA_DIR", "/d"}}, K::Cache, "/c"},
      {{{"QOR_CACHE_DIR", "/c"}, {"QOR_DATA_DIR", "/d"}}, K::Config, "/d/config"},
      {{{"QOR_CACHE_DIR", "/c"}, {"HOME", "/h"}}, K::Data, "/h/.local/share/my.app"},
      {{{"QOR_DATA_DIR", "d"}, {"XDG_CONFIG_HOME", "/x"}}, K::Config, "/x/my.app"},
      {{{"QOR_DATA_DIR", ""}, {"HOME", "/h"}}, K::Config, "/h/.config/my.app"},
      {{{"XDG_DATA_HOME", "/xd"}, {"HOME", "/h"}}, K::Data, "/xd/my.app"},
      {{{"XDG_CACHE_HOME", "/xc/"}}, K::Cache, "/xc/my.app"},
      {{{"XDG_CONFIG_HOME", "rel"}, {"HOME", "/h"}}, K::Config, "/h/.config/my.app"},
      {{{"HOME", "/h"}}, K::Cache, "/h/.cache/my.app"},
      {{{"HOME", "h"}}, K::Config, std::nullopt},
      {{{"XDG_DATA_HOME", "/xd"}}, K::Config, std::nullopt},
      {{}, K::Data, std::nullopt},
  };
  int row = 0;
  for (const DirCase& c : cases) {
    ScopedEnv env;
    // Clears all six first, so that values from the machine running the test cannot decide a row.
    for (const char* name : {"QOR_CACHE_DIR", "QOR_DATA_DIR", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_CONFIG_HOME", "HOME"}) {
      env.unset(name);
    }
    for (const auto& [name, value] : c.env) env.set(name, value);
    const std::optional<std::filesystem::path> dir = app_dir(c.kind, "my.app");
    // Comparing strings is stricter than comparing paths, which would take "/xc//my.app" for
    // "/xc/my.app".
    EXPECT_EQ(dir ? std::optional<std::string>(dir->native()) : std::nullopt, c.expected)
        << "row " << row;
    ++row;
  }
}

TEST(AppConfigDir, UsesTheSanitisedId) {
  ScopedEnv env;
  env.unset("QOR_DATA_DIR").unset("XDG_CONFIG_HOME").set("HOME", "/h").set("QOR_APP_ID", "a/b");
  EXPECT_EQ(app_config_dir(), std::filesystem::path("/h/.config/a_b"));
  env.set("QOR_DATA_DIR", "/d");
  EXPECT_EQ(app_config_dir(), std::filesystem::path("/d/config"));
}

}  // namespace
}  // namespace qor::app_dirs_test
