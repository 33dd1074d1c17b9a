#pragma once
// Window frames remembered between runs in "qor-windows.txt" in the configuration directory: one
// line per window key, six tab-separated fields (key, x, y, width, height, maximised flag).
// Main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor_core {

struct WindowFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool maximized = false;
  friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

inline constexpr std::string_view kWindowFramesFile = "qor-windows.txt";

// The lines of `text`, split at line feeds; carriage returns ending a line are dropped and a
// final line feed makes no empty last line.
std::vector<std::string> split_window_frame_lines(std::string_view text);

// The file's lines in file order; none when there is no configuration directory or the file is
// missing, unreadable or not UTF-8.
std::vector<std::string> read_window_frame_lines();

// The key and frame of one line; none when the line does not follow the format, or when x or y
// is not finite or width or height is not a finite number above 0.
std::optional<std::pair<std::string, WindowFrame>> parse_window_frame_line(std::string_view line);

// One line of the file, without its line feed.
std::string format_window_frame_line(std::string_view key, const WindowFrame& frame);

// Whether `key` and `frame` can be written so that they read back: the key holds no tab, carriage
// return or line feed, and the frame would parse.
bool window_frame_savable(std::string_view key, const WindowFrame& frame);

// The file content after saving `frame` under `key` over `lines`: every line that does not parse
// or names another key stays, in order, and the key's line comes last.
std::string window_frames_text(const std::vector<std::string>& lines, std::string_view key,
                               const WindowFrame& frame);

// The frame of the first line that parses and names `key`, byte for byte.
std::optional<WindowFrame> load_window_frame(std::string_view key);

// Rewrites the file with the key's frame at the end. Reports nothing: a key or frame that
// cannot be written, a file present but unreadable, or a failed write is logged at DEBUG
// (target "qor_core::frames"); a directory that cannot be created skips the save silently.
void save_window_frame(std::string_view key, const WindowFrame& frame);

}  // namespace qor_core
