#pragma once
// What the flush of pending tree work hands to the core services: navigation sync, presentation
// answers and lifecycle phases (declared by their services, included here), menu and toolbar
// activations, list row translation and the image results. Until the services of the image
// results and row translation exist, each of these records its call by name, in order, on the
// calling thread, so the flush's sequence can be watched.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/commands.hpp"
#include "qor_core/lifecycle.hpp"
#include "qor_core/lifecycle_handlers.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_event.hpp"

namespace qor_core {

// Row indices of list events become row keys; none drops the event.
std::optional<TreeEvent> list_event_to_keys(std::uint64_t node, TreeEvent event);

void apply_image_releases();
void on_image_decoded(const TreeEvent::ImageDecoded& result);
void on_image_encoded(const TreeEvent::ImageEncoded& result);
void on_canvas_rendered(const TreeEvent::CanvasRendered& result);
void on_pdf_exported(const TreeEvent::PdfExported& result);

// The calls recorded on this thread ("sync_nav_state", "menu_activate 7", ...), oldest first.
std::vector<std::string> core_service_calls();
void clear_core_service_calls();

}  // namespace qor_core
