// The one list of the program's link-time contributions, in table order: element ids of the
// application, the settings pages and the pieces; renderers of the settings rows, then of the
// six native controls.
#include "link_tables.hpp"

#include <mutex>

#include "qor/link_table.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_core/pending_element_ids.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_toolkit_gtk/control_renderers.hpp"

namespace qor_app {

void install_link_tables() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    qor::LinkTable<const qor_core::ElementIdDecl*>::install(
        {&qor_core::pending_application_element_ids, &qor_piece_settings::element_id_declarations,
         &qor_pieces::element_id_declarations});
    qor::LinkTable<qor_contract::RegistrationFn>::install(
        {&qor_piece_settings::renderer_registrations, &qor_toolkit_gtk::renderer_registrations});
  });
}

}  // namespace qor_app
