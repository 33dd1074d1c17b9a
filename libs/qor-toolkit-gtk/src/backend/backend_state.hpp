#pragma once

// The backend's per-thread records: everything it remembers about native widgets between calls.
// Built on first use on the GTK main thread and torn down with the thread's state; access after
// teardown has begun panics and never rebuilds a record. Each field is borrowed for one look-up,
// insertion or removal only.

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor_contract/widget_registry.hpp"
#include "qor_core/capture_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "vector/canvas_encoding.hpp"
#include "widget_map.hpp"

namespace qor_toolkit_gtk {

// Records whose layout belongs to the operations that build them.
struct PageContainer;
struct NavMenuRecord;
struct AnimationRecord;
struct ListViewState;
struct TreeViewState;
struct LabelRecord;

// A marker value for registries and maps used as sets.
using Marker = qor::Unit;

struct ButtonStyleText {
  std::string text;
  std::optional<std::string> second;
  std::uint64_t word = 0;
};

// A control's value text and the widget that shows it, held weakly.
struct ValueWidget {
  std::optional<std::string> text;
  qor_core::GWeak<GObject> widget;
};

// Which host widget of a slot host takes a child.
struct SlotChoice {
  std::uint64_t value = 0;
  std::uint8_t slot = 0;
};

struct SlotHostRecord {
  struct Attached {
    std::uint64_t value = 0;
    std::uint8_t slot = 0;
    qor_core::GRef<GObject> child;
  };
  std::vector<qor_core::GRef<GObject>> hosts;  // one per slot
  std::vector<Attached> children;
};

// A split or inspector layout: its main widget, the side widget and its width, and its pages.
struct SideLayoutRecord {
  struct Page {
    qor_core::GRef<GObject> widget;
    bool side = false;
  };
  qor_core::GRef<GObject> main;
  qor_core::GRef<GObject> side;
  double side_width = 0;
  std::vector<Page> pages;
};

struct Point32 {
  float x = 0;
  float y = 0;
};

// A decoded or rendered image: its texture, the pixbuf it came from, and its numbers.
struct ImageEntry {
  qor_core::GRef<GdkTexture> texture;
  qor_core::GRef<GdkPixbuf> pixbuf;
  qor_core::ImageInfo info;
};

// Registers the entry under the handle, releasing the one it replaces.
void insert_image_entry(std::uint64_t handle, ImageEntry entry);

// The pixbuf of the handle's entry, made from its texture (and kept) the first time one is asked
// for: a rendered canvas has none until drawing or encoding needs it. None without an entry or
// when none can be made.
qor_core::GRef<GdkPixbuf> entry_pixbuf(std::uint64_t handle);

struct ChoiceList {
  std::vector<std::string> texts;
  std::vector<std::optional<std::string>> details;
  std::uint64_t word = 0;
};

// The drag in progress: the list it started from and the dragged row.
struct DragState {
  qor_core::GWeak<GObject> source;
  std::uint64_t index = 0;
};

// What a button shows: its label, icon and whether the icon stands alone.
struct ButtonContent {
  std::string label;
  std::optional<qor_core::ButtonIcon> icon;
  bool icon_only = false;
};

// A widget's capture slot, shared with the after-paint handler that completes it.
struct CaptureSlotEntry {
  std::shared_ptr<qor_core::CaptureSlot> slot;
  qor_core::GWeak<GObject> widget;
};

struct BackendThreadState {
  BackendThreadState();
  ~BackendThreadState();
  BackendThreadState(const BackendThreadState&) = delete;
  BackendThreadState& operator=(const BackendThreadState&) = delete;

  // The fourteen shared registries, enrolled with forget_widget in this order.
  qor_contract::WidgetRegistry<ButtonStyleText> button_style_texts;
  qor_contract::WidgetRegistry<qor_core::Rgba> button_colors;
  qor_contract::WidgetRegistry<Marker> focus_wired;
  // Shared snapshots: a redraw reads the drawing without copying it.
  qor_contract::WidgetRegistry<std::shared_ptr<const EncodedCanvas>> canvas_encodings;
  qor_contract::WidgetRegistry<ValueWidget> value_widgets;
  // Removing an entry also takes its provider off the default display.
  qor_contract::WidgetRegistry<qor_core::GRef<GtkCssProvider>> css_providers;
  // Keyed by the container's widget: placement only knows widgets.
  qor_contract::WidgetRegistry<std::shared_ptr<SideLayoutRecord>> side_layouts;
  qor_contract::WidgetRegistry<SlotChoice> host_slots;
  qor_contract::WidgetRegistry<std::shared_ptr<SlotHostRecord>> slot_hosts;
  qor_contract::WidgetRegistry<SlotChoice> child_slots;
  qor_contract::WidgetRegistry<std::uint32_t> row_positions;
  qor_contract::WidgetRegistry<std::uint64_t> fixed_child_words;
  qor_contract::WidgetRegistry<Marker> window_sized_set;
  qor_contract::WidgetRegistry<Marker> escape_dismissable;

  qor::BorrowCell<EventSink> event_sink;
  WidgetMap<std::uint64_t> gesture_marks{"qor-backend-gesture-marks"};
  qor::BorrowCell<std::unordered_set<std::string>> installed_css;
  WidgetMap<qor_core::GRef<GtkWidget>> context_popovers{"qor-backend-context-popovers"};
  WidgetMap<std::shared_ptr<PageContainer>> containers{"qor-backend-containers"};
  WidgetMap<std::uint64_t> placement_exempt{"qor-backend-placement-exempt"};
  WidgetMap<std::string> widget_texts{"qor-backend-widget-texts"};
  qor::BorrowCell<qor_core::GWeak<GtkWindow>> active_window;
  WidgetMap<std::uint8_t> pane_roles{"qor-backend-pane-roles"};
  WidgetMap<qor_core::GRef<GObject>> page_widgets{"qor-backend-page-widgets"};
  WidgetMap<std::shared_ptr<NavMenuRecord>> nav_menus{"qor-backend-nav-menus"};
  WidgetMap<std::shared_ptr<AnimationRecord>> animations{"qor-backend-animations"};
  WidgetMap<Point32> child_positions{"qor-backend-child-positions"};
  qor::BorrowCell<std::unordered_map<std::uint64_t, ImageEntry>> images;
  WidgetMap<std::vector<qor_core::GRef<GObject>>> menu_widgets{"qor-backend-menu-widgets"};
  WidgetMap<std::vector<std::optional<std::string>>> row_headers{"qor-backend-row-headers"};
  WidgetMap<std::shared_ptr<ListViewState>> list_states{"qor-backend-list-states"};
  WidgetMap<std::shared_ptr<TreeViewState>> tree_states{"qor-backend-tree-states"};
  WidgetMap<qor_core::ContextMenuBuilder> context_menu_builders{
      "qor-backend-context-menu-builders"};
  WidgetMap<Marker> context_menu_wired{"qor-backend-context-menu-wired"};
  WidgetMap<std::uint64_t> row_keys{"qor-backend-row-keys"};
  qor::BorrowCell<std::optional<DragState>> drag_state;
  WidgetMap<std::vector<std::string>> widget_classes{"qor-backend-widget-classes"};
  WidgetMap<ChoiceList> choice_lists{"qor-backend-choice-lists"};
  WidgetMap<std::shared_ptr<LabelRecord>> label_texts{"qor-backend-label-texts"};
  WidgetMap<ButtonContent> button_contents{"qor-backend-button-contents"};
  // Covers with their nodes; sheet covers take the bottom half of the window.
  WidgetMap<std::uint64_t> cover_nodes{"qor-backend-cover-nodes"};
  WidgetMap<Marker> sheet_covers{"qor-backend-sheet-covers"};
  // The covers on screen, bottom first, each held strongly with its node.
  qor::BorrowCell<std::vector<std::pair<qor_core::GRef<GObject>, std::uint64_t>>> cover_stack;
  qor::BorrowCell<
      std::unordered_map<std::uint64_t, qor::SharedFn<void(const qor_core::PresentationAnswer&)>>>
      modal_callbacks;
  qor::BorrowCell<std::unordered_set<std::uint64_t>> modal_nodes;
  // Widgets sized from the main window, with their nodes; each widget held strongly.
  qor::BorrowCell<std::vector<std::pair<qor_core::GRef<GObject>, std::uint64_t>>> window_sized;
  // Dropped when the widget unmounts or is finalized.
  WidgetMap<CaptureSlotEntry> capture_slots{"qor-backend-capture-slots"};
  bool scroll_css_installed = false;
  bool any_window_active = false;
};

// This thread's record, built on first use. Panics "backend thread state: reentrant init" when
// reached while it is being built, and "cannot access a Thread Local Storage value during or
// after destruction" once teardown has begun.
BackendThreadState& backend_state();

// The record when it is live, else nullptr; never builds it.
BackendThreadState* backend_state_if_live() noexcept;

// The spinner widgets and their sizes.
struct SpinnerRegistryState {
  qor_contract::WidgetRegistry<int> spinners = qor_contract::new_spec_registry<int>();
};
SpinnerRegistryState& spinner_registry_state();

// The windows the backend created, with their records, and the header bars packed into them.
struct BackendWindowRecord {
  std::uint64_t node = qor_core::kWindowRootBits;  // all ones: created without a node
  std::uint8_t state = 0;                          // the last reported window state
  bool minimize_latch = false;
  qor_core::GWeak<GObject> cell;  // the fill cell around the window's content container
  // A content size asked for before the window's chrome could be measured; the content's next
  // allocation corrects the window's size by what it is off.
  std::optional<std::pair<double, double>> wanted_content;
};
struct HeaderRecord {
  qor_core::GRef<GtkWidget> header_bar;
  qor_core::GRef<GtkWidget> start_box;
  qor_core::GRef<GtkWidget> end_box;
};
struct HeaderRegistryState {
  HeaderRegistryState();
  // Removing an entry takes both boxes out of its header bar.
  qor_contract::WidgetRegistry<HeaderRecord> header_bars;
  qor_contract::WidgetRegistry<std::shared_ptr<BackendWindowRecord>> windows;
};
HeaderRegistryState& header_registry_state();

}  // namespace qor_toolkit_gtk
