#pragma once
// What the flush of pending tree work hands to the core services: navigation sync, presentation
// answers and lifecycle phases (declared by their services, included here), menu and toolbar
// activations, list row translation and the image results (image_requests.hpp). Until the menu
// and toolbar services exist, each of their entries records its call by name, in order, on the
// calling thread, so the flush's sequence can be watched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/lifecycle.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

void menu_activate(CommandId command);
void toolbar_activate(std::uint64_t item, const ToolbarAction& action);
// Row indices of list events become row keys; none drops the event.
std::optional<TreeEvent> list_event_to_keys(std::uint64_t node, TreeEvent event);

// Releases the queued native images while a tree is free to take them; the rest stay queued.
void apply_image_releases();
// Complete the pending request of the answer's id, if any.
void on_image_decoded(const TreeEvent::ImageDecoded& result);
void on_image_encoded(const TreeEvent::ImageEncoded& result);
void on_canvas_rendered(const TreeEvent::CanvasRendered& result);
void on_pdf_exported(const TreeEvent::PdfExported& result);

// The calls recorded on this thread ("sync_nav_state", "menu_activate 7", ...), oldest first.
std::vector<std::string> core_service_calls();
void clear_core_service_calls();

}  // namespace qor_core
