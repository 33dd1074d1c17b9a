// The QOR_WINDOW override of the main window's size.
#include "qor_core/window_env.hpp"

#include "qor/env.hpp"
#include "qor/parse.hpp"
#include "qor/text.hpp"

namespace qor_core {

std::optional<std::pair<double, double>> window_size_from_text(std::string_view text) {
  const auto x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto width = qor::parse_f64(qor::trim_ws(text.substr(0, x)));
  const auto height = qor::parse_f64(qor::trim_ws(text.substr(x + 1)));
  // NaN fails both comparisons, so it is refused like 0 and negatives.
  if (!width || !height || !(*width > 0) || !(*height > 0)) return std::nullopt;
  return std::pair{*width, *height};
}

void apply_window_env(AppDescription& description) {
  const auto text = qor::env_text("QOR_WINDOW");
  if (!text) return;
  if (const auto size = window_size_from_text(*text)) {
    description.width = size->first;
    description.height = size->second;
  }
}

}  // namespace qor_core
