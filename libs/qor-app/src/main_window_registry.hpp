#pragma once

// Where the window registry plugs into the run sequence: the main window's description and its
// root node with the owner of its content. Until the registry exists they are only kept here.
// Main thread.

#include <optional>

#include "qor_core/app_description.hpp"
#include "qor_core/node_id.hpp"
#include "qor_reactive/owner.hpp"

namespace qor_app {

void register_main_description(const qor_core::AppDescription& description);
void register_main_window(qor_core::NodeId root, qor_reactive::OwnerKey owner);

struct MainWindowRecord {
  std::optional<qor_core::AppDescription> description;
  std::optional<qor_core::NodeId> root;
};
MainWindowRecord main_window_record();

}  // namespace qor_app
