// The launcher-entry "Update" signal and the values it carries.

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "qor/hash.hpp"
#include "qor_platform_linux/launcher_entry.hpp"

namespace qor_platform_linux {
namespace {

constexpr std::string_view kDesktopSuffix = ".desktop";

std::string optional_text(const std::optional<std::uint64_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}
std::string optional_text(const std::optional<bool>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}
std::string optional_text(const std::optional<double>& value) {
  if (!value) return "None";
  std::string number = fmt::format("{}", *value);
  // A whole number keeps its fraction mark, so 1.0 never reads as an integer.
  if (number.find_first_of(".eEna") == std::string::npos) number += ".0";
  return fmt::format("Some({})", number);
}

}  // namespace

std::string launcher_props_text(const LauncherProps& props) {
  return fmt::format("LauncherProps {{ count: {}, progress: {}, urgent: {} }}",
                     optional_text(props.count), optional_text(props.progress),
                     optional_text(props.urgent));
}

std::string_view launcher_desktop_id(std::string_view app_id) noexcept {
  if (app_id.ends_with(kDesktopSuffix)) app_id.remove_suffix(kDesktopSuffix.size());
  return app_id;
}

std::string launcher_object_path(std::string_view app_id) {
  return fmt::format("/com/canonical/unity/launcherentry/{}",
                     qor::fnv1a64(launcher_desktop_id(app_id)));
}

std::string launcher_app_uri(std::string_view app_id) {
  return fmt::format("application://{}.desktop", launcher_desktop_id(app_id));
}

DbusValue launcher_property_map(const LauncherProps& props) {
  constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int64_t>::max();
  // A count past Int64 would otherwise go out negative.
  const auto count = static_cast<std::int64_t>(std::min(props.count.value_or(0), kMaxCount));
  double progress = props.progress.value_or(0.0);
  if (!(progress >= 0.0)) progress = 0.0;  // below 0, and not a number
  if (progress > 1.0) progress = 1.0;
  const std::vector<PropertyPair> pairs = {
      {"count", DbusValue(count)},
      {"count-visible", DbusValue(props.count.has_value())},
      {"progress", DbusValue(progress)},
      {"progress-visible", DbusValue(props.progress.has_value())},
      {"urgent", DbusValue(props.urgent.value_or(false))},
  };
  return property_map(pairs);
}

DbusResult<qor::Unit> emit_launcher_entry_update(const DbusConnection& connection,
                                                 std::string_view app_id,
                                                 const LauncherProps& props) {
  const std::vector<DbusValue> values = {string_value(launcher_app_uri(app_id)),
                                         launcher_property_map(props)};
  return connection.emit_signal(launcher_object_path(app_id), "com.canonical.Unity.LauncherEntry",
                                "Update", values);
}

}  // namespace qor_platform_linux
