#pragma once
// What the application's entry hands to the run sequence: the main window's title, size and
// chrome, the application's name, id and version, its message catalogs and embedded images. Every
// further window is opened from a record of the same shape.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/function.hpp"

namespace qor_core {

// What sits above a window's content: the standard header bar, window controls laid over the
// content, or nothing (any byte above 1).
enum class TitleBarStyle : std::uint8_t { HeaderBar = 0, Overlay = 1, None = 2 };

// How a window's background is drawn.
enum class WindowStyle : std::uint8_t { Standard = 3, Transparent = 4 };

struct AppDescription {
  std::optional<std::pair<double, double>> min_size;
  std::optional<std::pair<std::int64_t, std::int64_t>> size_a;
  std::optional<std::pair<std::int64_t, std::int64_t>> size_b;
  std::variant<std::monostate, std::string, std::string> variant_text;
  std::string title = "Qor";
  std::optional<std::string> name;
  // The application's reverse-domain id ("org.example.Notes"): its GTK application, preference
  // store and desktop file are named after it unless QOR_APP_ID says otherwise. Read from the
  // main window's description only; none: the framework's (qor::kFrameworkAppId).
  std::optional<std::string> app_id;
  std::optional<std::string> version;
  // The image (an SVG among the application's images) shown as the application's icon: its
  // windows' and its About window's. Read from the main window's description only.
  std::optional<std::string> icon;
  std::optional<std::string> frame_key;
  std::optional<std::string> window_key;
  double width = 480;
  double height = 640;
  std::optional<std::string> source_language;
  // (language tag, FTL text)
  std::vector<std::pair<std::string, std::string>> catalogs;
  // Images compiled into the executable (qor_embed_files' embedded_files()): (file name, bytes
  // that live as long as the program), found by name after the images folders beside the
  // executable. Read from the main window's description only.
  std::vector<std::pair<std::string, std::string_view>> images;
  qor::SharedFn<std::string()> title_fn;
  bool start_hidden = false;
  bool size_to_content = false;
  bool decorated = true;
  bool resizable = true;
  TitleBarStyle title_bar = TitleBarStyle::HeaderBar;
  bool auxiliary = false;
  WindowStyle window_style = WindowStyle::Standard;

  // Builder setter of applications.
  AppDescription with_version(std::string_view text) && {
    version = std::string(text);
    return std::move(*this);
  }
};

// The size a "QOR_WINDOW" text asks for: "<width>x<height>" split at the first "x", each side
// trimmed of white space and read as a decimal number; both must be above 0. None otherwise.
std::optional<std::pair<double, double>> window_size_from_text(std::string_view text);

// Applies "QOR_WINDOW" (unset or not valid text: nothing) to the description's size.
void apply_window_env(AppDescription& description);

}  // namespace qor_core
