#pragma once
// What the flush of pending tree work hands to the core services: navigation sync, presentation
// answers and lifecycle phases, menu and toolbar activations (declared by their services, included
// here), list row translation and the image results (image_requests.hpp).

#include <cstdint>
#include <optional>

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

// Releases the queued native images while a tree is free to take them; the rest stay queued.
void apply_image_releases();
// Complete the pending request of the answer's id, if any.
void on_image_decoded(const TreeEvent::ImageDecoded& result);
void on_image_encoded(const TreeEvent::ImageEncoded& result);
void on_canvas_rendered(const TreeEvent::CanvasRendered& result);
void on_pdf_exported(const TreeEvent::PdfExported& result);

}  // namespace qor_core
