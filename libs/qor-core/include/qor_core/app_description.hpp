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
  // The smallest size (width, height) the window may be made, in pixels; none: no minimum.
  std::optional<std::pair<double, double>> min_size;
  // Two further sizes a description may carry; no backend reads them yet, so setting them
  // changes nothing.
  std::optional<std::pair<std::int64_t, std::int64_t>> size_a;
  std::optional<std::pair<std::int64_t, std::int64_t>> size_b;
  // A text a description may carry; no backend reads it yet, so setting it changes nothing.
  std::variant<std::monostate, std::string, std::string> variant_text;
  // The window's title; replaced at start by `title_fn`'s answer when that is given.
  std::string title = "Qor";
  // The program's name as the desktop shows it; none: the title.
  std::optional<std::string> name;
  // The application's reverse-domain id ("org.example.Notes"): its GTK application, preference
  // store and desktop file are named after it unless QOR_APP_ID says otherwise. Read from the
  // main window's description only; none: the framework's (qor::kFrameworkAppId).
  std::optional<std::string> app_id;
  // The version the About window shows ("0.5.0"); set with `with_version`.
  std::optional<std::string> version;
  // The image (an SVG among the application's images) shown as the application's icon: its
  // windows' and its About window's. Read from the main window's description only.
  std::optional<std::string> icon;
  // The key the window's place and size are remembered under, and restored from when it opens
  // again; none: nothing is remembered.
  std::optional<std::string> frame_key;
  // Names the window: opening a description whose key names a window already open brings that
  // window forward instead of opening another; none: every opening opens a window.
  std::optional<std::string> window_key;
  // The window's size when it opens, in pixels (QOR_WINDOW="<width>x<height>" overrides it).
  double width = 480;
  double height = 640;
  // The language the catalogs' keys are written in ("en"); none: localization is not started.
  std::optional<std::string> source_language;
  // The message catalogs: (language tag, FTL text).
  std::vector<std::pair<std::string, std::string>> catalogs;
  // Images compiled into the executable (qor_embed_files' embedded_files()): (file name, bytes
  // that live as long as the program), found by name after the images folders beside the
  // executable. Read from the main window's description only.
  std::vector<std::pair<std::string, std::string_view>> images;
  // Called once localization has started; its answer becomes the title (a localized one).
  qor::SharedFn<std::string()> title_fn;
  // The window opens without being shown.
  bool start_hidden = false;
  // The window takes the size of its content instead of `width` and `height`.
  bool size_to_content = false;
  // False: the window has no frame drawn by the desktop.
  bool decorated = true;
  bool resizable = true;
  TitleBarStyle title_bar = TitleBarStyle::HeaderBar;
  // A window that does not keep the application running (settings, About): closing the last
  // window that is not auxiliary quits.
  bool auxiliary = false;
  WindowStyle window_style = WindowStyle::Standard;

  // Builder setter of applications.
  AppDescription with_version(std::string_view text) && {
    version = std::string(text);
    return std::move(*this);
  }
};

}  // namespace qor_core
