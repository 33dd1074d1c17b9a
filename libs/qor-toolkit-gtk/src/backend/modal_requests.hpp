#pragma once

// Modal requests of the core's presentation service: alerts and prompts (AdwMessageDialog) and
// file choosers (GtkFileChooserNative). Each answers once, as a presentation-answer event to the
// window root carrying the request id; a dismissal answers as cancelled and closes what is shown.
// Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qor_core/modal_request.hpp"

namespace qor_toolkit_gtk {

// Shows the request over the window `parent` (none: without a parent) and returns at once.
void present_modal_request(std::uint64_t id, const qor_core::ModalRequest& request,
                           GtkWindow* parent);

// Answers the request as dismissed unless it answered before, and closes or hides what shows it;
// a file chooser's later response is ignored.
void dismiss_modal_request(std::uint64_t id);

// The chooser of a file request that has not answered yet, or null.
GtkFileChooserNative* pending_file_chooser(std::uint64_t id);
// Whether an alert or prompt of the request is still waiting for its answer.
bool alert_pending(std::uint64_t id);

// One filter per entry, in order, named after it, with a "*.<extension>" pattern per extension;
// nothing for an empty list.
void apply_file_filters(GtkFileChooser* chooser,
                        const std::vector<qor_core::FileFilterSpec>& filters);

// The local paths of the files chosen; files without one are left out.
std::vector<std::string> chosen_local_paths(GtkFileChooser* chooser, bool multiple);

}  // namespace qor_toolkit_gtk
