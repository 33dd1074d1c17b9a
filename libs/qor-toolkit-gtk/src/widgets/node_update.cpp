// Single-property updates of node widgets, routed by the record's type: each compares with what
// the widget shows first.
#include <array>
#include <cmath>
#include <cstring>

#include "corrections/gtk_corrections.hpp"
#include "images/picture_source.hpp"
#include "input/signal_events.hpp"
#include "layout/cover_placement.hpp"
#include "lists/list_views.hpp"
#include "qor/overloaded.hpp"
#include "qor/type_id.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/update_records.hpp"
#include "structure/nav_menu.hpp"
#include "structure/page_container.hpp"
#include "structure/structural_widgets.hpp"
#include "text/label_text.hpp"
#include "widgets/button_style.hpp"
#include "widgets/input_widgets.hpp"
#include "widgets/node_widgets.hpp"
#include "widgets/text_field_caret.hpp"
#include "widgets/widget_css.hpp"
#include "widgets/widget_sync.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::NativeKind;

// An absolute difference in the slider's own units, not a share of its range: a slider at 0.5 told
// 0.5004 keeps 0.5, told 0.502 it moves.
constexpr double kSliderTolerance = 0.001;
constexpr double kFractionTolerance = 0.0001;

using qor::Overloaded;

// Colour and style share one setter, so a colour change passes no style and a style change passes
// KeepColor. Text alone and text with runs go through different setters.
void update_label(GtkWidget* widget, const qor_core::LabelUpdate& update) {
  using U = qor_core::LabelUpdate;
  GtkLabel* label = GTK_LABEL(widget);
  // The visitor has no catch-all case, so a new alternative in the update's variant fails to
  // compile until it is handled here. The other updates below rely on the same check.
  std::visit(Overloaded{
                 [&](const U::Text& u) { set_plain_label_text(label, u.text); },
                 [&](const U::Color& u) { set_label_style(label, std::nullopt, u.color); },
                 [&](const U::Style& u) { set_label_style(label, u.style, qor_core::KeepColor{}); },
                 [&](const U::TextAndRuns& u) { set_label_text(label, u.text, u.runs); },
             },
             update.change);
}

void update_button(GtkWidget* button, const qor_core::ButtonUpdate& update) {
  using U = qor_core::ButtonUpdate;
  // Title puts a plain text label in as the button's child. A button whose icon has to stay is
  // changed through Content, which carries text and icon together.
  std::visit(
      Overloaded{
          [&](const U::Title& u) { gtk_button_set_label(GTK_BUTTON(button), u.text.c_str()); },
          [&](const U::Content& u) { set_button_content(button, u.text, u.icon, u.icon_only); },
          [&](const U::Enabled& u) { gtk_widget_set_sensitive(button, u.enabled); },
          [&](const U::On& u) { set_button_checked(button, u.on); },
          [&](const U::Style& u) { style_button(button, u.style); },
      },
      update.change);
}

void update_toggle(GtkWidget* toggle, const qor_core::ToggleUpdate& update) {
  using U = qor_core::ToggleUpdate;
  std::visit(Overloaded{
                 [&](const U::On& u) {
                   // The gboolean is turned into a bool before the comparison, and a switch
                   // already in the wanted state is not touched.
                   if ((gtk_switch_get_active(GTK_SWITCH(toggle)) != FALSE) != u.on) {
                     set_switch_active_quietly(GTK_SWITCH(toggle), u.on);
                   }
                 },
                 [&](const U::Enabled& u) { gtk_widget_set_sensitive(toggle, u.enabled); },
             },
             update.change);
}

void update_slider(GtkWidget* scale, const qor_core::SliderUpdate& update) {
  using U = qor_core::SliderUpdate;
  std::visit(Overloaded{
                 [&](const U::Value& u) {
                   GtkRange* range = GTK_RANGE(scale);
                   // Setting a range to a new value emits "value-changed", so a difference of mere
                   // rounding is not written back. GTK clamps what it is given to the range's
                   // limits. A NaN value fails the comparison and is not written either.
                   if (std::fabs(gtk_range_get_value(range) - u.value) > kSliderTolerance) {
                     gtk_range_set_value(range, u.value);
                   }
                 },
                 [&](const U::Enabled& u) { gtk_widget_set_sensitive(scale, u.enabled); },
             },
             update.change);
}

void update_text_field(GtkWidget* entry, const qor_core::TextFieldUpdate& update) {
  using U = qor_core::TextFieldUpdate;
  std::visit(Overloaded{
                 [&](const U::Text& u) {
                   // The record itself can ask for the text to be left alone, whatever text it
                   // carries. The return leaves only this lambda.
                   if (u.skip) return;
                   GtkEditable* editable = GTK_EDITABLE(entry);
                   // Compares the characters, not the pointers. Equal text stops here, so a record
                   // that repeats what the user just typed neither moves the caret nor clears the
                   // undo history below.
                   if (u.text == gtk_editable_get_text(editable)) return;
                   // Also places the caret after the changed part: "cat" replaced by "cart" keeps
                   // "ca" and "t", so the caret lands at 3, after the "r".
                   replace_field_text(GTK_ENTRY(entry), u.text.c_str());
                   // The field's own undo steps were taken on the text it held before (another
                   // record's, or one undo put back): replayed here they would edit this text
                   // into something else, so its history starts again.
                   if (gtk_editable_get_enable_undo(editable) &&
                       correction_needed(GtkCorrection::TextFieldReplaceUndo)) {
                     // Turning undo off drops the recorded steps, and turning it on again starts
                     // with none. The order matters, as the field must end with undo enabled; the
                     // condition above keeps a field without undo from gaining it.
                     gtk_editable_set_enable_undo(editable, FALSE);
                     gtk_editable_set_enable_undo(editable, TRUE);
                   }
                 },
                 [&](const U::Placeholder& u) {
                   gtk_entry_set_placeholder_text(GTK_ENTRY(entry), u.placeholder.c_str());
                 },
                 [&](const U::Enabled& u) { gtk_widget_set_sensitive(entry, u.enabled); },
             },
             update.change);
}

// The native class follows the fraction's presence at creation: a bar takes fractions, a
// spinner turns or stops; becoming indeterminate later leaves the widget as it is.
void update_progress(GtkWidget* widget, const qor_core::ProgressUpdate& update) {
  using U = qor_core::ProgressUpdate;
  std::visit(
      Overloaded{
          [&](const U::Indeterminate&) {},
          [&](const U::Fraction& u) {
            // One native kind covers both bar and spinner, and its route checks no class, so each
            // change checks for itself. A fraction sent to a spinner is dropped here, as is a
            // spinning change sent to a bar below.
            if (!GTK_IS_PROGRESS_BAR(widget)) return;
            GtkProgressBar* bar = GTK_PROGRESS_BAR(widget);
            if (std::fabs(gtk_progress_bar_get_fraction(bar) - u.fraction) > kFractionTolerance) {
              gtk_progress_bar_set_fraction(bar, u.fraction);
            }
          },
          [&](const U::Spinning& u) {
            if (!GTK_IS_SPINNER(widget)) return;
            if (u.spinning) {
              gtk_spinner_start(GTK_SPINNER(widget));
            } else {
              gtk_spinner_stop(GTK_SPINNER(widget));
            }
          },
      },
      update.change);
}

void update_container(GtkWidget* widget, const qor_core::ContainerUpdate& update) {
  apply_css(widget, update.background, false, 0);
}

void update_image(GtkWidget* widget, const qor_core::ImageUpdate& update) {
  // The route for images checks no class either. A widget that is not a GtkPicture is left as it
  // is, yet the record still counts as taken.
  if (GTK_IS_PICTURE(widget)) update_picture(GTK_PICTURE(widget), update);
}

// A route takes only a step returning void, so this wrapper drops the result of update_list_item.
// update_text_area does the same for sync_text_view.
void update_list_item_row(GtkWidget* row, const qor_core::ListItemUpdate& update) {
  (void)update_list_item(row, update);
}

void update_text_area(GtkWidget* widget, const qor_core::TextAreaUpdate& update) {
  (void)sync_text_view(widget, update);
}

// The sheet of a cover lies over the main content.
void update_cover_sheet(GtkWidget* widget, const qor_core::CoverUpdate& update,
                        const qor_core::GWeak<GObject>& main_content) {
  if (!GTK_IS_FIXED(widget)) return;
  // The strong reference is held until update_cover returns, so the main content cannot go away
  // during the call. If it is already gone, update_cover is given null.
  const qor_core::GRef<GObject> content = main_content.lock();
  update_cover(widget, content ? GTK_WIDGET(content.get()) : nullptr, update);
}

void show_nav_menu(GtkWidget* menu, const qor_core::NavMenuShown& update) {
  set_nav_menu_shown(menu, update.shown);
}

// How a record reaches the widget: the one native kind that takes the record's type, and the
// step that applies it (having checked the widget's class where the kind needs one).
struct UpdateRoute {
  // The search key in update_native_widget, which relies on no two routes sharing it.
  qor::TypeId record;
  NativeKind kind;
  // A plain function pointer, so the table can be built at compile time. Every step receives the
  // main content, though only the cover's uses it.
  void (*apply)(GtkWidget* widget, qor::AnyRef update,
                const qor_core::GWeak<GObject>& main_content);
};

// The step is a template argument rather than a captured value: a lambda that captures nothing
// converts to the function pointer UpdateRoute holds.
template <class U, void (*Apply)(GtkWidget*, const U&)>
constexpr UpdateRoute route_for(NativeKind kind) {
  return {qor::type_id<U>(), kind,
          [](GtkWidget* widget, qor::AnyRef update, const qor_core::GWeak<GObject>&) {
            // The result of get_if is dereferenced unchecked. This holds because
            // update_native_widget compares the record's type with the route's before it calls
            // apply; any other caller must do the same.
            Apply(widget, *update.get_if<U>());
          }};
}

// As route_for, with a class test first. The casts in steps such as update_label and update_slider
// depend on it. The class comes as its get_type function because GTK's type numbers exist only at
// run time.
template <class U, void (*Apply)(GtkWidget*, const U&), GType (*Class)()>
constexpr UpdateRoute widget_route_for(NativeKind kind) {
  return {qor::type_id<U>(), kind,
          [](GtkWidget* widget, qor::AnyRef update, const qor_core::GWeak<GObject>&) {
            // Subclasses pass too: a GtkToggleButton is accepted where GtkButton is asked for.
            if (g_type_is_a(G_OBJECT_TYPE(widget), Class())) Apply(widget, *update.get_if<U>());
          }};
}

// One route per record type, the most frequent first.
constexpr std::array kUpdateRoutes = {
    widget_route_for<qor_core::LabelUpdate, update_label, gtk_label_get_type>(NativeKind::Label),
    widget_route_for<qor_core::ButtonUpdate, update_button, gtk_button_get_type>(
        NativeKind::Button),
    widget_route_for<qor_core::TextFieldUpdate, update_text_field, gtk_entry_get_type>(
        NativeKind::TextField),
    widget_route_for<qor_core::ToggleUpdate, update_toggle, gtk_switch_get_type>(
        NativeKind::Toggle),
    widget_route_for<qor_core::SliderUpdate, update_slider, gtk_scale_get_type>(NativeKind::Slider),
    route_for<qor_core::ProgressUpdate, update_progress>(NativeKind::Progress),
    route_for<qor_core::ImageUpdate, update_image>(NativeKind::Image),
    route_for<qor_core::ContainerUpdate, update_container>(NativeKind::Container),
    route_for<qor_core::PickerUpdate, sync_input_state>(NativeKind::Picker),
    route_for<qor_core::TextAreaUpdate, update_text_area>(NativeKind::TextArea),
    route_for<qor_core::ListItemUpdate, update_list_item_row>(NativeKind::ListItem),
    route_for<qor_core::ListUpdate, apply_list_update>(NativeKind::List),
    route_for<qor_core::TreeUpdate, apply_tree_update>(NativeKind::Tree),
    route_for<qor_core::NavMenuUpdate, apply_nav_menu_update>(NativeKind::NavMenu),
    route_for<qor_core::NavMenuShown, show_nav_menu>(NativeKind::NavMenu),
    route_for<qor_core::NavMenuProgress, set_nav_menu_progress>(NativeKind::NavMenu),
    route_for<qor_core::NavCommand, apply_container_command>(NativeKind::Nav),
    route_for<qor_core::SplitUpdate, update_split>(NativeKind::Split),
    route_for<qor_core::InspectorUpdate, update_inspector>(NativeKind::Inspector),
    UpdateRoute{
        qor::type_id<qor_core::CoverUpdate>(), NativeKind::Cover,
        [](GtkWidget* widget, qor::AnyRef update, const qor_core::GWeak<GObject>& main_content) {
          // Written out by hand because the two templates discard the main content, which this
          // step needs.
          update_cover_sheet(widget, *update.get_if<qor_core::CoverUpdate>(), main_content);
        }},
};

// The kinds with a route: the backend updates their widgets itself.
constexpr std::array<bool, 256> kRoutedKinds = [] {
  std::array<bool, 256> routed{};
  // Derived from the table, so adding a route is enough to mark its kind. Kinds with several
  // routes, such as NavMenu with three, just set the same flag again.
  for (const UpdateRoute& route : kUpdateRoutes)
    routed[static_cast<std::size_t>(route.kind)] = true;
  return routed;
}();

}  // namespace

// The answer tells whether the kind is handled here, not whether anything changed. A LabelUpdate
// sent to a Button stops at the label's route, changes nothing and still gives true; sent to a
// kind without routes, it gives false.
bool update_native_widget(GtkWidget* widget, NativeKind native, qor::AnyRef update,
                          const qor_core::GWeak<GObject>& main_content) {
  for (const UpdateRoute& route : kUpdateRoutes) {
    if (route.record != update.type()) continue;
    // No later route can match, since each record type appears once. A second route for the same
    // type under another kind would never be reached.
    if (route.kind != native) break;
    route.apply(widget, update, main_content);
    return true;
  }
  return kRoutedKinds[static_cast<std::size_t>(native)];
}

}  // namespace qor_toolkit_gtk
