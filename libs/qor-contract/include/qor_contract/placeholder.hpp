#pragma once

// What a node shows when no renderer serves its kind.

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "qor_core/gobject.hpp"

namespace qor_contract {

// The backend's name in the placeholder warning.
inline constexpr std::string_view kBackendName = "gtk";

// The kind between the angle brackets U+27E8 and U+27E9: "⟨qor.unknown⟩".
std::string placeholder_text(std::string_view kind);

// Records the kind as missing (one WARN per kind and process, see missing_renderers.hpp) and
// answers a plain label showing placeholder_text(kind). Main thread.
qor_core::GRef<GtkWidget> build_placeholder(std::string_view kind);

}  // namespace qor_contract
