#pragma once
// The root content: the Scene, menus, undo history and the navigation of the main window.

#include <memory>

#include "model/scene.hpp"
#include "qor_core/node_id.hpp"
#include "qor_model/undo_history.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_pieces/nav/nav.hpp"

namespace qorapp {

// The settings description: the general section with English and French, an Items section with
// the show-done switch, and the About information with the web site.
qor_piece_settings::Preferences app_preferences();

// What the root content set up; kept by tests.
struct RootContent {
  model::Scene scene;
  std::shared_ptr<qor_model::UndoHistory> history;
};

// Loads the Scene and provides it under the current owner, installs the menus and the undo
// history. The first half of the root content, before the navigation is built.
RootContent prepare_root_content();

// The navigation of the main window: Welcome, Items with its list column, and Settings when the
// settings live inside the main window on a backend without an app menu.
qor_pieces::Nav loom_nav(const model::Scene& scene,
                         const qor_piece_settings::SharedPreferences& prefs);

// Builds the whole root content under `parent`; answers the navigation's node.
qor_core::NodeId app_root_content(const qor_piece_settings::SharedPreferences& prefs,
                                  qor_core::NodeId parent);

}  // namespace qorapp
