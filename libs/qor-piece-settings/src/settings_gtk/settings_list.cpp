// The widget of a settings row node: an action row alone in a list, inside a GtkFixed that takes
// whatever size the node is given, styled by a sheet installed once per thread.
#include <adwaita.h>

#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings {

// Builds the native widget for one settings row: an action row as the sole child of a list, which
// sits in a GtkFixed whose size requests the list copies. build_settings_list makes sure the style
// sheet is installed, has action_row create the row from its props, then adds the suffixes and
// wires activation. What it creates is recorded in the settings state, the suffix box under the
// row's key and the row's widgets under the fixed.
constexpr std::string_view kListStyleText =
    "list.qor-settings-list { background: none; }\n"
    "list.qor-settings-list > row { border-radius: 6px; }\n"
    "list.qor-settings-list > row.activatable:hover { background-color: alpha(currentColor, "
    "0.07); }\n"
    "list.qor-settings-list > row.activatable:active { background-color: alpha(currentColor, "
    "0.16); }\n"
    "list.qor-settings-list > row.qor-settings-caption-only .title { font-size: smaller; opacity: "
    "0.55; }";
// Any edit to the sheet has to change this count too, or the build stops here.
static_assert(kListStyleText.size() == 391);
const std::string_view kListStyleSheet = kListStyleText;

namespace {

// Once per thread; without a display the rows stay unstyled and it is not tried again.
void install_list_style(detail::SettingsGtkState& state) {
  if (state.list_style_installed) return;
  state.list_style_installed = true;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return;
  // A new provider comes with a reference the caller owns, so it is adopted; new widgets start
  // with a floating one, so those below are retained.
  auto provider = qor_core::GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), kListStyleText.data(),
                                  static_cast<gssize>(kListStyleText.size()));
  gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  state.list_style = std::move(provider);
}

qor_core::GRef<GtkWidget> action_row(const RowProps& props) {
  auto row = qor_core::GRef<GtkWidget>::retain(adw_action_row_new());
  // Switched off before any text is set, so a title such as "Cut & paste" is shown as written
  // instead of being parsed as Pango markup, where a bare ampersand is an error.
  adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(row.get()), false);
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row.get()), props.title.c_str());
  adw_action_row_set_title_lines(ADW_ACTION_ROW(row.get()), props.caption_only ? 2 : 1);
  adw_action_row_set_subtitle_lines(ADW_ACTION_ROW(row.get()), 2);
  if (!props.subtitle.empty()) {
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row.get()), props.subtitle.c_str());
  }
  // GTK emits "row-activated" only for activatable rows, and the sheet's hover and active rules
  // match the same state.
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row.get()), props.activatable);
  gtk_widget_set_sensitive(row.get(), props.sensitive);
  gtk_widget_add_css_class(row.get(), "qor-settings-row");
  if (props.caption_only) gtk_widget_add_css_class(row.get(), "qor-settings-caption-only");
  return row;
}

}  // namespace

qor_core::GRef<GtkWidget> build_settings_list(const RowProps& props, qor_core::NodeId node) {
  detail::SettingsGtkState& state = detail::settings_gtk_state();
  install_list_style(state);
  qor_core::GRef<GtkWidget> row = action_row(props);
  if (props.icon) {
    const std::string icon(*props.icon);
    GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str());
    gtk_widget_add_css_class(image, "dim-label");
    adw_action_row_add_suffix(ADW_ACTION_ROW(row.get()), image);
  }
  // Starts empty and comes after the icon; the state hands it out by the row's key, so a control
  // can be added without access to the row.
  auto suffix_box = qor_core::GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0));
  adw_action_row_add_suffix(ADW_ACTION_ROW(row.get()), suffix_box.get());
  {
    // Locals are destroyed in reverse order, so this must stay declared above the borrow: dropping
    // the last reference to an old box can run widget teardown while the map is still borrowed.
    qor_core::GRef<GtkWidget> replaced;  // released after the borrow
    auto boxes = state.suffix_boxes.borrow_mut();
    // For a key already present try_emplace changes nothing, so a row built again under the same
    // key takes the exchange below.
    auto [at, inserted] = boxes->try_emplace(props.key, suffix_box);
    if (!inserted) replaced = std::exchange(at->second, suffix_box);
  }

  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  gtk_widget_add_css_class(list, "qor-settings-list");
  gtk_list_box_append(GTK_LIST_BOX(list), row.get());
  if (props.activatable) {
    // Only the node's bits are captured, so the handler keeps neither the widgets nor the props
    // alive.
    qor_core::connect(list, "row-activated", [bits = node.bits()](GtkListBox*, GtkListBoxRow*) {
      qor_toolkit_gtk::emit_event(bits,
                                  qor_core::TreeEvent::Named{std::string(), kActivateEvent, 0});
    });
  }

  auto fixed = qor_core::GRef<GtkWidget>::retain(qor_toolkit_gtk::new_layout_fixed());
  gtk_fixed_put(GTK_FIXED(fixed.get()), list, 0, 0);
  // GtkFixed does not stretch a child to its own size, so the list has to follow through its size
  // request: 480 requested on the fixed becomes 480 on the list. SYNC_CREATE copies the current
  // value at once.
  g_object_bind_property(fixed.get(), "width-request", list, "width-request",
                         G_BINDING_SYNC_CREATE);
  g_object_bind_property(fixed.get(), "height-request", list, "height-request",
                         G_BINDING_SYNC_CREATE);
  state.rows.insert(fixed.get(), detail::RowWidgets{row, suffix_box, props.key});
  return fixed;
}

}  // namespace qor_piece_settings
