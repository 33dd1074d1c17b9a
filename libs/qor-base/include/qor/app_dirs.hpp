#pragma once

// The application id and the per-application data, cache and configuration directories,
// computed from the environment. Nothing here touches the disk: writers create the
// directories they need.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

enum class AppDirKind : std::uint8_t { Data = 0, Cache = 1, Config = 2 };

// The built-in id of a program whose application names none of its own.
inline constexpr std::string_view kFrameworkAppId = "dev.qor.apps.Default";

// The id used when QOR_APP_ID is unset, not valid text or empty: the application's own, as the
// run sequence set it from the application's description before anything reads it;
// kFrameworkAppId until then. Readable from any thread.
std::string built_in_app_id();
void set_built_in_app_id(std::string_view id);

// QOR_APP_ID when set, valid and not empty, otherwise the built-in id; made safe as a file name.
std::string app_id();

// `id` safe as one file-name component: the characters " * / : < > ? \ | and control characters
// (below U+0020 and U+007F to U+009F) become "_", Unicode white space is trimmed from both ends,
// and an empty result, "." or ".." becomes "qor-app". Invalid UTF-8 is read as U+FFFD.
std::string sanitize_app_id(std::string_view id);

// The directory of `kind` for the application `id`, first match wins: QOR_CACHE_DIR (cache
// only, as is); QOR_DATA_DIR (data as is, "cache" or "config" below it); the kind's XDG variable
// joined with the id; HOME joined with ".local/share", ".cache" or ".config" and the id. Only
// absolute values count. None when nothing applies.
std::optional<std::filesystem::path> app_dir(AppDirKind kind, std::string_view id);

// The configuration directory of this application: app_dir(Config, app_id()).
std::optional<std::filesystem::path> app_config_dir();

}  // namespace qor
