// The tabbed form of a navigation container: a tab bar over a tab view, with an accessory box
// above them. Closing and moving tabs only report to the core, which answers with page changes.
#include <adwaita.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "structure/page_container.hpp"
#include "structure/structure_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::TreeEvent;

// Names sent in TreeEvent::Named. The new-tab report has an empty key, and only the move report
// puts a position in the number.
constexpr std::string_view kTabNew = "qor:tab-new";
constexpr std::string_view kTabClose = "qor:tab-close";
constexpr std::string_view kTabMove = "qor:tab-move";

// The section key of the page's cell; empty for a page without one.
std::string key_of(AdwTabPage* page) {
  // The key is recorded on the page's child widget, not on the AdwTabPage, so the child must still
  // be attached when this runs.
  return structure_records().tab_page_keys.lookup(adw_tab_page_get_child(page)).value_or("");
}

// The handlers share `sections` and `syncing` with the container, so they see later changes to
// either. While `syncing` is set none of them reports, which keeps programmatic page changes from
// coming back as user actions.
void connect_tab_handlers(AdwTabView* view, std::uint64_t node,
                          std::shared_ptr<TabViewState::Sections> sections, SyncFlag syncing) {
  qor_core::connect(
      view, "notify::selected-page", [sections, syncing](AdwTabView* self, GParamSpec*) {
        // The node stays 0 until set_tab_sections supplies one, and selections before that are
        // dropped. Selections go to that node, while close and move go to the node given at build
        // time.
        if (*syncing || sections->node == 0) return;
        AdwTabPage* page = adw_tab_view_get_selected_page(self);
        // A view without pages has no selection.
        if (page == nullptr) return;
        const int position = adw_tab_view_get_page_position(self, page);
        emit_event(sections->node, TreeEvent::Selected{static_cast<std::uint64_t>(position)});
      });
  qor_core::connect(view, "close-page", gboolean{FALSE},
                    [node, syncing](AdwTabView* self, AdwTabPage* page) -> gboolean {
                      // FALSE lets libadwaita's default handler finish the close, so a close made
                      // during syncing really removes the page.
                      if (*syncing) return FALSE;
                      // Every close request must be finished. Finishing with FALSE rejects it, so
                      // the page stays until the core's answer removes it, and key_of can still
                      // read its child below. Returning TRUE then stops the default handler from
                      // finishing it a second time.
                      adw_tab_view_close_page_finish(self, page, FALSE);
                      emit_event(node, TreeEvent::Named{key_of(page), kTabClose, 0});
                      return TRUE;
                    });
  qor_core::connect(
      view, "page-reordered", [node, syncing](AdwTabView*, AdwTabPage* page, int position) {
        // The signal also fires for reorders made by code, and it comes after the move.
        if (*syncing) return;
        // The position is the zero-based new one: dragging the first of three tabs to the end
        // reports its key with 2.
        emit_event(node, TreeEvent::Named{key_of(page), kTabMove, static_cast<double>(position)});
      });
}

}  // namespace

// Returns the outer box for the caller to place, and stores the bar, view and accessory in
// `container`, which must not be null.
GtkWidget* build_tab_view(std::uint64_t node, const qor_core::NavTabBar& tab_bar,
                          const std::shared_ptr<PageContainer>& container) {
  TabViewState state;
  GtkWidget* view = GTK_WIDGET(adw_tab_view_new());
  GtkWidget* bar = GTK_WIDGET(adw_tab_bar_new());
  adw_tab_bar_set_view(ADW_TAB_BAR(bar), ADW_TAB_VIEW(view));
  // With autohide on, the bar would disappear when a single unpinned tab is left, and the new-tab
  // button with it.
  adw_tab_bar_set_autohide(ADW_TAB_BAR(bar), FALSE);
  gtk_widget_set_vexpand(view, TRUE);
  GtkWidget* accessory = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_visible(accessory, FALSE);
  GtkWidget* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(outer), accessory);
  gtk_box_append(GTK_BOX(outer), bar);
  gtk_box_append(GTK_BOX(outer), view);
  if (tab_bar.new_tab) {
    GtkWidget* button = gtk_button_new_from_icon_name("list-add-symbolic");
    gtk_widget_set_tooltip_text(button, tab_bar.tooltip.c_str());
    // The button shows only an icon, so the tooltip text also serves as its accessible name; -1
    // ends the property list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   tab_bar.tooltip.c_str(), -1);
    adw_tab_bar_set_end_action_widget(ADW_TAB_BAR(bar), button);
    qor_core::connect(button, "clicked", [node](GtkButton*) {
      emit_event(node, TreeEvent::Named{std::string(), kTabNew, 0});
    });
  }
  // Must come before `state` is moved from: the handlers take their own share of the same Sections
  // object that the container then holds.
  connect_tab_handlers(ADW_TAB_VIEW(view), node, state.sections, container->syncing);
  state.bar = qor_core::GRef<GObject>::retain(G_OBJECT(bar));
  state.view = qor_core::GRef<GObject>::retain(G_OBJECT(view));
  state.accessory = qor_core::GRef<GObject>::retain(G_OBJECT(accessory));
  container->state = std::move(state);
  return outer;
}

// Does nothing unless `view` belongs to a container in its tabbed form.
void set_tab_sections(GtkWidget* view, std::uint64_t node, std::vector<std::string> keys,
                      std::vector<std::string> titles) {
  std::shared_ptr<PageContainer> container = page_container_of(view);
  if (!container) return;
  auto* tabs = std::get_if<TabViewState>(&container->state);
  if (tabs == nullptr) return;
  TabViewState::Sections& sections = *tabs->sections;
  sections.node = node;
  sections.keys = std::move(keys);
  sections.titles = std::move(titles);
  AdwTabView* tab_view = ADW_TAB_VIEW(tabs->view.get());
  const int count = adw_tab_view_get_n_pages(tab_view);
  for (int i = 0; i < count; ++i) {
    AdwTabPage* page = adw_tab_view_get_nth_page(tab_view, i);
    // Pages are matched by key rather than by index, since the tab order can differ from the order
    // of `keys`. Pages without a key, or with one not listed, keep their title.
    const std::optional<std::string> keyed =
        structure_records().tab_page_keys.lookup(adw_tab_page_get_child(page));
    if (!keyed) continue;
    const auto found = std::find(sections.keys.begin(), sections.keys.end(), *keyed);
    if (found == sections.keys.end()) continue;
    const auto j = static_cast<std::size_t>(found - sections.keys.begin());
    // `titles` may be shorter than `keys`: with three keys and two titles, the third section's
    // page keeps its old title.
    if (j < sections.titles.size()) adw_tab_page_set_title(page, sections.titles[j].c_str());
  }
}

}  // namespace qor_toolkit_gtk
