#pragma once
// What the panel renderer keeps of one rendered panel, and the thread's current panel that
// subpages are pushed onto. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "qor/borrow_cell.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_piece_settings/settings_slots.hpp"
#include "qor_reactive/keys.hpp"

namespace qor_piece_settings::detail {

// Where an adopted slot widget goes.
enum class FillPlace : std::uint8_t {
  RowSuffix = 0,  // a suffix of an action row
  Host = 1,       // the child of a slot host
};

// A slot widget waiting to be moved out of the panel's fixed into its place.
struct FillTarget {
  std::uint64_t slot_key = 0;
  FillPlace place = FillPlace::Host;
  qor_core::GRef<GtkWidget> widget;  // the action row or the slot host
};

using FillSlots = std::shared_ptr<qor::BorrowCell<std::vector<SharedSlot>>>;

struct ShellState {
  bool view_stack = false;
  // The AdwPreferencesWindow in dialog mode, the AdwViewStack otherwise.
  qor_core::GRef<GtkWidget> host;
  GtkWidget* fixed = nullptr;  // the node's widget; valid while the state is recorded
  std::map<std::string, qor_core::GRef<GtkWidget>> pages;
  std::unordered_map<std::uint64_t, qor_core::GRef<GtkWidget>> groups;
  std::unordered_map<std::uint64_t, qor_core::GRef<GtkWidget>> action_rows;
  std::unordered_map<std::uint64_t, qor_core::GRef<GtkWidget>> slot_rows;
  std::unordered_map<std::uint64_t, qor_core::GRef<GtkWidget>> captions;
  qor_core::NodeId node;
  qor::BorrowCell<std::vector<FillTarget>> fill_targets;
  // Set while the program itself changes the visible page.
  bool suppress = false;
  // Dialog mode: the one subpage the window shows, holding the nav view subpages are pushed on.
  qor_core::GRef<GtkWidget> subpage_host;
  GtkWidget* subpage_view = nullptr;  // owned by the host
};
using SharedShell = std::shared_ptr<ShellState>;

struct CurrentPanel {
  qor_core::NodeId node;
  FillSlots slots;
  SharedShell shell;
  qor_reactive::OwnerKey owner;
};

std::optional<SharedShell> panel_state_for_node(qor_core::NodeId node);
// Records the thread's current panel with the owner current now, replacing an earlier one.
void set_current_panel(qor_core::NodeId node, FillSlots slots, SharedShell shell);
std::optional<CurrentPanel> current_panel();
// Clears the current panel when its shell is `shell`.
void clear_current_panel(const ShellState* shell);

// Moves the slot widgets that sit in the panel's fixed into their places.
void adopt_fill_targets(ShellState& shell);

// The text of the page the panel shows; none when none shows.
std::optional<std::string> visible_page_name(const ShellState& shell);

}  // namespace qor_piece_settings::detail
