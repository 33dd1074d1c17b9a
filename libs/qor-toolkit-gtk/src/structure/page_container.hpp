#pragma once

// Page containers: navigation nodes whose children are pages of a tab view, a three-pane split,
// a view stack or our own navigation view rather than freely placed widgets. The registry entry
// keyed by the container's widget says which; the operations below add, remove, reorder and
// command its pages. Every handler ignores its signal while the container's `syncing` flag is
// set, so only the user's actions become events. Main thread.

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_core/nav_records.hpp"

namespace qor_toolkit_gtk {

using SyncFlag = std::shared_ptr<bool>;

// Sets the flag for its scope, also when the guarded change throws.
class SyncingScope {
 public:
  explicit SyncingScope(const SyncFlag& flag) : flag_(flag), previous_(*flag) { *flag_ = true; }
  ~SyncingScope() { *flag_ = previous_; }
  SyncingScope(const SyncingScope&) = delete;
  SyncingScope& operator=(const SyncingScope&) = delete;

 private:
  SyncFlag flag_;
  bool previous_;
};

struct TabViewState {
  qor_core::GRef<GObject> bar;        // AdwTabBar
  qor_core::GRef<GObject> view;       // AdwTabView
  qor_core::GRef<GObject> accessory;  // vertical GtkBox above the bar, hidden at first
  // The tab node, its section keys and titles, shared with the tab handlers.
  struct Sections {
    std::uint64_t node = 0;  // 0 until set_tab_sections
    std::vector<std::string> keys;
    std::vector<std::string> titles;
  };
  std::shared_ptr<Sections> sections = std::make_shared<Sections>();
};

// The three-pane split: slot 0 the sidebar, slot 1 the content-list column, slot 2 the content.
// Beside the sidebar a stack shows either the inner paned or, while the column is hidden, a
// content pane of the full width: a section without the column shows there, so a switch flips
// the stack and the column and the pages beside it keep their sizes, as GTK measured them.
struct SplitState {
  qor_core::GRef<GObject> outer_paned;  // sidebar | main stack
  qor_core::GRef<GObject> main_stack;   // inner paned or wide pane
  qor_core::GRef<GObject> inner_paned;  // column | content
  std::array<qor_core::GRef<GObject>, 3> panes;
  qor_core::GRef<GObject> wide_pane;  // the content while the column is hidden
  int sidebar_position = 240;         // remembered divider positions
  int column_position = 300;
  bool collapsed = false;  // the sidebar toggle hid the sidebar
  bool narrow = false;     // the width rule hid the sidebar
  bool column_visible = false;
  int column_minimum = 220;  // the column's minimum width while the sidebar shows
  // Stacked, as a narrow window shows it: one pane at a time, the sidebar, the column or the
  // page on top, with a back button in the window's header bar.
  bool stacked = false;
  bool column_in_front = false;          // the view's last word on its content list
  std::vector<std::string> page_titles;  // of the section pages pushed and not popped
  bool sidebar_in_front = false;         // the back button went up to the sections
  qor_core::GRef<GObject> back_button;
};

struct ViewStackState {
  qor_core::GRef<GObject> stack;  // AdwViewStack
  std::vector<std::string> titles;
  std::vector<std::optional<std::string>> icons;
};

struct NavViewState {
  // The QorNavView, which is the container's own registry key: a reference here would keep it
  // alive forever, and the entry goes when the view does.
  GtkWidget* view = nullptr;
};

// One page: the child's widget, its node, and for a navigation view the page made for it and the
// page cell the child sits in (none for the first page, which holds the child itself).
struct PageEntry {
  qor_core::GRef<GObject> view;
  std::uint64_t node = 0;
  qor_core::GRef<GObject> nav_page;
  qor_core::GRef<GObject> cell;
};

struct PageContainer {
  // The alternative index is the container kind: 0 tabs, 1 split, 2 view stack, 3 navigation
  // view.
  std::variant<TabViewState, SplitState, ViewStackState, NavViewState> state;
  std::vector<PageEntry> pages;
  SyncFlag syncing = std::make_shared<bool>(false);
  std::uint8_t kind() const noexcept { return static_cast<std::uint8_t>(state.index()); }
};

// What creation records of a navigation page's widget: its node, title, role and section.
struct NavPageRecord {
  std::uint64_t node = 0;
  qor_core::NavPageProps props;
};

std::shared_ptr<PageContainer> page_container_of(GtkWidget* view);
void register_page_container(GtkWidget* view, std::shared_ptr<PageContainer> container);

// The tabbed form: a vertical box of the accessory box, the tab bar and the tab view. With
// `tab_bar.new_tab`, an end button reports "qor:tab-new" to `node`.
GtkWidget* build_tab_view(std::uint64_t node, const qor_core::NavTabBar& tab_bar,
                          const std::shared_ptr<PageContainer>& container);
// Remembers the tab node and the section keys and titles, and retitles existing tabs.
void set_tab_sections(GtkWidget* view, std::uint64_t node, std::vector<std::string> keys,
                      std::vector<std::string> titles);

// Child attach and detach of a container; false when the parent is no page container.
bool assemble_container_page(GtkWidget* parent, GtkWidget* child);
bool remove_container_page(GtkWidget* parent, GtkWidget* child);
// Rebuilds the page list from the entries at the given indices; tabs follow.
void sync_container_pages(GtkWidget* parent, const std::vector<std::uint64_t>& order);
// Applies a navigation command; commands a container kind has no use for change nothing.
void apply_container_command(GtkWidget* parent, const qor_core::NavCommand& command);
void set_tab_bar_visible(GtkWidget* parent, bool visible);
bool is_page_container_not_split(GtkWidget* view);
// A navigation menu's sections as the page container around it shows them.
struct MenuSections {
  std::uint64_t node = 0;  // the menu's node, which a tab choice is reported to
  std::vector<std::string> keys;
  std::vector<std::string> titles;
  std::vector<std::optional<std::string>> icons;
};
// Walks up from `start` (itself included) to the first tab or view-stack container and gives it
// the menu's sections: tabs take the node, keys and titles; a view stack the titles and icons.
// Splits and navigation views pass them on. False when no container took them.
bool offer_menu_sections(GtkWidget* start, const MenuSections& sections);
// The pane a split's section pages show in: beside the column while it shows, else the wide one.
GtkWidget* section_pane(const SplitState& split);
// Shows the pane the column's state asks for, with the shown section pages moved into it.
void show_section_pane(PageContainer& container, const SplitState& split);
// Flips the split's sidebar; false when the view is no three-pane split.
bool toggle_split_pane(GtkWidget* view);
// Shows or hides the split's sidebar and its content column; false when the view is no
// three-pane split.
bool show_split_panes(GtkWidget* view, bool sidebar, bool column);

// A fill-mode cell with hidden overflow around a page's child, reporting its size to `node`.
GtkWidget* new_page_cell(GtkWidget* child, std::uint64_t node, bool only_changes);
// The title recorded for a page widget, "Qor" when there is none or it is empty.
std::string page_title_of(GtkWidget* child);

}  // namespace qor_toolkit_gtk
