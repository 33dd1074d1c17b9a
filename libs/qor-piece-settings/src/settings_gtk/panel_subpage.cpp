// Subpages of the preferences window: pages pushed onto one nav view that the window shows as
// its subpage; a page that leaves the stack takes its content and records with it. Where no
// window can take a page, it opens in a window of its own.
#include <adwaita.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qor_core/app_description.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_pieces/containers/scroll.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/compat/nav_view.hpp"
#include "qor_toolkit_gtk/compat/toolbar_view.hpp"
#include "settings_gtk/panel_state.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings {
namespace {

using detail::SharedShell;
using qor_core::GRef;

// Joined with the page's title to form the window key, so two pages with the same title get the
// same key.
constexpr std::string_view kPageWindowPrefix = "qor.settings-page:";

// What a pushed page takes with it when it leaves the stack.
struct Subpage {
  // Created under the panel's owner for this page alone; disposing it ends what was built in the
  // page without touching the rest of the panel.
  qor_reactive::OwnerKey owner;
  detail::FillSlots slots;
  SharedSlot slot;
  // Weak because the shell holds the subpage host, the host its nav view, and the view the signal
  // handler that keeps this record. A strong pointer would close that circle and keep all of them
  // alive.
  std::weak_ptr<detail::ShellState> shell;
  GtkWidget* page = nullptr;  // the QorNavPage; compared, never used
  // Set once the clean-up has begun, so a further signal for the page does nothing.
  bool done = false;
};

// Compares addresses only, so it may be asked about a page that has already been destroyed.
bool subpage_still_stacked(GtkWidget* view, GtkWidget* page) {
  const std::vector<GtkWidget*> stack = qor_toolkit_gtk::nav_view_stack(view);
  return std::find(stack.begin(), stack.end(), page) != stack.end();
}

// Runs the clean-up for a page that has left the stack. A page that is hidden because another one
// was pushed over it is still stacked, and it keeps its content and records.
void on_subpage_hidden(GtkWidget* view, Subpage& subpage) {
  if (subpage.done || subpage_still_stacked(view, subpage.page)) return;
  // Set before the disposal below, which may run code that leads back here.
  subpage.done = true;
  qor_reactive::dispose_owner(subpage.owner);
  const std::uint64_t key = subpage.slot->key;
  {
    // Declared ahead of the borrow on purpose: locals are destroyed in reverse order, so the
    // borrow ends first and a slot's destructor can reach the list again.
    std::vector<SharedSlot> dropped;  // released after the borrow
    auto list = subpage.slots->borrow_mut();
    for (SharedSlot& slot : *list) {
      if (slot->key == key) dropped.push_back(std::move(slot));
    }
    // A moved-from shared pointer is null, so this removes the slots taken out above. The loop
    // reads the key of each entry, so the list must hold no null between calls.
    std::erase(*list, nullptr);
  }
  // When the panel has already gone, its fill targets went with it and there is nothing to drop.
  if (const SharedShell shell = subpage.shell.lock()) {
    std::vector<detail::FillTarget> dropped;  // a host whose content never came
    auto targets = shell->fill_targets.borrow_mut();
    for (detail::FillTarget& target : *targets) {
      if (target.slot_key == key) dropped.push_back(std::move(target));
    }
    std::erase_if(*targets, [](const detail::FillTarget& target) { return !target.widget; });
  }
  // Peeks so that a page closing late does not create the record again just to erase a width from
  // it.
  if (detail::SettingsGtkState* state = detail::peek_settings_gtk_state()) {
    auto widths = state->slot_widths.borrow_mut();
    widths->erase(key);
  }
  if (subpage.slot->node) {
    const qor_core::NodeId node = *subpage.slot->node;
    // The node may have left the tree before the page did. The check finishes inside with_tree and
    // the detach follows after it has returned, so the detach does not run within that tree
    // access.
    if (qor_core::with_tree(
            [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(node); })) {
      qor_core::detach_and_relayout(node);
    }
  }
}

// Back on the lowest page closes the window's subpage; on a higher one pops it.
void go_back(detail::ShellState& shell, GtkWidget* page) {
  GtkWidget* view = shell.subpage_view;
  // A click can arrive after the page has left the stack or the view has been given up; such a
  // click is ignored.
  if (view == nullptr || !subpage_still_stacked(view, page)) return;
  // With two pages the pop leaves one and the view stays in the window. With a single page there
  // is nothing below to return to, so the steps after this block close the whole subpage.
  if (qor_toolkit_gtk::nav_view_stack(view).size() >= 2) {
    qor_toolkit_gtk::nav_view_pop(view);
    return;
  }
  // The page leaves first: the window may let go of the host, and the view with it, at once.
  // The next page gets a new host.
  const GRef<GtkWidget> host = std::exchange(shell.subpage_host, {});
  // From here subpage_view() takes the window as showing no subpage and builds a new view. The
  // local host reference keeps the old view alive for the removal that follows.
  shell.subpage_view = nullptr;
  qor_toolkit_gtk::nav_view_remove(view, page);
  // The cast holds because push_settings_subpage() refuses view stack mode, so the shell's host is
  // a preferences window here.
  adw_preferences_window_close_subpage(ADW_PREFERENCES_WINDOW(shell.host.get()));
}

// Nests the slot host in a clamp, a scroller, a toolbar view and at last a nav page, which is
// returned without being pushed. The title is used twice, in the header bar and for the nav page
// itself.
GtkWidget* subpage_page(const std::string& title, GtkWidget* host,
                        const std::weak_ptr<detail::ShellState>& shell) {
  GtkWidget* clamp = adw_clamp_new();
  // Up to a width of 400 the content fills the page; beyond that it grows more slowly and stops at
  // 600.
  adw_clamp_set_maximum_size(ADW_CLAMP(clamp), 600);
  adw_clamp_set_tightening_threshold(ADW_CLAMP(clamp), 400);
  gtk_widget_set_margin_start(clamp, 12);
  gtk_widget_set_margin_end(clamp, 12);
  gtk_widget_set_margin_top(clamp, 24);
  gtk_widget_set_margin_bottom(clamp, 24);
  adw_clamp_set_child(ADW_CLAMP(clamp), host);
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_widget_set_vexpand(scrolled, true);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), clamp);

  GtkWidget* header = adw_header_bar_new();
  adw_header_bar_set_title_widget(ADW_HEADER_BAR(header),
                                  adw_window_title_new(title.c_str(), nullptr));
  GtkWidget* back = gtk_button_new_from_icon_name("go-previous-symbolic");
  adw_header_bar_pack_start(ADW_HEADER_BAR(header), back);
  GtkWidget* toolbar = qor_toolkit_gtk::toolbar_view_new();
  qor_toolkit_gtk::toolbar_view_add_top_bar(toolbar, header);
  qor_toolkit_gtk::toolbar_view_set_content(toolbar, scrolled);
  GtkWidget* page = qor_toolkit_gtk::new_nav_page(toolbar, title);
  // Holds the shell weakly because the button ends up inside a view the shell owns. The plain page
  // pointer is enough, since the button sits inside that page and go_back() looks it up in the
  // stack before use.
  qor_core::connect(back, "clicked", [shell, page](GtkButton*) {
    if (const SharedShell held = shell.lock()) go_back(*held, page);
  });
  return page;
}

// The nav view the window shows as its subpage, made when none shows.
GtkWidget* subpage_view(detail::ShellState& shell, bool& fresh) {
  // Tells the caller that the host is new and still has to be presented; a view already in use
  // just takes another page.
  fresh = shell.subpage_view == nullptr;
  if (fresh) {
    shell.subpage_host = GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    shell.subpage_view = qor_toolkit_gtk::new_nav_view();
    gtk_widget_set_vexpand(shell.subpage_view, true);
    gtk_box_append(GTK_BOX(shell.subpage_host.get()), shell.subpage_view);
  }
  return shell.subpage_view;
}

}  // namespace

// Each false return comes before anything is built or recorded, so the caller can still open the
// same title and builder in a window. A null builder is accepted and gives a page without content.
bool push_settings_subpage(const SharedPreferences& prefs, std::string title, PieceBuilder page) {
  if (!prefs || prefs->in_window) return false;
  const std::optional<detail::CurrentPanel> current = detail::current_panel();
  if (!current || current->shell->view_stack) return false;
  const qor_core::NodeId panel = current->node;
  // The recorded panel can outlast its node, and a slot must not be built under a node that has
  // left the tree.
  if (!qor_core::with_tree(
          [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).contains(panel); })) {
    return false;
  }
  detail::ShellState& shell = *current->shell;
  GRef<GtkWidget> host = new_settings_slot_host(true);
  gtk_widget_set_hexpand(host.get(), true);
  GtkWidget* nav_page = subpage_page(title, host.get(), current->shell);

  auto slot = std::make_shared<SlotState>();
  // The slot and the fill target share this key, and on_subpage_hidden() uses it to find both
  // again, along with the reported width.
  slot->key = detail::next_settings_key();
  slot->mode = SlotMode::Fill;
  current->slots->borrow_mut()->push_back(slot);
  shell.fill_targets.borrow_mut()->push_back({slot->key, detail::FillPlace::Host, host});

  // Placed under the owner recorded with the panel and not the one current at the call, so the
  // page's content belongs to the panel whoever opens it.
  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(current->owner);
  qor_reactive::with_owner(owner, [&] {
    qor_core::AnyPiece content = page ? (*page)() : nullptr;
    slot_build({std::nullopt, slot, std::move(content), nullptr}, panel);
  });
  qor_core::relayout();

  bool fresh = false;
  GtkWidget* view = subpage_view(shell, fresh);
  auto subpage = std::make_shared<Subpage>(
      Subpage{owner, current->slots, slot, current->shell, nav_page, false});
  // Each push adds a handler to the shared view, so with three pages three handlers run and only
  // the one whose page was hidden acts. The done flag matters as well: a later page may be
  // allocated at the address of one that was freed.
  qor_core::connect(view, "page-hidden", [subpage](GtkWidget* nav_view, GtkWidget* hidden) {
    if (hidden != subpage->page || subpage->done) return;
    on_subpage_hidden(nav_view, *subpage);
  });
  qor_toolkit_gtk::nav_view_push(view, nav_page);
  if (fresh) {
    adw_preferences_window_present_subpage(ADW_PREFERENCES_WINDOW(shell.host.get()),
                                           shell.subpage_host.get());
  }
  return true;
}

void open_settings_page(const SharedPreferences& prefs, std::string title, PieceBuilder page) {
  // Title and builder are passed as copies because both are needed again below when the push is
  // refused.
  if (push_settings_subpage(prefs, title, page)) return;
  qor_core::AppDescription description;
  description.title = title;
  description.window_key = std::string(kPageWindowPrefix) + title;
  description.auxiliary = true;
  qor_core::open_window(
      std::move(description), qor::share_fn<void(qor_core::NodeId)>([page](qor_core::NodeId root) {
        qor_core::AnyPiece content = page ? (*page)() : nullptr;
        // A missing builder and a builder that returns nothing both end up as an empty container,
        // so the decoration below gets a real piece.
        if (!content) content = empty_container();
        qor_core::build_any(
            qor_core::box_piece(qor_pieces::Scroll(
                qor_pieces::decorate(std::move(content)).padding(16).fill(true, false).into_any())),
            root);
      }));
}

}  // namespace qor_piece_settings
