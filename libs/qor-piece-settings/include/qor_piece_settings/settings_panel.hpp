#pragma once
// The settings as one native panel: the whole description becomes a "qor-piece-settings.panel"
// node whose props list pages of groups of rows, drawn as libadwaita preferences pages (in the
// preferences window when its window has one, else in a view stack). Controls are ordinary
// pieces in slot nodes under the panel, moved into their rows by the renderer. Main thread.

#include <gtk/gtk.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "qor_contract/renderer_registration.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/piece.hpp"
#include "qor_piece_settings/preferences.hpp"

namespace qor_piece_settings {

inline constexpr std::string_view kPanelKind = "qor-piece-settings.panel";
// Sent to the panel node: an activatable row was activated (payload: its key in decimal).
inline constexpr std::string_view kRowEvent = "qor-piece-settings:row";
// Sent to the panel node: the user showed another page (payload: its name).
inline constexpr std::string_view kSelectEvent = "qor-piece-settings:select";

enum class ShellRowTag : std::uint64_t {
  Action = 0,   // an action row without control
  Control = 1,  // an action row with a control slot at its end (payload: the slot key)
  Slot = 2,     // a row its slot fills (payload: the slot key)
  Caption = 3,  // a caption line
};

struct ShellRowKind {
  ShellRowTag tag = ShellRowTag::Action;
  std::uint64_t payload = 0;
  friend bool operator==(const ShellRowKind&, const ShellRowKind&) = default;
};

struct ShellRow {
  ShellRowKind kind;
  std::string title;
  std::string subtitle;  // empty: none
  std::uint64_t key = 0;
  std::optional<std::string_view> suffix_icon;
  bool activatable = false;
  bool error = false;
  bool sensitive = true;
  friend bool operator==(const ShellRow&, const ShellRow&) = default;
};

struct ShellGroup {
  std::string title;        // empty: none
  std::string description;  // empty: none
  std::vector<ShellRow> rows;
  std::uint64_t key = 0;
  friend bool operator==(const ShellGroup&, const ShellGroup&) = default;
};

struct ShellPage {
  // One more untitled group at the end, holding the slot with this key.
  std::optional<std::uint64_t> trailing_slot;
  std::string name;  // the page's key: its name, the visible page and the select payload
  std::string title;
  std::vector<ShellGroup> groups;
  std::optional<std::string> icon_name;
  friend bool operator==(const ShellPage&, const ShellPage&) = default;
};

struct ShellProps {
  std::vector<ShellPage> pages;
  std::string visible_page;  // may be empty or name no page
  // The panel node's parent: the root of the window whose preferences window hosts the pages.
  std::uint64_t parent = 0;
  friend bool operator==(const ShellProps&, const ShellProps&) = default;
};

// A change to a built panel; a key no map holds changes nothing.
struct ShellUpdate {
  struct VisiblePage {
    std::string name;
    friend bool operator==(const VisiblePage&, const VisiblePage&) = default;
  };
  struct PageTitle {
    std::string page;
    std::string text;
    friend bool operator==(const PageTitle&, const PageTitle&) = default;
  };
  struct GroupTitle {
    std::uint64_t key = 0;
    std::string text;
    friend bool operator==(const GroupTitle&, const GroupTitle&) = default;
  };
  struct GroupDescription {
    std::uint64_t key = 0;
    std::string text;  // empty clears it
    friend bool operator==(const GroupDescription&, const GroupDescription&) = default;
  };
  struct RowTitle {
    std::uint64_t key = 0;
    std::string text;
    friend bool operator==(const RowTitle&, const RowTitle&) = default;
  };
  struct RowSubtitle {
    std::uint64_t key = 0;
    std::string text;
    friend bool operator==(const RowSubtitle&, const RowSubtitle&) = default;
  };
  struct Sensitivity {
    std::uint64_t key = 0;
    bool on = true;
    friend bool operator==(const Sensitivity&, const Sensitivity&) = default;
  };
  struct CaptionText {
    std::uint64_t key = 0;
    std::string text;
    friend bool operator==(const CaptionText&, const CaptionText&) = default;
  };
  using Change = std::variant<VisiblePage, PageTitle, GroupTitle, GroupDescription, RowTitle,
                              RowSubtitle, Sensitivity, CaptionText>;
  static_assert(std::variant_size_v<Change> == 8);

  Change change;
  friend bool operator==(const ShellUpdate&, const ShellUpdate&) = default;
};

// The renderer of "qor-piece-settings.panel".
qor_contract::RendererRegistration settings_panel_renderer();

// The node's widget: a GtkFixed. The pages go into `dialog` (an AdwPreferencesWindow) when one is
// given, else into a view stack inside the fixed.
qor_core::GRef<GtkWidget> build_preferences_dialog(const ShellProps& props, qor_core::NodeId node,
                                                   GtkWidget* dialog);
void update_preferences_dialog(GtkWidget* widget, const ShellUpdate& update);
qor_core::Size measure_preferences_panel(GtkWidget* widget, const qor_core::SizeProposal& proposal);
void unmount_preferences_panel(GtkWidget* widget);

// The panel piece for the visible sections, after moving `selected_section` to a visible one;
// none without a visible section.
std::optional<qor_core::AnyPiece> preferences_panel_content(const SharedPreferences& prefs);

// Where a Navigation row's page appears: pushed onto the open preferences window, else in a
// window of its own titled `title` (a second call with the same title presents that window).
void open_settings_page(const SharedPreferences& prefs, std::string title, PieceBuilder page);

}  // namespace qor_piece_settings
