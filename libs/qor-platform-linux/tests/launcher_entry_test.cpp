// The launcher-entry signal's path, URI and values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "qor_platform_linux/launcher_entry.hpp"

namespace qor_platform_linux::launcher_entry_test {
namespace {

// Checks how a desktop id and a set of launcher properties become the object path, application
// URI, property map and debug text of the launcher signal, with no bus involved. The tests feed
// tables of plain inputs to the library functions and compare the results exactly. value_of serves
// the second test: it walks the map's entries in order and returns the first match with its
// variant wrapping removed, or nullopt, so a missing name fails the comparison instead of
// crashing. The map passed in must be an array whose items are dict entries, since both are
// dereferenced unchecked.
std::optional<DbusValue> value_of(const DbusValue& map, std::string_view name) {
  for (const DbusValue& item : map.get_if<DbusArray>()->items) {
    const auto* pair = item.get_if<DbusDictEntry>();
    if (value_as_str(*pair->key) == name) return strip_variants(*pair->value);
  }
  return std::nullopt;
}

TEST(LauncherEntry, PathAndUriComeFromTheDesktopId) {
  struct Case {
    std::string_view app_id;
    std::string_view path;
    std::string_view uri;
  };
  for (const Case& c : {
           // The suffix is added just when it is missing, so the first two ids give the same path
           // and URI. "desktop" has no dot and so becomes "desktop.desktop", while ".desktop"
           // already ends in the suffix and stays as it is.
           Case{"org.example.App.desktop",
                "/com/canonical/unity/launcherentry/12195146876480731396",
                "application://org.example.App.desktop"},
           Case{"org.example.App", "/com/canonical/unity/launcherentry/12195146876480731396",
                "application://org.example.App.desktop"},
           Case{".desktop", "/com/canonical/unity/launcherentry/14695981039346656037",
                "application://.desktop"},
           Case{"desktop", "/com/canonical/unity/launcherentry/16246565568774892307",
                "application://desktop.desktop"},
       }) {
    EXPECT_EQ(launcher_object_path(c.app_id), c.path) << c.app_id;
    EXPECT_EQ(launcher_app_uri(c.app_id), c.uri) << c.app_id;
  }
}

TEST(LauncherEntry, ValuesAreLimitedAndShownOnlyWhenPresent) {
  struct Case {
    LauncherProps props;
    std::int64_t count;
    bool count_visible;
    double progress;
    bool progress_visible;
    bool urgent;
  };
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  // An absent value still goes out, as 0 or 0.0 with its visible flag false. Progress is held to
  // 0.0 to 1.0: 1.5 becomes 1.0 and -0.2 becomes 0.0. NaN also becomes 0.0 but counts as present,
  // so it stays visible.
  for (const Case& c : {
           Case{{}, 0, false, 0.0, false, false},
           Case{{3, std::nullopt, std::nullopt}, 3, true, 0.0, false, false},
           Case{{3, 1.5, std::nullopt}, 3, true, 1.0, true, false},
           Case{{std::nullopt, -0.2, true}, 0, false, 0.0, true, true},
           Case{{std::nullopt, 0.25, false}, 0, false, 0.25, true, false},
           Case{{std::nullopt, std::nan(""), std::nullopt}, 0, false, 0.0, true, false},
           // Past Int64 the count saturates instead of going out negative.
           Case{
               {std::uint64_t{1} << 63, std::nullopt, std::nullopt}, kMax, true, 0.0, false, false},
           Case{{std::numeric_limits<std::uint64_t>::max(), std::nullopt, std::nullopt},
                kMax,
                true,
                0.0,
                false,
                false},
       }) {
    const DbusValue map = launcher_property_map(c.props);
    const std::string label = launcher_props_text(c.props);
    std::vector<std::string> names;
    for (const DbusValue& item : map.get_if<DbusArray>()->items) {
      names.emplace_back(*value_as_str(*item.get_if<DbusDictEntry>()->key));
    }
    // Comparing the whole list pins the order and rules out extra or repeated keys.
    EXPECT_EQ(names, (std::vector<std::string>{"count", "count-visible", "progress",
                                               "progress-visible", "urgent"}));
    EXPECT_EQ(value_of(map, "count"), DbusValue(c.count)) << label;
    EXPECT_EQ(value_of(map, "count-visible"), DbusValue(c.count_visible)) << label;
    EXPECT_EQ(value_of(map, "progress"), DbusValue(c.progress)) << label;
    EXPECT_EQ(value_of(map, "progress-visible"), DbusValue(c.progress_visible)) << label;
    EXPECT_EQ(value_of(map, "urgent"), DbusValue(c.urgent)) << label;
  }
}

TEST(LauncherEntry, DebugText) {
  EXPECT_EQ(launcher_props_text({}), "LauncherProps { count: None, progress: None, urgent: None }");
  EXPECT_EQ(launcher_props_text({3, 1.0, true}),
            "LauncherProps { count: Some(3), progress: Some(1.0), urgent: Some(true) }");
  EXPECT_EQ(launcher_props_text({std::nullopt, 0.25, false}),
            "LauncherProps { count: None, progress: Some(0.25), urgent: Some(false) }");
}

}  // namespace
}  // namespace qor_platform_linux::launcher_entry_test
