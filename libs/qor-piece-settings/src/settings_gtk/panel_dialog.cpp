// The panel's widgets: preferences pages of groups of rows, added to the preferences window or put
// in a view stack; slot widgets moved into their rows; updates, measure and unmount.
#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "qor/num.hpp"
#include "qor_contract/widget_records.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/toolkit_texts.hpp"
#include "settings_gtk/panel_state.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings {
namespace {

using detail::FillPlace;
using detail::FillTarget;
using detail::SettingsGtkState;
using detail::ShellState;
using qor_core::GRef;

// What the build collects before the shell exists.
struct Built {
  // Keyed by page name, which is also what the page widgets, select events and visible-page
  // updates use.
  std::map<std::string, GRef<GtkWidget>> pages;
  std::unordered_map<std::uint64_t, GRef<GtkWidget>> groups;
  std::unordered_map<std::uint64_t, GRef<GtkWidget>> action_rows;
  // Keyed by the row's key, whereas the slot targets below carry the slot's key. Sensitivity
  // updates use the first, adoption of slot widgets the second.
  std::unordered_map<std::uint64_t, GRef<GtkWidget>> slot_rows;
  std::unordered_map<std::uint64_t, GRef<GtkWidget>> captions;
  // Places still waiting for a slot widget: a row that takes it as a suffix here, a host widget
  // that takes it as a child in the next list.
  std::vector<FillTarget> row_targets;
  std::vector<FillTarget> slot_targets;
};

// Searches depth first and stops at the first match, which may be the widget itself. Answers null
// when there is none; the pointer is borrowed.
GtkWidget* first_scrolled_window(GtkWidget* widget) {
  if (GTK_IS_SCROLLED_WINDOW(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = first_scrolled_window(child)) return found;
  }
  return nullptr;
}

// The widgets under `top` (itself included) of `type`, depth first.
void collect(GtkWidget* top, GType type, std::vector<GtkWidget*>& out) {
  // The walk goes on below a match, so nested widgets of the type are found too. Results are
  // appended, which lets a caller gather several types in one vector.
  if (G_TYPE_CHECK_INSTANCE_TYPE(top, type)) out.push_back(top);
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    collect(child, type, out);
  }
}

// A group's rows sit in a list box of its own, read by the group's title (the page's without
// one) rather than by its class.
void name_group_list(GtkWidget* group, const std::string& title) {
  std::vector<GtkWidget*> lists;
  collect(group, GTK_TYPE_LIST_BOX, lists);
  for (GtkWidget* list : lists) {
    // The -1 ends the variable argument list of property and value pairs.
    gtk_accessible_update_property(GTK_ACCESSIBLE(list), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   title.c_str(), -1);
    (void)detail::settings_gtk_state().group_lists.insert(list, qor_contract::Marker{});
  }
}

// The window's search makes a result row for each setting as it first finds it, its subtitle
// the page's title as it was at that moment, and keeps the row while it matches. A page
// retitled (a change of language) retitles those subtitles.
void retitle_search_results(const ShellState& shell, std::string_view old_title,
                            const std::string& title) {
  // The view stack form has no search results. An empty old title is refused because it would
  // match unrelated rows whose subtitle is empty.
  if (shell.view_stack || old_title.empty()) return;
  std::vector<GtkWidget*> rows;
  collect(shell.host.get(), ADW_TYPE_ACTION_ROW, rows);
  for (GtkWidget* row : rows) {
    // The panel's own rows are under the same window and are left out: a setting whose real
    // subtitle happens to equal the old page title must keep it.
    const bool ours = std::any_of(shell.action_rows.begin(), shell.action_rows.end(),
                                  [row](const auto& entry) { return entry.second.get() == row; });
    const char* subtitle = adw_action_row_get_subtitle(ADW_ACTION_ROW(row));
    if (!ours && subtitle != nullptr && std::string_view(subtitle) == old_title) {
      adw_action_row_set_subtitle(ADW_ACTION_ROW(row), title.c_str());
    }
  }
}

// The window's own search entry, the button that shows it and the list of its results, which
// carry no name.
void name_window_search(GtkWidget* window) {
  std::vector<GtkWidget*> found;
  collect(window, GTK_TYPE_SEARCH_ENTRY, found);
  collect(window, GTK_TYPE_TOGGLE_BUTTON, found);
  collect(window, GTK_TYPE_LIST_BOX, found);
  for (GtkWidget* widget : found) {
    // Other toggle buttons in the window are passed over; the search button is known by its icon.
    // g_strcmp0 accepts the null that a button without an icon name gives.
    if (GTK_IS_TOGGLE_BUTTON(widget) &&
        g_strcmp0(gtk_button_get_icon_name(GTK_BUTTON(widget)), "edit-find-symbolic") != 0) {
      continue;
    }
    // A group's list is named by the group.
    if (GTK_IS_LIST_BOX(widget) && detail::settings_gtk_state().group_lists.contains(widget)) {
      continue;
    }
    qor_toolkit_gtk::label_with_text_key(widget, "qor_search");
  }
}

// The row key travels as decimal text, so key 12 is sent as "12" with the panel's node as the
// receiver.
void send_row_event(std::uint64_t panel, std::uint64_t row_key) {
  qor_toolkit_gtk::emit_event(panel,
                              qor_core::TreeEvent::Named{std::to_string(row_key), kRowEvent, 0});
}

GtkWidget* action_row(const ShellRow& row, qor_core::NodeId node, Built& built) {
  GtkWidget* widget = adw_action_row_new();
  // Turned off before the texts are set, so that a title such as "A & B" is shown as written and
  // not parsed as markup.
  adw_preferences_row_set_use_markup(ADW_PREFERENCES_ROW(widget), false);
  adw_preferences_row_set_title(ADW_PREFERENCES_ROW(widget), row.title.c_str());
  // Longer texts are cut with an ellipsis after one line of title and two of subtitle.
  adw_action_row_set_title_lines(ADW_ACTION_ROW(widget), 1);
  adw_action_row_set_subtitle_lines(ADW_ACTION_ROW(widget), 2);
  if (!row.subtitle.empty())
    adw_action_row_set_subtitle(ADW_ACTION_ROW(widget), row.subtitle.c_str());
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(widget), row.activatable);
  gtk_widget_set_sensitive(widget, row.sensitive);
  if (row.error) gtk_widget_add_css_class(widget, "error");
  if (row.suffix_icon) {
    // An owned string provides the terminating null that the GTK call needs.
    const std::string icon(*row.suffix_icon);
    GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str());
    gtk_widget_add_css_class(image, "dim-label");
    adw_action_row_add_suffix(ADW_ACTION_ROW(widget), image);
  }
  if (row.activatable) {
    // The handler captures the two keys and no widget, so the row does not hold a reference to
    // itself through its own signal.
    qor_core::connect(widget, "activated", [panel = node.bits(), key = row.key](AdwActionRow*) {
      send_row_event(panel, key);
    });
  }
  GRef<GtkWidget> held = GRef<GtkWidget>::retain(widget);
  // A control row's payload is its slot key. The slot widget does not exist here yet, so the row
  // is noted as a target and adopt_fill_targets adds the widget later.
  if (row.kind.tag == ShellRowTag::Control) {
    built.row_targets.push_back({row.kind.payload, FillPlace::RowSuffix, held});
  }
  built.action_rows[row.key] = std::move(held);
  return widget;
}

// A bare preferences row whose child is a host with margins. The host stays empty until
// adopt_fill_targets gives it the slot widget.
GtkWidget* slot_row(const ShellRow& row, Built& built) {
  GtkWidget* widget = GTK_WIDGET(g_object_new(ADW_TYPE_PREFERENCES_ROW, nullptr));
  // The row itself does not react to a click; interaction belongs to what is placed in the host.
  gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(widget), false);
  gtk_widget_set_sensitive(widget, row.sensitive);
  GRef<GtkWidget> host = new_settings_slot_host(true);
  gtk_widget_set_hexpand(host.get(), true);
  gtk_widget_set_margin_start(host.get(), 12);
  gtk_widget_set_margin_end(host.get(), 12);
  gtk_widget_set_margin_top(host.get(), 6);
  gtk_widget_set_margin_bottom(host.get(), 6);
  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(widget), host.get());
  built.slot_targets.push_back({row.kind.payload, FillPlace::Host, std::move(host)});
  built.slot_rows[row.key] = GRef<GtkWidget>::retain(widget);
  return widget;
}

// A plain label and not a row, so the preferences group places it outside its list box. It has a
// map of its own because row updates cast to row types.
GtkWidget* caption(const ShellRow& row, Built& built) {
  GtkWidget* label = gtk_label_new(row.title.c_str());
  gtk_label_set_wrap(GTK_LABEL(label), true);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0F);
  gtk_widget_add_css_class(label, "dim-label");
  gtk_widget_add_css_class(label, "caption");
  built.captions[row.key] = GRef<GtkWidget>::retain(label);
  return label;
}

// Builds the widgets of one page and records in built what later updates and slot adoption need to
// find. The page is not attached to a window or stack here.
GRef<GtkWidget> build_page(const ShellPage& page, qor_core::NodeId node, Built& built) {
  auto widget = GRef<GtkWidget>::retain(adw_preferences_page_new());
  AdwPreferencesPage* adw_page = ADW_PREFERENCES_PAGE(widget.get());
  adw_preferences_page_set_title(adw_page, page.title.c_str());
  adw_preferences_page_set_name(adw_page, page.name.c_str());
  if (page.icon_name) adw_preferences_page_set_icon_name(adw_page, page.icon_name->c_str());
  for (const ShellGroup& group : page.groups) {
    GtkWidget* adw_group = adw_preferences_group_new();
    if (!group.title.empty()) {
      adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(adw_group), group.title.c_str());
    }
    if (!group.description.empty()) {
      adw_preferences_group_set_description(ADW_PREFERENCES_GROUP(adw_group),
                                            group.description.c_str());
    }
    for (const ShellRow& row : group.rows) {
      GtkWidget* child = nullptr;
      switch (row.kind.tag) {
        case ShellRowTag::Action:
        case ShellRowTag::Control:
          // Both tags give the same row; action_row itself notes the extra slot target for a
          // control.
          child = action_row(row, node, built);
          break;
        case ShellRowTag::Slot:
          child = slot_row(row, built);
          break;
        case ShellRowTag::Caption:
          child = caption(row, built);
          break;
      }
      if (child != nullptr) adw_preferences_group_add(ADW_PREFERENCES_GROUP(adw_group), child);
    }
    adw_preferences_page_add(adw_page, ADW_PREFERENCES_GROUP(adw_group));
    // The lists are named once the rows are in, and a group without a title borrows the page's.
    name_group_list(adw_group, group.title.empty() ? page.title : group.title);
    built.groups[group.key] = GRef<GtkWidget>::retain(adw_group);
  }
  // The trailing slot gets an untitled group of its own. It is not recorded among the groups, as
  // it has no key for an update to address.
  if (page.trailing_slot) {
    GtkWidget* adw_group = adw_preferences_group_new();
    GRef<GtkWidget> host = new_settings_slot_host(true);
    gtk_widget_set_hexpand(host.get(), true);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(adw_group), host.get());
    built.slot_targets.push_back({*page.trailing_slot, FillPlace::Host, std::move(host)});
    adw_preferences_page_add(adw_page, ADW_PREFERENCES_GROUP(adw_group));
  }
  // Lets the scrolling area take the spare height of the page.
  if (GtkWidget* scrolled = first_scrolled_window(widget.get())) {
    gtk_widget_set_vexpand(scrolled, true);
  }
  return widget;
}

// Holds the shell weakly, because the signal belongs to a host widget that can outlive the panel.
// The lock keeps the shell alive for the rest of the call.
void on_visible_page_changed(const std::weak_ptr<ShellState>& weak) {
  const detail::SharedShell shell = weak.lock();
  // suppress is set while show_page switches the page, so a change made by the program is not sent
  // back as a choice of the user.
  if (!shell || shell->suppress) return;
  const std::optional<std::string> name = detail::visible_page_name(*shell);
  if (!name) return;
  qor_toolkit_gtk::emit_event(shell->node.bits(),
                              qor_core::TreeEvent::Named{*name, kSelectEvent, 0});
}

void put_in_dialog(const ShellProps& props, GtkWidget* dialog, const Built& built) {
  AdwPreferencesWindow* window = ADW_PREFERENCES_WINDOW(dialog);
  // Goes through the description and not the map, since the map is sorted by name and would lose
  // the order of the pages.
  for (const ShellPage& page : props.pages) {
    if (const auto found = built.pages.find(page.name); found != built.pages.end()) {
      adw_preferences_window_add(window, ADW_PREFERENCES_PAGE(found->second.get()));
    }
  }
  // With a single page the search is off; from two pages on it is enabled.
  adw_preferences_window_set_search_enabled(window, built.pages.size() >= 2);
  name_window_search(dialog);
  qor_toolkit_gtk::show_toolkit_texts_in_framework_language(dialog);
  // A name that matches no built page is ignored, and the window keeps the page it chose itself.
  if (built.pages.contains(props.visible_page)) {
    adw_preferences_window_set_visible_page_name(window, props.visible_page.c_str());
  }
}

// Answers the stack, which becomes the shell's host for page switching and signals. The outer box
// and its slot host are held by the fixed container.
GRef<GtkWidget> put_in_view_stack(const ShellProps& props, GtkWidget* fixed, const Built& built) {
  auto stack = GRef<GtkWidget>::retain(adw_view_stack_new());
  for (const ShellPage& page : props.pages) {
    const auto found = built.pages.find(page.name);
    if (found == built.pages.end()) continue;
    AdwViewStackPage* stack_page = adw_view_stack_add_titled(
        ADW_VIEW_STACK(stack.get()), found->second.get(), page.name.c_str(), page.title.c_str());
    if (page.icon_name) adw_view_stack_page_set_icon_name(stack_page, page.icon_name->c_str());
  }
  if (built.pages.contains(props.visible_page)) {
    adw_view_stack_set_visible_child_name(ADW_VIEW_STACK(stack.get()), props.visible_page.c_str());
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // A switcher with one entry would offer no choice, so a lone page gets none.
  if (built.pages.size() >= 2) {
    GtkWidget* switcher = adw_view_switcher_new();
    adw_view_switcher_set_policy(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_SWITCHER_POLICY_WIDE);
    adw_view_switcher_set_stack(ADW_VIEW_SWITCHER(switcher), ADW_VIEW_STACK(stack.get()));
    gtk_widget_set_margin_top(switcher, 6);
    gtk_widget_set_margin_bottom(switcher, 6);
    gtk_box_append(GTK_BOX(box), switcher);
  }
  gtk_widget_set_vexpand(stack.get(), true);
  gtk_box_append(GTK_BOX(box), stack.get());
  GRef<GtkWidget> host = new_settings_slot_host(false);
  // The host takes the box as a direct child, and the host in turn sits at the origin of the fixed
  // container.
  gtk_widget_set_parent(box, host.get());
  gtk_fixed_put(GTK_FIXED(fixed), host.get(), 0, 0);
  // A fixed container does not stretch its children, so the host copies its size requests.
  // SYNC_CREATE applies the present values at once; later ones follow through the binding.
  g_object_bind_property(fixed, "width-request", host.get(), "width-request",
                         G_BINDING_SYNC_CREATE);
  g_object_bind_property(fixed, "height-request", host.get(), "height-request",
                         G_BINDING_SYNC_CREATE);
  return stack;
}

// Nullopt covers a null widget, a thread without settings state and a widget that is not
// registered as a panel.
std::optional<detail::SharedShell> shell_of(GtkWidget* widget) {
  SettingsGtkState* state = detail::peek_settings_gtk_state();
  if (state == nullptr || widget == nullptr) return std::nullopt;
  return state->panels.lookup(widget);
}

// Answers a borrowed pointer, or null for an unknown key; the update branches use that to skip
// rows or groups that were not built.
template <class Map>
GtkWidget* find_widget(const Map& map, std::uint64_t key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : found->second.get();
}

// Switches the page for the program. An unknown name or the page already shown changes nothing.
void show_page(ShellState& shell, const std::string& name) {
  if (!shell.pages.contains(name)) return;
  const std::optional<std::string> visible = detail::visible_page_name(shell);
  if (visible && *visible == name) return;
  // The property notification arrives during the setter call, so the flag has to be up before it
  // and down right after.
  shell.suppress = true;
  if (shell.view_stack) {
    adw_view_stack_set_visible_child_name(ADW_VIEW_STACK(shell.host.get()), name.c_str());
  } else {
    adw_preferences_window_set_visible_page_name(ADW_PREFERENCES_WINDOW(shell.host.get()),
                                                 name.c_str());
  }
  shell.suppress = false;
}

// Applies one change to the widgets. An update whose page or key is not in the shell's maps has no
// effect.
void apply(ShellState& shell, const ShellUpdate::Change& change) {
  std::visit(
      [&](const auto& update) {
        using U = std::decay_t<decltype(update)>;
        if constexpr (std::is_same_v<U, ShellUpdate::VisiblePage>) {
          show_page(shell, update.name);
        } else if constexpr (std::is_same_v<U, ShellUpdate::PageTitle>) {
          const auto found = shell.pages.find(update.page);
          if (found == shell.pages.end()) return;
          AdwPreferencesPage* page_widget = ADW_PREFERENCES_PAGE(found->second.get());
          const char* before = adw_preferences_page_get_title(page_widget);
          // Copied before the new title is set, because the setter frees the string that the
          // getter returned.
          const std::string old_title = before == nullptr ? std::string() : std::string(before);
          adw_preferences_page_set_title(page_widget, update.text.c_str());
          retitle_search_results(shell, old_title, update.text);
          // The lists of its groups without a title of their own are read by the page's.
          for (const auto& [key, group] : shell.groups) {
            const char* own = adw_preferences_group_get_title(ADW_PREFERENCES_GROUP(group.get()));
            // Limited to untitled groups inside this page: titled ones keep their own name, and
            // untitled groups of other pages follow their own page.
            if ((own == nullptr || *own == '\0') &&
                gtk_widget_is_ancestor(group.get(), found->second.get())) {
              name_group_list(group.get(), update.text);
            }
          }
          // The stack keeps a title of its own for the switcher, separate from that of the
          // preferences page, so both are updated.
          if (shell.view_stack) {
            AdwViewStackPage* page =
                adw_view_stack_get_page(ADW_VIEW_STACK(shell.host.get()), found->second.get());
            if (page != nullptr) adw_view_stack_page_set_title(page, update.text.c_str());
          }
        } else if constexpr (std::is_same_v<U, ShellUpdate::GroupTitle>) {
          if (GtkWidget* group = find_widget(shell.groups, update.key)) {
            adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(group), update.text.c_str());
            if (!update.text.empty()) name_group_list(group, update.text);
          }
        } else if constexpr (std::is_same_v<U, ShellUpdate::GroupDescription>) {
          if (GtkWidget* group = find_widget(shell.groups, update.key)) {
            // Null clears the description instead of setting an empty one.
            adw_preferences_group_set_description(
                ADW_PREFERENCES_GROUP(group), update.text.empty() ? nullptr : update.text.c_str());
          }
        } else if constexpr (std::is_same_v<U, ShellUpdate::RowTitle>) {
          if (GtkWidget* row = find_widget(shell.action_rows, update.key)) {
            adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), update.text.c_str());
            // The controls in the row are announced by its title, so their accessible names have
            // to change with it.
            qor_toolkit_gtk::label_controls_under(row, update.text);
          }
        } else if constexpr (std::is_same_v<U, ShellUpdate::RowSubtitle>) {
          if (GtkWidget* row = find_widget(shell.action_rows, update.key)) {
            adw_action_row_set_subtitle(ADW_ACTION_ROW(row), update.text.c_str());
          }
        } else if constexpr (std::is_same_v<U, ShellUpdate::Sensitivity>) {
          // The key may belong to an action row or to a slot row, so both maps are asked.
          if (GtkWidget* row = find_widget(shell.action_rows, update.key)) {
            gtk_widget_set_sensitive(row, update.on);
          }
          if (GtkWidget* row = find_widget(shell.slot_rows, update.key)) {
            gtk_widget_set_sensitive(row, update.on);
          }
        } else if constexpr (std::is_same_v<U, ShellUpdate::CaptionText>) {
          if (GtkWidget* label = find_widget(shell.captions, update.key)) {
            gtk_label_set_text(GTK_LABEL(label), update.text.c_str());
          }
        }
      },
      change);
}

// The proposal width as a GTK for-size: rounded, saturated, NaN 0; -1 without one.
int for_size(const std::optional<double>& width) {
  if (!width) return -1;
  return qor::to_native_px(*width);
}

}  // namespace

namespace detail {

// Asks whichever host the shell uses and copies the name, as GTK owns the returned string. Nullopt
// means that no page is visible or that it has no name.
std::optional<std::string> visible_page_name(const ShellState& shell) {
  const char* name = nullptr;
  if (shell.view_stack) {
    name = adw_view_stack_get_visible_child_name(ADW_VIEW_STACK(shell.host.get()));
  } else {
    name = adw_preferences_window_get_visible_page_name(ADW_PREFERENCES_WINDOW(shell.host.get()));
  }
  if (name == nullptr) return std::nullopt;
  return std::string(name);
}

// Moves slot widgets from the fixed container, where they are mounted first, to their rows or
// hosts. Update and measure both call it, so a slot that appears late is picked up by a later
// call.
void adopt_fill_targets(ShellState& shell) {
  SettingsGtkState& state = settings_gtk_state();
  auto targets = shell.fill_targets.borrow_mut();
  std::vector<FillTarget> waiting;
  for (FillTarget& target : *targets) {
    // Holds a reference of its own: removing the widget from the fixed container drops the
    // container's reference, which could otherwise be the last. The inner block also ends the
    // borrow before widgets are touched.
    GRef<GtkWidget> slot;
    {
      auto widgets = state.slot_widgets.borrow();
      if (const auto found = widgets->find(target.slot_key); found != widgets->end()) {
        slot = found->second;
      }
    }
    // The target keeps waiting if its widget is not registered yet, or if it has another parent
    // and so is not this panel's to move.
    if (!slot || shell.fixed == nullptr || gtk_widget_get_parent(slot.get()) != shell.fixed) {
      waiting.push_back(std::move(target));
      continue;
    }
    // A GTK widget has one parent at a time, so it must leave the container before it is put
    // anywhere else.
    gtk_fixed_remove(GTK_FIXED(shell.fixed), slot.get());
    if (target.place == FillPlace::Host) {
      gtk_widget_set_parent(slot.get(), target.widget.get());
      bind_slot_host_callback(target.widget.get(), target.slot_key, shell.node);
    } else {
      // Without this the control would stretch to the height of the row.
      gtk_widget_set_valign(slot.get(), GTK_ALIGN_CENTER);
      adw_action_row_add_suffix(ADW_ACTION_ROW(target.widget.get()), slot.get());
      // The row's control is read by the row's title, as the row shows it beside it.
      qor_toolkit_gtk::label_controls_under(
          slot.get(), adw_preferences_row_get_title(ADW_PREFERENCES_ROW(target.widget.get())));
    }
  }
  *targets = std::move(waiting);
}

}  // namespace detail

// Builds the pages, places them in the given window or in a view stack, then registers the shell.
// The returned container stands for the panel in the tree; with a window it holds no pages, but
// slot widgets are still mounted in it first.
GRef<GtkWidget> build_preferences_dialog(const ShellProps& props, qor_core::NodeId node,
                                         GtkWidget* dialog) {
  Built built;
  for (const ShellPage& page : props.pages) {
    GRef<GtkWidget> widget = build_page(page, node, built);
    built.pages[page.name] = std::move(widget);
  }
  auto fixed = GRef<GtkWidget>::retain(qor_toolkit_gtk::new_layout_fixed());
  gtk_widget_set_overflow(fixed.get(), GTK_OVERFLOW_HIDDEN);

  auto shell = std::make_shared<ShellState>();
  // A plain pointer that owns nothing; adopt_fill_targets compares it with a slot's parent.
  shell->fixed = fixed.get();
  shell->node = node;
  // Null or another type of widget leads to the view stack form.
  if (dialog != nullptr && ADW_IS_PREFERENCES_WINDOW(dialog)) {
    put_in_dialog(props, dialog, built);
    shell->host = GRef<GtkWidget>::retain(dialog);
  } else {
    shell->view_stack = true;
    shell->host = put_in_view_stack(props, fixed.get(), built);
  }
  // The maps are moved after the pages are placed, because both placing functions look pages up in
  // built.
  shell->pages = std::move(built.pages);
  shell->groups = std::move(built.groups);
  shell->action_rows = std::move(built.action_rows);
  shell->slot_rows = std::move(built.slot_rows);
  shell->captions = std::move(built.captions);
  {
    // The block ends the borrow before signals are connected and the shell becomes reachable from
    // outside.
    auto targets = shell->fill_targets.borrow_mut();
    *targets = std::move(built.row_targets);
    for (FillTarget& target : built.slot_targets) targets->push_back(std::move(target));
  }
  // Connected after the first page was set, so building sends no select event.
  qor_core::connect(shell->host.get(),
                    shell->view_stack ? "notify::visible-child-name" : "notify::visible-page",
                    [weak = std::weak_ptr<ShellState>(shell)](GObject*, GParamSpec*) {
                      on_visible_page_changed(weak);
                    });

  SettingsGtkState& state = detail::settings_gtk_state();
  // Registered twice, by widget for update, measure and unmount, and by node for
  // panel_state_for_node.
  state.panels.insert(fixed.get(), shell);
  {
    detail::SharedShell replaced;  // released after the borrow
    auto nodes = state.panel_nodes.borrow_mut();
    // try_emplace leaves an existing entry as it is, so a second build for the same node swaps its
    // shell in and lets the old one go after the borrow.
    auto [at, inserted] = nodes->try_emplace(node.bits(), shell);
    if (!inserted) replaced = std::exchange(at->second, shell);
  }
  return fixed;
}

void update_preferences_dialog(GtkWidget* widget, const ShellUpdate& update) {
  const std::optional<detail::SharedShell> shell = shell_of(widget);
  if (!shell) return;
  // Adoption comes first, so a new row title also reaches a control that was still waiting for its
  // row.
  detail::adopt_fill_targets(**shell);
  apply(**shell, update.change);
}

// A proposed width is taken as it is, otherwise the widest page decides; the height is that of the
// tallest page content. With a width of 500 and contents of 400 and 620, the answer is 500 by 620,
// so switching pages does not resize the panel.
qor_core::Size measure_preferences_panel(GtkWidget* widget,
                                         const qor_core::SizeProposal& proposal) {
  const std::optional<detail::SharedShell> found = shell_of(widget);
  // A widget without a shell gets the proposal back, with 0 for a missing side.
  if (!found) return {proposal.width.value_or(0), proposal.height.value_or(0)};
  ShellState& shell = **found;
  // Slot widgets have to be in their rows before measuring, or their size would be missing from
  // the result.
  detail::adopt_fill_targets(shell);
  double width = 0;
  double height = 0;
  const int for_width = for_size(proposal.width);
  for (const auto& [name, page] : shell.pages) {
    if (!proposal.width) {
      int natural = 0;
      gtk_widget_measure(page.get(), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr,
                         nullptr);
      width = std::fmax(width, natural);
    }
    // The content is measured inside the scrolling area, because a scrolled window may report less
    // height than its content needs.
    GtkWidget* scrolled = first_scrolled_window(page.get());
    GtkWidget* content = scrolled == nullptr
                             ? nullptr
                             : gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scrolled));
    // A page without scrolled content adds nothing to the height, though its width has been
    // counted.
    if (content == nullptr) continue;
    int natural = 0;
    // Height depends on width because texts wrap; for_width is -1 when no width was proposed,
    // which asks for the unconstrained height.
    gtk_widget_measure(content, GTK_ORIENTATION_VERTICAL, for_width, nullptr, &natural, nullptr,
                       nullptr);
    height = std::fmax(height, natural);
  }
  if (proposal.width) width = *proposal.width;
  return {width, height};
}

void unmount_preferences_panel(GtkWidget* widget) {
  // Peeks, so that unmounting does not create the thread's state just to find nothing in it.
  SettingsGtkState* state = detail::peek_settings_gtk_state();
  if (state == nullptr) return;
  // The registry's removal also drops the node's entry and the current panel.
  (void)state->panels.remove(widget);
}

}  // namespace qor_piece_settings
