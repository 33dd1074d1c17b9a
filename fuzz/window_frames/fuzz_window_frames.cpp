// Remembered window frame files from arbitrary bytes: every line either parses or is kept as it
// is, a parsed line written back parses as the same key and frame, and saving a key read from
// the file changes what no other key loads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_core/remembered_frames.hpp"

namespace {

using qor_core::WindowFrame;

std::optional<WindowFrame> load(const std::vector<std::string>& lines, std::string_view key) {
  for (const std::string& line : lines) {
    auto parsed = qor_core::parse_window_frame_line(line);
    if (parsed && parsed->first == key) return parsed->second;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = qor_core::split_window_frame_lines(bytes);
  std::vector<std::string> keys;
  for (const std::string& line : lines) {
    if (line.find('\n') != std::string::npos) std::abort();
    auto parsed = qor_core::parse_window_frame_line(line);
    if (!parsed) continue;
    keys.push_back(parsed->first);
    if (!qor_core::window_frame_savable(parsed->first, parsed->second)) continue;
    const std::string written = qor_core::format_window_frame_line(parsed->first, parsed->second);
    auto reread = qor_core::parse_window_frame_line(written);
    if (!reread || *reread != *parsed) std::abort();
  }
  if (keys.empty()) return 0;

  const std::string& key = keys.front();
  const std::optional<WindowFrame> frame = load(lines, key);
  if (!frame || !qor_core::window_frame_savable(key, *frame)) return 0;
  const std::string text = qor_core::window_frames_text(lines, key, *frame);
  const std::vector<std::string> saved = qor_core::split_window_frame_lines(text);
  if (saved.empty() || qor_core::split_window_frame_lines(saved.back() + "\n").size() != 1) {
    std::abort();
  }
  for (const std::string& other : keys) {
    if (load(saved, other) != load(lines, other)) std::abort();
  }
  // Writing the same save again changes nothing.
  if (qor_core::window_frames_text(saved, key, *frame) != text) std::abort();
  return 0;
}
