#pragma once

// The piece kinds that were shown as placeholders because no renderer serves them. Process-wide:
// automation reads the set to fail a run that rendered placeholders.

#include <string>
#include <string_view>
#include <vector>

namespace qor_core {

// Records `kind` and, the first time it is recorded in this process and when WARN is enabled,
// logs WARN, target "qor_spec::placeholder": no renderer for piece kind "<kind>" on <backend> —
// is the piece's <backend> feature enabled? (rendering a placeholder). Any thread.
void warn_missing_renderer(std::string_view kind, std::string_view backend_name);

// Every recorded kind once, sorted byte by byte; empty when nothing was missed. Any thread.
std::vector<std::string> missing_renderer_kinds();

}  // namespace qor_core
