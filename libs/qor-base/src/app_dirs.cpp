// Application id and directories from the environment.
#include "qor/app_dirs.hpp"

#include <array>
#include <mutex>

#include "qor/env.hpp"
#include "qor/text.hpp"
#include "qor/utf8.hpp"

namespace qor {
namespace {

// One row of variables and path texts for a directory kind; app_dir() reads it after the QOR_*
// overrides that apply.
struct KindTexts {
  const char* xdg_variable;
  std::string_view home_fallback;
  std::string_view data_dir_subdirectory;  // empty: QOR_DATA_DIR itself
};

// Indexed by the numeric value of AppDirKind, so the rows must stay in the order of its
// enumerators; at() throws on a value beyond the last row.
constexpr std::array<KindTexts, 3> kKindTexts = {{
    {"XDG_DATA_HOME", ".local/share", ""},
    {"XDG_CACHE_HOME", ".cache", "cache"},
    {"XDG_CONFIG_HOME", ".config", "config"},
}};

// The mutex guards id, which one thread may replace while another copies it.
struct BuiltInAppId {
  std::mutex mutex;
  std::string id{kFrameworkAppId};
};

// Deliberately leaked: readable until the process ends.
BuiltInAppId& built_in_app_id_record() {
  static BuiltInAppId& record = *new BuiltInAppId;
  return record;
}

// A directory variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absolute_dir(const char* variable) {
  // Unset, empty, relative and non-UTF-8 values all give nullopt, so app_dir() goes on to its next
  // choice.
  std::optional<std::string> value = env_text(variable);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return std::filesystem::path(std::move(*value));
}

// Appends one component with a "/" separator; unlike path::operator/, an id that begins with "/"
// stays below the base instead of replacing it.
std::filesystem::path join(const std::filesystem::path& base, std::string_view component) {
  // "/d" and "/d/" joined with "x" both give "/d/x".
  std::string joined = base.native();
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined.append(component);
  return joined;
}

// Bytes from 0x80 up pass here, which keeps multi-byte characters whole; the caller handles the C1
// controls.
bool forbidden_ascii(unsigned char c) noexcept {
  switch (c) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return c < 0x20 || c == 0x7F;
  }
}

}  // namespace

// Makes one path component of any id: "a/b" becomes "a_b". Decoding first turns ill-formed bytes
// into U+FFFD, so a 0xC2 met below really starts a two-byte character.
std::string sanitize_app_id(std::string_view id) {
  const std::string text = utf8_lossy(id);
  std::string safe;
  safe.reserve(text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (forbidden_ascii(byte)) {
      safe.push_back('_');
    } else if (byte == 0xC2 && at + 1 < text.size() &&
               static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
      // U+0080 to U+009F: the C1 controls, encoded as C2 80 to C2 9F.
      safe.push_back('_');
      // Skips the second byte, so the control yields a single "_".
      ++at;
    } else {
      safe.push_back(text[at]);
    }
  }
  // Checked after trimming, since " .. " only then shows itself as "..", which would name the
  // parent directory.
  std::string trimmed = trim_ws(safe);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") return "qor-app";
  return trimmed;
}

std::string built_in_app_id() {
  BuiltInAppId& record = built_in_app_id_record();
  std::lock_guard lock(record.mutex);
  return record.id;
}

// Stores the id as given; app_id() sanitises it on each read.
void set_built_in_app_id(std::string_view id) {
  BuiltInAppId& record = built_in_app_id_record();
  std::lock_guard lock(record.mutex);
  record.id = std::string(id);
}

std::string app_id() {
  std::optional<std::string> chosen = env_text("QOR_APP_ID");
  if (!chosen || chosen->empty()) return sanitize_app_id(built_in_app_id());
  return sanitize_app_id(*chosen);
}

// First match wins. For Cache with id "x": QOR_DATA_DIR=/d gives "/d/cache" without the id,
// XDG_CACHE_HOME=/c gives "/c/x", and HOME=/h gives "/h/.cache/x".
std::optional<std::filesystem::path> app_dir(AppDirKind kind, std::string_view id) {
  const KindTexts& texts = kKindTexts.at(static_cast<std::size_t>(kind));
  if (kind == AppDirKind::Cache) {
    if (auto cache = absolute_dir("QOR_CACHE_DIR")) return cache;
  }
  if (auto data = absolute_dir("QOR_DATA_DIR")) {
    if (texts.data_dir_subdirectory.empty()) return data;
    return join(*data, texts.data_dir_subdirectory);
  }
  if (auto xdg = absolute_dir(texts.xdg_variable)) return join(*xdg, id);
  if (auto home = absolute_dir("HOME")) return join(join(*home, texts.home_fallback), id);
  return std::nullopt;
}

std::optional<std::filesystem::path> app_config_dir() {
  return app_dir(AppDirKind::Config, app_id());
}

}  // namespace qor
