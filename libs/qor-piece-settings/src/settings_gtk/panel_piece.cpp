// The panel piece: the visible sections as pages of groups of rows, one slot node per control,
// the events the panel's widgets send, and the effects that carry later changes to the widgets.
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "qor_core/layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_localization/localization.hpp"
#include "qor_piece_settings/settings_gtk.hpp"
#include "qor_piece_settings/settings_pages.hpp"
#include "qor_piece_settings/settings_panel.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_toolkit_gtk/icon_names.hpp"
#include "qor_toolkit_gtk/toolkit_texts.hpp"
#include "settings_gtk/panel_build.hpp"
#include "settings_gtk/panel_state.hpp"
#include "settings_gtk/settings_gtk_state.hpp"

namespace qor_piece_settings {
namespace {

using detail::PanelBuildState;
using detail::TextTarget;
using detail::TextTargetKind;
using qor_core::NodeId;
using qor_core::Size;

// Slots are measured for their own layout; the panel takes the size it is offered (no taller than
// its pages) and puts every slot at the origin, where the renderer picks the widgets up.
class PanelLayout final : public qor_core::Layout {
 public:
  // The children are measured with an empty proposal and the results are dropped, because they add
  // nothing to the panel's own size. That size comes from the native widget and is then fitted to
  // the proposal.
  Size measure(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
               qor_core::SizeProposal proposal) const override {
    for (NodeId child : children) (void)ctx.measure_child(child, {});
    Size own = ctx.measure_native(proposal);
    if (proposal.height) {
      // With pages 400 high, an offer of 600 gives 400 and an offer of 300 gives 300. A native
      // height that is not a number yields the offered height.
      own.height =
          std::isnan(own.height) ? *proposal.height : std::fmin(*proposal.height, own.height);
    }
    // Unlike the height, an offered width is taken whole, even when it is wider than the widget
    // asked for.
    if (proposal.width) own.width = *proposal.width;
    return own;
  }
  void place(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
             qor_core::Rect) const override {
    for (NodeId child : children) {
      // This is the same empty proposal as in measure, so a slot is placed at the size it was
      // measured with. The panel's own rectangle plays no part.
      const Size size = ctx.measure_child(child, {});
      ctx.place_child_ltr(child, {0, 0, size.width, size.height});
    }
  }
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
};

// Gives the name under which the toolkit finds a section's icon, or nothing for a section without
// an icon.
std::optional<std::string> section_icon_name(const SectionIcon& icon) {
  // Themed names are written into the icon theme of a display; without one there is none.
  if (std::holds_alternative<std::monostate>(icon) || gdk_display_get_default() == nullptr) {
    return std::nullopt;
  }
  if (const auto* symbol = std::get_if<SymbolIcon>(&icon)) {
    return qor_toolkit_gtk::ensure_symbol_icon(static_cast<std::uint8_t>(symbol->symbol));
  }
  // With no icon and symbols ruled out above, this must be a string. std::get throws for any other
  // alternative, so a new one in SectionIcon needs its own branch before this line.
  return qor_toolkit_gtk::resolve_icon(std::get<std::string>(icon));
}

// relayout is true for text changes, which can alter the size of the pages, and false for the
// visible page and for sensitivity.
void send_update(NodeId node, const ShellUpdate& update, bool relayout) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(node, update, relayout);
  });
}

// Builds the record of a group from its visible rows, or nothing when there are none, in which
// case page_record leaves the group out. Texts are read untracked for the first display, and later
// changes arrive through the bindings put into state.
std::optional<ShellGroup> group_record(const SharedPreferences& prefs, const SettingsGroup& group,
                                       PanelBuildState& state) {
  // These pointers refer into group.rows, so the group must stay unchanged until the records are
  // made.
  std::vector<const SettingsRow*> rows;
  for (const SettingsRow& row : group.rows) {
    if (row.is_visible()) rows.push_back(&row);
  }
  // This return comes before a key is taken or a text is bound, so a dropped group leaves no
  // entries behind in state.
  if (rows.empty()) return std::nullopt;
  ShellGroup record;
  record.key = detail::next_settings_key();
  if (group.title) {
    detail::bind_text_target(state, *group.title, {TextTargetKind::GroupTitle, {}, record.key});
  }
  if (group.footer) {
    detail::bind_text_target(state, *group.footer,
                             {TextTargetKind::GroupDescription, {}, record.key});
  }
  for (const SettingsRow* row : rows) {
    record.rows.push_back(detail::dialog_row_record(prefs, *row, state));
  }
  if (group.title) record.title = group.title->read_untracked();
  if (group.footer) record.description = group.footer->read_untracked();
  return record;
}

// A section whose groups are all dropped still gives a page, with its title and, where it has one,
// its trailing slot.
ShellPage page_record(const SharedPreferences& prefs, const SettingsSection& section,
                      PanelBuildState& state) {
  ShellPage page;
  page.name = section.id;
  for (const SettingsGroup& group : section.groups) {
    if (std::optional<ShellGroup> record = group_record(prefs, group, state)) {
      page.groups.push_back(std::move(*record));
    }
  }
  if (section.extra) {
    page.trailing_slot =
        detail::register_slot(state, SlotMode::Fill, (*section.extra)(), nullptr, std::nullopt);
  }
  page.icon_name = section_icon_name(section.image);
  // A page title is addressed by the section's id and not by a number, hence the key of 0, which
  // text_update does not read for this kind.
  detail::bind_text_target(state, section.title, {TextTargetKind::PageTitle, section.id, 0});
  page.title = section.title.read_untracked();
  return page;
}

using Activations = std::shared_ptr<const std::unordered_map<std::uint64_t, detail::Activation>>;

// Takes the new widths of the fill slots and lays the tree out again. The payload "12" reaches the
// slot with key 12, while "abc" does not parse and so reaches them all. A key that matches no slot
// ends without a layout.
void on_fill(const detail::FillSlots& slots, std::string_view payload) {
  // A payload that is no key reaches every fill slot.
  const std::optional<std::uint64_t> key = detail::parse_event_key(payload);
  std::vector<NodeId> nodes;
  {
    // The borrow ends with this block, so the list is not held while the layout below runs.
    auto list = slots->borrow_mut();
    for (const SharedSlot& slot : *list) {
      if (key && slot->key != *key) continue;
      slot->assigned_width = slot_value_lookup(slot->key);
      // A slot may have no node yet. Its width is still stored above, but there is nothing to lay
      // out.
      if (slot->node) nodes.push_back(*slot->node);
    }
  }
  if (nodes.empty()) return;
  qor_core::with_tree([&](qor_core::Tree& tree) {
    // All nodes are marked before the one request and commit, so several slots share a single
    // layout pass.
    for (NodeId node : nodes) qor_core::TreeLayout(tree).mark_needs_layout(node);
    qor_core::TreeLayout(tree).request_layout();
    qor_core::TreeLayout(tree).commit_layout();
  });
}

// Handles the three named events of the panel's widgets and ignores other events and names.
void on_panel_event(const qor_core::TreeEvent& event, const SharedPreferences& prefs,
                    const Activations& activations, const detail::FillSlots& slots) {
  const auto* named = event.get_if<qor_core::TreeEvent::Named>();
  if (named == nullptr) return;
  if (named->name == kSelectEvent) {
    // When this changes the selection, the effect in panel_build answers with a VisiblePage update
    // for the same page.
    prefs->selected_section.set(named->payload);
  } else if (named->name == kRowEvent) {
    const std::optional<std::uint64_t> key = detail::parse_event_key(named->payload);
    if (!key) return;
    const auto found = activations->find(*key);
    // Rows without an activation are absent from the map, so an event for such a row does nothing.
    if (found != activations->end() && found->second) (*found->second)();
  } else if (named->name == kFillEvent) {
    on_fill(slots, named->payload);
  }
}

// Builds the panel in a fixed order: the records fill state, the container node is made from them,
// the slots are built under that node, and at last the effects are set up. The state is local, so
// whatever must outlive this call is copied or moved out of it.
NodeId panel_build(const SharedPreferences& prefs, NodeId parent) {
  PanelBuildState state;
  std::vector<ShellPage> pages;
  for (const SettingsSection& section : prefs->sections) {
    if (section.is_visible()) pages.push_back(page_record(prefs, section, state));
  }
  // Shared by the current-panel record and the event handler, so both see the same slots.
  auto slots = std::make_shared<qor::BorrowCell<std::vector<SharedSlot>>>();
  {
    auto list = slots->borrow_mut();
    // This must run before the loop that hands the requests to slot_build, since that loop moves
    // them away.
    for (const SlotRequest& request : state.slots) {
      if (request.slot->mode == SlotMode::Fill) list->push_back(request.slot);
    }
  }
  // The parent's bits let the renderer look for the preferences window of the dialog the panel
  // sits in.
  ShellProps props{std::move(pages), prefs->selected_section.get_untracked(), parent.bits()};
  const NodeId node = qor_core::add_container_node(parent, kPanelKind, props,
                                                   std::make_shared<const PanelLayout>(), {}, 0);
  for (SlotRequest& request : state.slots) slot_build(std::move(request), node);
  if (std::optional<detail::SharedShell> shell = detail::panel_state_for_node(node)) {
    detail::set_current_panel(node, slots, *shell);
  }
  qor_core::add_node_handler(
      node,
      [prefs, slots,
       activations = std::make_shared<const std::unordered_map<std::uint64_t, detail::Activation>>(
           std::move(state.activations))](const qor_core::TreeEvent& event) {
        on_panel_event(event, prefs, activations, slots);
      });

  // Each effect's first run only records: the props already show the first value.
  qor_reactive::Effect::watch([selected = prefs->selected_section] { return selected.get(); },
                              [node](const std::string& name) {
                                send_update(node, {ShellUpdate::VisiblePage{name}}, false);
                              });
  // Source and target are copied into the closures because state is gone when the effects run
  // later.
  for (auto& [source, target] : state.texts) {
    qor_reactive::Effect::watch([source = source] { return source.read(); },
                                [node, target = target](const std::string& text) {
                                  send_update(node, detail::text_update(target, text), true);
                                });
  }
  // The toolkit's own texts in the window (its search button's tip) follow the language too.
  qor_reactive::Effect::watch(
      [] { return qor_localization::locale_signal().get(); },
      [node](const std::string&) {
        if (const std::optional<detail::SharedShell> shell = detail::panel_state_for_node(node)) {
          qor_toolkit_gtk::refresh_toolkit_texts((*shell)->host.get());
        }
      });
  // One entry stands for one row here: button_parts replaces the entry of a row that can be busy,
  // so two effects do not compete over the same key.
  for (auto& [key, source] : state.sensitivities) {
    qor_reactive::Effect::watch([source = source] { return source.read(); },
                                [node, key = key](bool on) {
                                  send_update(node, {ShellUpdate::Sensitivity{key, on}}, false);
                                });
  }
  return node;
}

// Holds the preferences until the tree builds the piece. The pages are recorded at that moment, so
// visibility and texts are those of the build and not of the construction.
class PanelPiece {
 public:
  explicit PanelPiece(SharedPreferences prefs) : prefs_(std::move(prefs)) {}
  NodeId build(NodeId parent) && { return panel_build(prefs_, parent); }

 private:
  SharedPreferences prefs_;
};

}  // namespace

// Gives nothing when no section is visible. Otherwise it first makes sure that the selection names
// a visible section: with "general" and "audio" visible and "video" selected, "general" becomes
// selected.
std::optional<qor_core::AnyPiece> preferences_panel_content(const SharedPreferences& prefs) {
  const std::vector<SettingsSection> visible = visible_sections(prefs);
  if (visible.empty()) return std::nullopt;
  const std::string selected = prefs->selected_section.get_untracked();
  const bool shown =
      std::any_of(visible.begin(), visible.end(),
                  [&](const SettingsSection& section) { return section.id == selected; });
  // This has to happen before the piece is built, because panel_build passes the selection on in
  // the props.
  if (!shown) prefs->selected_section.set(visible.front().id);
  return qor_core::box_piece(PanelPiece(prefs));
}

qor_core::AnyPiece preferences_nav(const SharedPreferences& prefs) {
  if (std::optional<qor_core::AnyPiece> panel = preferences_panel_content(prefs)) {
    return std::move(*panel);
  }
  return empty_container();
}

}  // namespace qor_piece_settings
