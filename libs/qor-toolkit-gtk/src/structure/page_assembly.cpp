// Children of page containers become pages: tabs, view-stack children, navigation pages, or the
// contents of a split's pane.
#include <adwaita.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "compat/nav_view.hpp"
#include "images/icons.hpp"
#include "layout/qor_cell.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "structure/page_container.hpp"
#include "structure/structure_records.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::GRef;

constexpr std::string_view kUntitled = "Qor";
constexpr const char* kBlankIcon = "qor-blank-symbolic";

// Null covers both cases, records that are not live and a widget nobody recorded. Callers treat it
// as node 0, section 0 and the title "Qor".
std::shared_ptr<NavPageRecord> page_record_of(GtkWidget* child) {
  StructureRecords* state = structure_records_if_live();
  if (state == nullptr) return nullptr;
  auto found = state->nav_pages.lookup(child);
  return found ? *found : nullptr;
}

// Sections count from 1 and lists from 0, so with three entries section 3 gives list[2], while
// sections 0 and 4 give null. The pointer reaches into the list and is good only until that list
// changes.
template <class T>
const T* at_section(const std::vector<T>& list, std::uint32_t section) {
  return section > 0 && section <= list.size() ? &list[section - 1] : nullptr;
}

// A view-stack page's icon: the section's icon as a themed name, else the blank symbolic icon.
std::string section_icon_name(const ViewStackState& stack, std::uint32_t section) {
  // Two kinds of absence meet here: a null pointer means the section lies outside the list, an
  // empty optional means the section came without an icon. Both end at the blank icon below.
  const std::optional<std::string>* icon = at_section(stack.icons, section);
  if (icon != nullptr && icon->has_value()) {
    if (auto name = application_icon_name(**icon)) return *name;
  }
  return blank_symbolic_icon().value_or(kBlankIcon);
}

// Moves a section page into the pane its section shows in; pages of the sidebar and the column
// stay put.
void move_to_section_pane(const SplitState& split, GtkWidget* page) {
  GtkWidget* pane = section_pane(split);
  GtkWidget* parent = gtk_widget_get_parent(page);
  // The page's present parent tells a section page from the others: only the content pane and the
  // wide pane count. A page in the sidebar or the column, or one already in the right pane, is
  // left where it is.
  const bool in_content =
      parent == GTK_WIDGET(split.panes[2].get()) || parent == GTK_WIDGET(split.wide_pane.get());
  if (parent == pane || !in_content) return;
  // Between the removal and the attach the page has no parent, so this reference keeps it alive
  // whoever else holds one.
  const GRef<GObject> hold = GRef<GObject>::retain(G_OBJECT(page));
  remove_cell_child(parent, page);
  attach_cell_child(pane, page);
}

// A section page hidden while the column's state changed comes back in the pane shown now.
void follow_section_pane(const std::shared_ptr<PageContainer>& container, GtkWidget* page) {
  // show_section_pane moves only visible pages, so a hidden one may still sit in the pane of an
  // earlier column state; this handler catches up when it is shown. The container holds a
  // reference to the page and the page holds this handler, so a strong pointer here would form a
  // cycle that keeps both alive.
  qor_core::connect(page, "notify::visible",
                    [weak = std::weak_ptr<PageContainer>(container)](GtkWidget* self, GParamSpec*) {
                      std::shared_ptr<PageContainer> held = weak.lock();
                      const auto* split = held ? std::get_if<SplitState>(&held->state) : nullptr;
                      // The signal also fires when the page is hidden, and then nothing needs
                      // moving.
                      if (split == nullptr || !gtk_widget_get_visible(self)) return;
                      move_to_section_pane(*split, self);
                    });
}

void add_to_split(const std::shared_ptr<PageContainer>& container, SplitState& split,
                  GtkWidget* child, const NavPageRecord* record) {
  // A child without a record counts as a section page. Roles ordered before SectionPage are used
  // directly as indices into `panes`, so the order of that enum and the order of the slots must
  // change together.
  const auto role = record != nullptr ? record->props.role : qor_core::NavPageRole::SectionPage;
  if (role < qor_core::NavPageRole::SectionPage) {
    attach_cell_child(GTK_WIDGET(split.panes[static_cast<std::size_t>(role)].get()), child);
    return;
  }
  // Only section pages move with the column, so only they get the visibility handler; a page with
  // a fixed role returned above.
  attach_cell_child(section_pane(split), child);
  follow_section_pane(container, child);
}

// The page's name is its key: "p" and the section number, so section 2 becomes "p2". select_page
// and mirror_into_view_stack build the same name to find the cell again, so the three must agree.
void add_to_view_stack(PageContainer& container, ViewStackState& stack, GtkWidget* child,
                       std::uint64_t node, std::uint32_t section) {
  AdwViewStack* view_stack = ADW_VIEW_STACK(stack.stack.get());
  GtkWidget* cell = new_page_cell(child, node, true);
  const std::string name = "p" + std::to_string(section);
  // GTK shows the first child it gets: that is not the user's choice either.
  SyncingScope syncing(container.syncing);
  AdwViewStackPage* page = adw_view_stack_add_named(view_stack, cell, name.c_str());
  if (section > 0) {
    // The menu's title for the section wins over the page's own. If the menu has not handed over
    // its sections yet, the page's title stands in until mirror_into_view_stack replaces it.
    const std::string* title = at_section(stack.titles, section);
    const std::string shown = title != nullptr ? *title : page_title_of(child);
    adw_view_stack_page_set_title(page, shown.c_str());
    adw_view_stack_page_set_icon_name(page, section_icon_name(stack, section).c_str());
  }
  if (adw_view_stack_get_visible_child(view_stack) == nullptr) {
    adw_view_stack_set_visible_child(view_stack, cell);
  }
  // A child of section 0 belongs to no menu entry. It stays in the stack under "p0", without title
  // or icon and hidden, and select_page never asks for that name.
  if (section == 0) {
    adw_view_stack_page_set_visible(page, FALSE);
    gtk_widget_set_visible(cell, FALSE);
  }
}

// Answers false when the child went into the accessory box and is no page.
bool add_to_tabs(PageContainer& container, TabViewState& tabs, GtkWidget* child, std::uint64_t node,
                 std::uint32_t section) {
  // A child of section 0 becomes an accessory above the bar. Since it never enters `pages`,
  // remove_container_page has to recognise it by its parent.
  if (section == 0) {
    GtkWidget* accessory = GTK_WIDGET(tabs.accessory.get());
    gtk_box_append(GTK_BOX(accessory), child);
    gtk_widget_set_visible(accessory, TRUE);
    return false;
  }
  GtkWidget* cell = new_page_cell(child, node, false);
  AdwTabPage* page = nullptr;
  {
    // Appending to an empty tab view also selects the new tab, which must not be reported as the
    // user's choice.
    SyncingScope syncing(container.syncing);
    page = adw_tab_view_append(ADW_TAB_VIEW(tabs.view.get()), cell);
  }
  TabViewState::Sections& sections = *tabs.sections;
  // The key is stored under the cell, not the child, because the cell is what the tab view knows
  // as the page's content. remove_page drops it by the same cell.
  if (const std::string* key = at_section(sections.keys, section)) {
    (void)structure_records().tab_page_keys.insert(cell, *key);
  }
  const std::string* title = at_section(sections.titles, section);
  // The temporary string from page_title_of lives until the whole call has ended, so its c_str()
  // stays valid for the setter.
  adw_tab_page_set_title(page, title != nullptr ? title->c_str() : page_title_of(child).c_str());
  return true;
}

// Fills `entry` with the widgets made for the child, which remove_page later needs to undo exactly
// this arrangement.
void add_to_nav_view(PageContainer& container, NavViewState& nav, GtkWidget* child,
                     std::uint64_t node, PageEntry& entry) {
  const std::string title = page_title_of(child);
  GtkWidget* page = nullptr;
  // The entry is added to `pages` only after this returns, so an empty list means this child is
  // the root page. The root holds its child directly and has no cell, hence no size reports
  // through one; later pages get a cell and a header.
  if (container.pages.empty()) {
    page = new_nav_page(child, title);
  } else {
    GtkWidget* cell = new_page_cell(child, node, false);
    entry.cell = GRef<GObject>::retain(G_OBJECT(cell));
    page = new_nav_page_with_header(cell, title);
  }
  entry.nav_page = GRef<GObject>::retain(G_OBJECT(page));
  SyncingScope syncing(container.syncing);
  nav_view_push(nav.view, page);
}

void take_out_of_cell(GtkWidget* child) {
  GtkWidget* parent = gtk_widget_get_parent(child);
  if (parent != nullptr && is_qor_cell(parent)) remove_cell_child(parent, child);
}

void remove_page(PageContainer& container, PageEntry& entry, GtkWidget* child) {
  GtkWidget* cell = gtk_widget_get_parent(child);
  const bool in_cell = cell != nullptr && is_qor_cell(cell);
  // Taking the page out of its view drops the view's reference to the cell, yet the cell is still
  // needed afterwards to release the child.
  GRef<GObject> hold_cell = in_cell ? GRef<GObject>::retain(G_OBJECT(cell)) : GRef<GObject>();
  std::visit(
      [&](auto& state) {
        using S = std::decay_t<decltype(state)>;
        // A split's panes are cells themselves, with no page object in between, so leaving the
        // pane is all there is to undo.
        if constexpr (std::is_same_v<S, SplitState>) {
          take_out_of_cell(child);
        } else if constexpr (std::is_same_v<S, ViewStackState>) {
          if (!in_cell) return;
          adw_view_stack_remove(ADW_VIEW_STACK(state.stack.get()), cell);
          remove_cell_child(cell, child);
        } else if constexpr (std::is_same_v<S, NavViewState>) {
          // A page the core drops without popping it first must not stay behind, empty.
          if (entry.nav_page) {
            SyncingScope syncing(container.syncing);
            nav_view_remove(state.view, GTK_WIDGET(entry.nav_page.get()));
          }
          // A recorded cell marks a page pushed above the root, whose child sits in that cell.
          // Without one the navigation page holds the child directly and gives it back itself.
          if (entry.cell) {
            remove_cell_child(GTK_WIDGET(entry.cell.get()), child);
          } else if (entry.nav_page) {
            nav_page_take_child(GTK_WIDGET(entry.nav_page.get()));
          }
        } else {
          if (!in_cell) return;
          AdwTabView* view = ADW_TAB_VIEW(state.view.get());
          if (AdwTabPage* page = adw_tab_view_get_page(view, cell)) {
            // Closing runs through the tab view's close-page signal, the same one a user's click
            // raises; the flag tells the two apart.
            SyncingScope syncing(container.syncing);
            adw_tab_view_close_page(view, page);
          }
          (void)structure_records().tab_page_keys.remove(cell);
          remove_cell_child(cell, child);
        }
      },
      container.state);
}

}  // namespace

// The caller gets its own share of the container, which therefore outlives the call even if the
// registry entry goes meanwhile. Null in gives null out.
std::shared_ptr<PageContainer> page_container_of(GtkWidget* view) {
  if (view == nullptr) return nullptr;
  auto found = structure_records().containers.lookup(view);
  return found ? *found : nullptr;
}

void register_page_container(GtkWidget* view, std::shared_ptr<PageContainer> container) {
  (void)structure_records().containers.insert(view, std::move(container));
}

GtkWidget* new_page_cell(GtkWidget* child, std::uint64_t node, bool only_changes) {
  GtkWidget* cell = new_fill_cell();
  // The last reported size sits behind a shared pointer because the hook's lambda is const and
  // could not change a plain captured pair.
  auto last = std::make_shared<std::pair<int, int>>(0, 0);
  set_cell_allocate_hook(
      cell, qor::share_fn<void(int, int)>([node, only_changes, last](int width, int height) {
        // Node 0 means the child has no record, so there is nobody to report to. An empty
        // allocation is no size worth telling either.
        if (width <= 0 || height <= 0 || node == 0) return;
        // With `only_changes`, two allocations of 800 by 600 in a row give one event and a
        // following 800 by 601 gives another. Without it each non-empty allocation is reported,
        // repeats included.
        if (only_changes && *last == std::make_pair(width, height)) return;
        *last = {width, height};
        emit_event(node, qor_core::TreeEvent::Resized{static_cast<double>(width),
                                                      static_cast<double>(height)});
      }));
  attach_cell_child(cell, child);
  return cell;
}

std::string page_title_of(GtkWidget* child) {
  std::shared_ptr<NavPageRecord> record = page_record_of(child);
  if (!record || record->props.title.empty()) return std::string(kUntitled);
  return record->props.title;
}

GtkWidget* section_pane(const SplitState& split) {
  return GTK_WIDGET((split.column_visible ? split.panes[2] : split.wide_pane).get());
}

void show_section_pane(PageContainer& container, const SplitState& split) {
  // Pages move before the stack flips, so the pane coming to the front already has its content.
  // Hidden pages are skipped and follow through the handler from follow_section_pane when shown.
  for (const PageEntry& entry : container.pages) {
    GtkWidget* page = GTK_WIDGET(entry.view.get());
    if (gtk_widget_get_visible(page)) move_to_section_pane(split, page);
  }
  GtkStack* stack = GTK_STACK(split.main_stack.get());
  GtkWidget* shown = split.column_visible ? GTK_WIDGET(split.inner_paned.get())
                                          : GTK_WIDGET(split.wide_pane.get());
  // The pages were still checked above, since one may have sat in the wrong pane although the
  // stack already shows the right one. The accessible states change only together with the flip.
  if (gtk_stack_get_visible_child(stack) == shown) return;
  gtk_stack_set_visible_child(stack, shown);
  // The column stays shown in the page behind: a screen reader is told to leave that page out.
  GtkWidget* behind = shown == GTK_WIDGET(split.inner_paned.get())
                          ? GTK_WIDGET(split.wide_pane.get())
                          : GTK_WIDGET(split.inner_paned.get());
  gtk_accessible_reset_state(GTK_ACCESSIBLE(shown), GTK_ACCESSIBLE_STATE_HIDDEN);
  // The -1 ends the variable argument list of state and value pairs.
  gtk_accessible_update_state(GTK_ACCESSIBLE(behind), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

// True means the parent is a page container and has dealt with the child, even when the child
// became a tab accessory and is no page.
bool assemble_container_page(GtkWidget* parent, GtkWidget* child) {
  std::shared_ptr<PageContainer> container = page_container_of(parent);
  if (!container) return false;
  std::shared_ptr<NavPageRecord> record = page_record_of(child);
  // A child without a record gets node 0 and section 0: its size is not reported, tabs take it as
  // an accessory and a view stack keeps it hidden.
  const std::uint64_t node = record ? record->node : 0;
  const std::uint32_t section = record ? record->props.section : 0;
  PageEntry entry{GRef<GObject>::retain(G_OBJECT(child)), node, {}, {}};
  bool is_page = true;
  std::visit(
      [&](auto& state) {
        using S = std::decay_t<decltype(state)>;
        if constexpr (std::is_same_v<S, SplitState>) {
          add_to_split(container, state, child, record.get());
        } else if constexpr (std::is_same_v<S, ViewStackState>) {
          add_to_view_stack(*container, state, child, node, section);
        } else if constexpr (std::is_same_v<S, NavViewState>) {
          add_to_nav_view(*container, state, child, node, entry);
        } else {
          is_page = add_to_tabs(*container, state, child, node, section);
        }
      },
      container->state);
  // Added last, because add_to_nav_view reads the list's emptiness to recognise the root page and
  // fills in the entry's widgets first.
  if (is_page) container->pages.push_back(std::move(entry));
  return true;
}

bool remove_container_page(GtkWidget* parent, GtkWidget* child) {
  std::shared_ptr<PageContainer> container = page_container_of(parent);
  if (!container) return false;
  // Accessories are not in `pages`, so they are looked for before the list is searched. The box
  // hides again with its last child, mirroring add_to_tabs.
  if (auto* tabs = std::get_if<TabViewState>(&container->state)) {
    GtkWidget* accessory = GTK_WIDGET(tabs->accessory.get());
    if (gtk_widget_get_parent(child) == accessory) {
      gtk_box_remove(GTK_BOX(accessory), child);
      if (gtk_widget_get_first_child(accessory) == nullptr) {
        gtk_widget_set_visible(accessory, FALSE);
      }
      return true;
    }
  }
  auto& pages = container->pages;
  const auto found = std::find_if(pages.begin(), pages.end(), [child](const PageEntry& entry) {
    return entry.view.get() == G_OBJECT(child);
  });
  // The parent is a container all the same, so the answer stays true although there was nothing to
  // remove.
  if (found == pages.end()) return true;
  // The entry leaves the list before the widgets change, so a signal raised during the removal
  // finds the list without this page. The local entry's references keep the child and its
  // navigation page alive until the work is done.
  PageEntry entry = std::move(*found);
  pages.erase(found);
  remove_page(*container, entry, child);
  return true;
}

void sync_container_pages(GtkWidget* parent, const std::vector<std::uint64_t>& order) {
  std::shared_ptr<PageContainer> container = page_container_of(parent);
  if (!container) return;
  std::vector<PageEntry> reordered;
  // The order holds indices into the present list. With pages A, B, C the order 2, 0, 7, 1 gives
  // C, A, B; the 7 is out of range and skipped. An entry whose index is not named drops out of the
  // list.
  for (const std::uint64_t index : order) {
    if (index < container->pages.size()) reordered.push_back(container->pages[index]);
  }
  container->pages = std::move(reordered);
  // Only tabs show their pages in a visible order; for the other kinds the list alone is
  // rearranged.
  auto* tabs = std::get_if<TabViewState>(&container->state);
  if (tabs == nullptr) return;
  AdwTabView* view = ADW_TAB_VIEW(tabs->view.get());
  SyncingScope syncing(container->syncing);
  // Each tab is moved to its final position from left to right, so positions before k are already
  // settled. For tabs A, B, C and the list C, A, B, the first pass moves C to 0, and A and B are
  // then in place.
  for (std::size_t k = 0; k < container->pages.size(); ++k) {
    GtkWidget* wanted = GTK_WIDGET(container->pages[k].view.get());
    const int count = adw_tab_view_get_n_pages(view);
    for (int j = 0; j < count; ++j) {
      AdwTabPage* page = adw_tab_view_get_nth_page(view, j);
      // The list records the child, but the tab's content is the cell around it, so the comparison
      // looks one level down.
      if (gtk_widget_get_first_child(adw_tab_page_get_child(page)) != wanted) continue;
      adw_tab_view_reorder_page(view, page, static_cast<int>(k));
      break;
    }
  }
}

namespace {

void mirror_into_view_stack(ViewStackState& stack, const MenuSections& sections) {
  // The sections are kept as well as applied, so that a page attached after the menu finds its
  // title and icon in add_to_view_stack.
  stack.titles = sections.titles;
  stack.icons = sections.icons;
  AdwViewStack* view_stack = ADW_VIEW_STACK(stack.stack.get());
  for (std::uint32_t section = 1; section <= stack.titles.size(); ++section) {
    const std::string name = "p" + std::to_string(section);
    GtkWidget* cell = adw_view_stack_get_child_by_name(view_stack, name.c_str());
    // A section may have no page yet. Two titles look up "p1" and "p2", and whichever is absent is
    // passed over.
    if (cell == nullptr) continue;
    AdwViewStackPage* page = adw_view_stack_get_page(view_stack, cell);
    adw_view_stack_page_set_title(page, stack.titles[section - 1].c_str());
    adw_view_stack_page_set_icon_name(page, section_icon_name(stack, section).c_str());
  }
}

}  // namespace

bool offer_menu_sections(GtkWidget* start, const MenuSections& sections) {
  for (GtkWidget* view = start; view != nullptr; view = gtk_widget_get_parent(view)) {
    std::shared_ptr<PageContainer> container = page_container_of(view);
    if (!container) continue;
    if (std::holds_alternative<TabViewState>(container->state)) {
      set_tab_sections(view, sections.node, sections.keys, sections.titles);
      return true;
    }
    if (auto* stack = std::get_if<ViewStackState>(&container->state)) {
      mirror_into_view_stack(*stack, sections);
      return true;
    }
  }
  return false;
}

// Kind 1 is the index of SplitState in the container's variant, so reordering the alternatives
// would change this answer. A widget that is no container also gives false.
bool is_page_container_not_split(GtkWidget* view) {
  std::shared_ptr<PageContainer> container = page_container_of(view);
  return container && container->kind() != 1;
}

}  // namespace qor_toolkit_gtk
