// The one list of the program's link-time contributions, in table order: element ids of the
// application, the settings pages and the pieces; renderers of the settings rows, then of the
// six native controls.
#include "link_tables.hpp"

#include <mutex>

#include "qor/link_table.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/element_ids.hpp"
#include "qor_piece_settings/element_ids.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_toolkit_gtk/control_renderers.hpp"

namespace qor_app {
namespace {

// What the application handed over; the table reads it when it is first built.
ElementIdDecls& application_element_ids() {
  static ElementIdDecls ids;
  return ids;
}

}  // namespace

void install_link_tables(ElementIdDecls application_ids) {
  static std::once_flag installed;
  std::call_once(installed, [application_ids] {
    application_element_ids() = application_ids;
    qor::LinkTable<const qor_core::ElementIdDecl*>::install(
        {+[] { return application_element_ids(); }, &qor_piece_settings::element_id_declarations,
         &qor_pieces::element_id_declarations});
    qor::LinkTable<qor_contract::RegistrationFn>::install(
        {&qor_piece_settings::renderer_registrations, &qor_toolkit_gtk::renderer_registrations});
  });
}

}  // namespace qor_app
