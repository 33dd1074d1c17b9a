// The remembered window frames file: read whole, rewritten whole through a temporary file.
#include "qor_core/remembered_frames.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "qor/app_dirs.hpp"
#include "qor/file_replace.hpp"
#include "qor/log.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"
#include "qor/text_forms.hpp"
#include "qor/unique_fd.hpp"
#include "qor/utf8.hpp"

namespace qor_core {
namespace {

constexpr std::string_view kFramesLog = "qor_core::frames";

// Missing and Unusable are kept apart because a save may create a file that is not there, but must
// not replace one it failed to read.
enum class FileRead : std::uint8_t { Missing, Text, Unusable };

struct FramesFile {
  FileRead state = FileRead::Missing;
  std::vector<std::string> lines;
};

// Empty when there is no configuration directory: loading then finds no frames and saving does
// nothing.
std::optional<std::filesystem::path> frames_path() {
  std::optional<std::filesystem::path> dir = qor::app_config_dir();
  if (!dir) return std::nullopt;
  return *dir / kWindowFramesFile;
}

// Reads the whole file or nothing: a read error partway or invalid UTF-8 gives Unusable without
// lines, not the part read so far. Only ENOENT counts as Missing; any other failure to open, such
// as a lack of permission, is Unusable.
FramesFile read_frames_file(const std::filesystem::path& path) {
  qor::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {errno == ENOENT ? FileRead::Missing : FileRead::Unusable, {}};
  std::string text;
  std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      // A signal can interrupt a read before any data arrives; that is tried again, not taken for
      // a broken file.
      if (errno == EINTR) continue;
      return {FileRead::Unusable, {}};
    }
    text.append(buffer.data(), static_cast<std::size_t>(got));
  }
  // Checked on the whole text, since a multi-byte character can be split between two 8192-byte
  // reads.
  if (!qor::utf8_valid(text)) return {FileRead::Unusable, {}};
  return {FileRead::Text, split_window_frame_lines(text)};
}

// Positions may be negative or zero, but width and height must be above zero. Parsing and saving
// share this check, so a frame that would be refused on reading is not written.
bool frame_is_sound(const WindowFrame& frame) {
  return std::isfinite(frame.x) && std::isfinite(frame.y) && std::isfinite(frame.width) &&
         std::isfinite(frame.height) && frame.width > 0 && frame.height > 0;
}

// Tabs separate fields and line breaks separate lines, so a key holding either could not be read
// back. An empty key passes.
bool key_is_savable(std::string_view key) {
  return key.find_first_of("\t\r\n") == std::string_view::npos;
}

// A line that does not parse matches no key, which is why window_frames_text keeps such lines.
bool parses_as(std::string_view line, std::string_view key) {
  auto parsed = parse_window_frame_line(line);
  return parsed && parsed->first == key;
}

}  // namespace

std::vector<std::string> split_window_frame_lines(std::string_view text) {
  std::vector<std::string> lines = qor::lines(text);
  // Every carriage return ending a line goes, not only the one before its line feed: a line
  // written back with a line feed after a kept carriage return would read differently.
  for (std::string& line : lines) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

// A missing and an unusable file both give an empty list here. save_window_frame has to tell them
// apart, so it calls read_frames_file itself.
std::vector<std::string> read_window_frame_lines() {
  std::optional<std::filesystem::path> path = frames_path();
  if (!path) return {};
  return read_frames_file(*path).lines;
}

// Splits a line at its tabs into key, x, y, width, height and a maximized flag. The fields main,
// 10, 20, 800, 600 and 1 give the key main with a maximized frame of 800 by 600 at 10, 20. Any
// flag but 1 means not maximized. Too few fields, a bad number or an unsound frame gives nothing.
std::optional<std::pair<std::string, WindowFrame>> parse_window_frame_line(std::string_view line) {
  std::array<std::string_view, 6> fields;
  std::size_t count = 0;
  while (count < fields.size()) {
    const std::size_t tab = line.find('\t');
    fields[count++] = line.substr(0, tab);
    // The last field has no tab after it. When there are more than six fields, the loop ends at
    // the sixth and the rest is ignored.
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (count < fields.size()) return std::nullopt;
  std::array<double, 4> numbers;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // Shifted by one because field 0 is the key.
    std::optional<double> number = qor::parse_f64(fields[i + 1]);
    if (!number) return std::nullopt;
    numbers[i] = *number;
  }
  WindowFrame frame{numbers[0], numbers[1], numbers[2], numbers[3], fields[5] == "1"};
  if (!frame_is_sound(frame)) return std::nullopt;
  return std::pair{std::string(fields[0]), frame};
}

// Writes the fields in the order parse_window_frame_line reads them. Neither key nor frame is
// checked here: window_frame_savable tells whether the line would read back.
std::string format_window_frame_line(std::string_view key, const WindowFrame& frame) {
  std::string line(key);
  for (double number : {frame.x, frame.y, frame.width, frame.height}) {
    line += '\t';
    line += qor::display_f64(number);
  }
  line += frame.maximized ? "\t1" : "\t0";
  return line;
}

bool window_frame_savable(std::string_view key, const WindowFrame& frame) {
  return key_is_savable(key) && frame_is_sound(frame);
}

// Builds the new file text: the other lines in their old order, then the line for `key` last.
// Lines for a, b and c saved with key b come out as a, c, b. Repeated lines for the key shrink to
// one, and lines that do not parse are carried over.
std::string window_frames_text(const std::vector<std::string>& lines, std::string_view key,
                               const WindowFrame& frame) {
  std::string text;
  for (const std::string& line : lines) {
    if (parses_as(line, key)) continue;
    text += line;
    text += '\n';
  }
  text += format_window_frame_line(key, frame);
  text += '\n';
  return text;
}

// Reads the file anew on each call. If several lines hold the key, the first that parses wins.
std::optional<WindowFrame> load_window_frame(std::string_view key) {
  for (const std::string& line : read_window_frame_lines()) {
    auto parsed = parse_window_frame_line(line);
    if (parsed && parsed->first == key) return parsed->second;
  }
  return std::nullopt;
}

// Replaces one window's line by reading the whole file and writing it all again. A save that
// cannot be done is logged at debug level or dropped silently, so callers do not learn of it.
void save_window_frame(std::string_view key, const WindowFrame& frame) {
  // A line break or tab in the key would split or shift the line; a frame that does not parse
  // back would be kept as an unreadable line.
  if (!key_is_savable(key)) {
    qor::log(qor::Level::Debug, kFramesLog,
             "remembered window frame not saved: the window key {} holds a tab or line break",
             qor::debug_str(key));
    return;
  }
  if (!frame_is_sound(frame)) {
    qor::log(qor::Level::Debug, kFramesLog,
             "remembered window frame not saved: the frame of {} is not finite and positive",
             qor::debug_str(key));
    return;
  }
  std::optional<std::filesystem::path> path = frames_path();
  if (!path) return;
  FramesFile file = read_frames_file(*path);
  // Rewriting a file we could not read would drop every other window's line.
  if (file.state == FileRead::Unusable) {
    qor::log(qor::Level::Debug, kFramesLog,
             "remembered window frame not saved: {} exists but cannot be read as text",
             path->string());
    return;
  }
  // The directory may not exist before the first save; one that is already there is not an error.
  std::error_code error;
  std::filesystem::create_directories(path->parent_path(), error);
  if (error) return;
  auto written = qor::replace_file(*path, window_frames_text(file.lines, key, frame));
  if (!written.ok()) {
    qor::log(qor::Level::Debug, kFramesLog, "remembered window frame not saved: {}",
             written.error());
  }
}

}  // namespace qor_core
