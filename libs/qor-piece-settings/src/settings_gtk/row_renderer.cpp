// The "qor-piece-settings.row" renderer: builds the row's list, applies title, subtitle and
// sensitivity changes, measures the action row without the room left for its control.
#include <adwaita.h>

#include <algorithm>

#include "qor/num.hpp"
#include "qor/panic.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings {
namespace {

// Serves both as the floor for measured heights and as the height given for a widget without a
// record.
constexpr double kMinimumRowHeight = 48;

// Wrong props stop the program here because no row could be built from them, whereas update_row()
// ignores an update of a type it does not know.
qor_core::GRef<GtkWidget> build_row(qor_contract::GtkBackend&, qor::AnyRef props,
                                    qor_core::NodeId node) {
  const RowProps* row = props.get_if<RowProps>();
  if (row == nullptr) qor::panic("qor renderer: props are not RowProps");
  return build_settings_list(*row, node);
}

void update_row(qor_contract::GtkBackend&, GtkWidget* widget, qor::AnyRef props) {
  const RowUpdate* update = props.get_if<RowUpdate>();
  if (update == nullptr) return;
  const auto found = detail::settings_gtk_state().rows.lookup(widget);
  // Without a record there is no native row to change, so the update is dropped.
  if (!found) return;
  GtkWidget* row = found->row.get();
  if (const auto* title = std::get_if<RowUpdate::Title>(&update->change)) {
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title->text.c_str());
  } else if (const auto* subtitle = std::get_if<RowUpdate::Subtitle>(&update->change)) {
    adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle->text.c_str());
  } else if (const auto* sensitive = std::get_if<RowUpdate::Sensitive>(&update->change)) {
    gtk_widget_set_sensitive(row, sensitive->on);
  }
}

// The action row's own size: the room its suffix box keeps for the control is not counted.
qor_core::Size measure_row(qor_contract::GtkBackend&, GtkWidget* widget,
                           const qor_core::SizeProposal& proposal) {
  const auto found = detail::settings_gtk_state().rows.lookup(widget);
  if (!found) return {proposal.width.value_or(0), kMinimumRowHeight};
  int requested = 0;
  gtk_widget_get_size_request(found->suffix_box.get(), &requested, nullptr);
  // An unset size request reads as -1, which counts as no room reserved.
  const int suffix = std::max(requested, 0);
  int min_width = 0;
  int natural_width = 0;
  gtk_widget_measure(found->row.get(), GTK_ORIENTATION_HORIZONTAL, -1, &min_width, &natural_width,
                     nullptr, nullptr);
  // The layout proposes the width without the control, so the reserved room is added back: 308
  // with a suffix of 92 measures the row at 400. The width never goes below the row's minimum,
  // because GTK expects no less when asked for a height. Without a proposal, -1 asks for the
  // height at no particular width.
  const int for_width =
      proposal.width ? std::max(min_width, qor::to_native_px(*proposal.width + suffix)) : -1;
  int natural_height = 0;
  gtk_widget_measure(found->row.get(), GTK_ORIENTATION_VERTICAL, for_width, nullptr,
                     &natural_height, nullptr, nullptr);
  // A natural width of 292 with 92 reserved is reported as 200.
  return {static_cast<double>(std::max(natural_width - suffix, 0)),
          std::max(static_cast<double>(natural_height), kMinimumRowHeight)};
}

void unmount_row(qor_contract::GtkBackend&, GtkWidget* widget) {
  // Peeks so that an unmount during teardown does not create the record again. Removing the entry
  // also runs the registry's callback, which drops the suffix box.
  if (detail::SettingsGtkState* state = detail::peek_settings_gtk_state()) {
    (void)state->rows.remove(widget);
  }
}

}  // namespace

namespace detail {

void set_suffix_width(std::uint64_t row_key, int width) {
  SettingsGtkState* state = peek_settings_gtk_state();
  if (state == nullptr) return;
  qor_core::GRef<GtkWidget> box;
  {
    auto boxes = state->suffix_boxes.borrow();
    const auto found = boxes->find(row_key);
    if (found == boxes->end()) return;
    // Takes its own reference so that the borrow can end before the property is set, which may run
    // other code.
    box = found->second;
  }
  int current = 0;
  gtk_widget_get_size_request(box.get(), &current, nullptr);
  // The layout calls this on each placement and a new width request queues another resize, so
  // setting an equal width would keep layout going.
  if (current != width) g_object_set(box.get(), "width-request", width, nullptr);
}

}  // namespace detail

qor_contract::RendererRegistration settings_row_renderer() {
  return {kRowKind, &build_row, &update_row, &measure_row, &unmount_row};
}

}  // namespace qor_piece_settings
