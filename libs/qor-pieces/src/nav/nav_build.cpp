// The navigation split view's build: one "qor.nav" node with the sidebar page, the content-list
// page when the column is shown, and the section pages the activation adds; the presentation
// choice, the restored selection, the sidebar's toolbar and form, and the effects that follow
// the selection, the window and the sections.
#include <algorithm>
#include <utility>

#include "nav/build_in_scopes.hpp"
#include "nav/content_lists.hpp"
#include "nav/nav_menu.hpp"
#include "nav/nav_routes.hpp"
#include "nav/nav_sections.hpp"
#include "nav/nav_selection.hpp"
#include "nav/nav_thread_state.hpp"
#include "nav/sidebar_forms.hpp"
#include "nav/split_view.hpp"
#include "qor/panic.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/nav_container_layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/search_reveal.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/nav_search.hpp"
#include "qor_pieces/toolbar/window_scopes.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::NodeId;
using qor_core::SupportLevel;

constexpr double kSidebarSpacing = 4.0;

template <class T>
SharedCell<T> cell(T value) {
  return std::make_shared<qor::BorrowCell<T>>(std::move(value));
}

// Builds its piece with a navigation host's scope pushed, popped again also when it panics.
class InNavScope {
 public:
  InNavScope(std::optional<NavScope> scope, qor_core::AnyPiece piece)
      : scope_(std::move(scope)), piece_(std::move(piece)) {}
  NodeId build(NodeId parent) && {
    push_nav_scope(scope_);
    struct Pop {
      ~Pop() { pop_nav_scope(); }
    } pop;
    return qor_core::build_any(std::move(piece_), parent);
  }

 private:
  std::optional<NavScope> scope_;
  qor_core::AnyPiece piece_;
};

// Static sections hand their page builders to the page map; a later section with the same key
// replaces the builder. Dynamic groups stay as they are.
std::shared_ptr<NavSectionState> split_sections(Nav& nav) {
  auto state = std::make_shared<NavSectionState>();
  NavSectionState::PageMap pages;
  for (NavSectionEntry& entry : nav.sections) {
    if (auto* section = std::get_if<NavSection>(&entry)) {
      if (section->page) pages.insert_or_assign(section->value.key(), std::move(section->page));
      section->page = nullptr;
    }
    state->sections.push_back(std::move(entry));
  }
  nav.sections.clear();
  *state->static_pages.borrow_mut() = std::move(pages);
  state->fallback_page = nav.fallback_page;
  return state;
}

std::vector<std::string> keys_of(const SectionTable& table) {
  std::vector<std::string> keys;
  keys.reserve(table.size());
  for (const SectionValue& section : table.sections) keys.push_back(section.key());
  return keys;
}

// The content list's predicate over keys, for the pieces that hold keys.
KeyPredicate key_predicate(const SectionPredicate& predicate, const SectionKeyParser& parse_key) {
  if (!predicate) return nullptr;
  return qor::share_fn<bool(const std::string&)>([predicate, parse_key](const std::string& key) {
    std::optional<SectionValue> value = parse_key ? (*parse_key)(key) : std::nullopt;
    return (*predicate)(value ? *value : SectionValue(key));
  });
}

// Whether the content list shows for the selected section, or the first one while none is.
bool content_list_visible(const SectionPredicate& predicate, const SectionValue& selected,
                          const SectionTable& table) {
  if (!predicate) return true;
  if (!selected.key().empty()) return (*predicate)(selected);
  if (table.sections.empty()) return true;
  return (*predicate)(table.sections.front());
}

// The sidebar: header, list, footer.
qor_core::AnyPiece sidebar_column(Nav& nav, qor_core::AnyPiece list) {
  std::vector<qor_core::AnyPiece> stacked;
  if (nav.sidebar_header) stacked.push_back((*nav.sidebar_header)());
  stacked.push_back(std::move(list));
  if (!nav.sidebar_footer) {
    return qor_core::box_piece(VStack(std::move(stacked), kSidebarSpacing, CrossAlignment::Start));
  }
  std::vector<qor_core::AnyPiece> outer;
  outer.push_back(VStack(std::move(stacked), kSidebarSpacing, CrossAlignment::Start)
                      .fill(true, true)
                      .into_any());
  outer.push_back((*nav.sidebar_footer)());
  return VStack(std::move(outer), 0.0, CrossAlignment::Start).fill(true, true).into_any();
}

// What the build's steps hand on to the ones after them.
struct NavBuild {
  Nav nav;
  qor_reactive::OwnerKey owner;  // current at the build; page owners are its children
  std::shared_ptr<SplitView> view = std::make_shared<SplitView>();
  NodeId main_window;
  PresentationChoice choice;
  SharedCell<std::optional<NodeId>> sidebar_page;
  SharedCell<std::optional<NodeId>> content_list_page;
  SharedCell<bool> content_list_visible;
  std::string title;
  bool show_sidebar_toggle = false;
  SectionTable table;  // the sections at build
  std::optional<qor_core::NavSearchProps> search;
  NodeId node;  // the "qor.nav" node

  ActivationState& state() { return view->activation; }
  NavContentList& list() { return nav.content_list_parts; }
};

// The presentation, chosen once from the backend's support and the main window's size class
// read untracked, as a cell and a signal.
void choose_presentation_of(NavBuild& b) {
  SplitView& view = *b.view;
  view.revision = qor_reactive::Signal<std::uint64_t>::create(0);
  b.main_window = qor_core::main_window_id();
  view.support = NavSupport::ask();
  view.wish = b.nav.presentation;
  view.style = b.nav.style;
  b.choice = choose_presentation(b.nav.presentation, b.nav.style, view.support,
                                 qor_core::read_size_class_untracked(b.main_window));
  view.presentation = qor_reactive::Signal<NavPresentation>::create(b.choice.presentation);
  view.back_held = cell(false);
}

// The activation state's own cells, the view's scope and the cells of its layout.
void open_activation_state(NavBuild& b) {
  ActivationState& state = b.state();
  state.presentation = cell(b.choice.presentation);
  state.scope = new_nav_scope(NodeId{});
  *state.scope.isolated->borrow_mut() = b.choice.presentation == NavPresentation::SideBySide;
  state.page_sizes = state.scope.page_sizes;
  state.back_handlers = state.scope.back_handlers;
  state.current_key = cell(std::optional<std::string>());
  state.pages = cell(std::vector<PageRecord>());
  state.content_list_shown = cell(false);
  state.sidebar = cell(std::optional<NodeId>());
  state.selection = b.nav.selection;
  state.parse_key = b.nav.parse_key;
  state.build_owner = b.owner;
  state.main_window = b.main_window;
  b.sidebar_page = cell(std::optional<NodeId>());
  b.content_list_page = cell(std::optional<NodeId>());
  b.content_list_visible = cell(true);
}

void resolve_title(NavBuild& b) {
  b.title = b.nav.title.read_untracked();
  b.show_sidebar_toggle = b.nav.sidebar_toggle && b.nav.style != NavStyle::Tabs;
}

// The sections move into the shared section state; their table is read once, untracked.
void take_sections(NavBuild& b) {
  ActivationState& state = b.state();
  state.nav_state = split_sections(b.nav);
  *state.scope.static_pages->borrow_mut() = *state.nav_state->static_pages.borrow();
  b.table = qor_reactive::untracked([&] { return section_index(*state.nav_state); });
  state.keys = cell(keys_of(b.table));
  state.titles = cell(b.table.titles);
  b.view->sections = cell(b.table.sections);
  b.view->keep_page = b.nav.keep_page;
  b.view->row_progress = b.nav.row_progress;
}

// Whether the content list has a column of its own, and whether it shows for the selection.
void decide_content_list(NavBuild& b) {
  ActivationState& state = b.state();
  const NavContentList& list = b.list();
  const NavSupport& support = b.view->support;
  b.view->content_list_predicate = list.predicate;
  state.gate = list.gate;
  state.has_content_list = key_predicate(list.predicate, b.nav.parse_key);
  state.content_list = support.content_list != SupportLevel::Unsupported && list.builder &&
                       b.choice.hint != NavPresentation::Tabs;
  state.stacked_content_list =
      state.content_list && support.content_list == SupportLevel::SupportedWithLimits;
  state.content_list_title = list.title;
  if (state.content_list) {
    *b.content_list_visible->borrow_mut() =
        content_list_visible(list.predicate, b.nav.selection.get_untracked(), b.table);
  }
}

qor_core::NavProps nav_props(NavBuild& b) {
  qor_core::NavProps props;
  if (b.state().content_list) props.content_list_width = b.list().width;
  props.title = b.title;
  props.tab_bar = b.nav.tab_bar;
  if (b.nav.search) props.search = convert_search_options(*b.nav.search);
  props.automatic = b.nav.presentation == NavPresentation::Automatic;
  props.show_sidebar_toggle = b.show_sidebar_toggle;
  props.content_list_visible = *b.content_list_visible->borrow();
  props.presentation = b.choice.hint;
  b.search = props.search;
  return props;
}

// The "qor.nav" node, with the application's handler of its events.
void add_nav_node(NavBuild& b, NodeId parent) {
  ActivationState& state = b.state();
  b.node = qor_core::add_container_node(
      parent, "qor.nav", nav_props(b),
      qor_core::split_nav_layout({state.page_sizes, state.presentation, b.sidebar_page,
                                  b.content_list_page, b.content_list_visible, b.list().width}),
      qor_core::LayoutHints{.fill_width = true, .fill_height = true}, 1);
  state.nav = b.node;
  state.scope.host = b.node;
  if (b.nav.on_event) {
    qor_core::add_node_handler(
        b.node,
        [on_event = b.nav.on_event](const qor_core::TreeEvent& event) { (*on_event)(event); });
  }
}

// The sidebar page, with the search field when the view has one.
NodeId build_sidebar_page(NavBuild& b) {
  const NodeId sidebar = NavPage::build(
      b.node, {.title = b.title, .role = qor_core::NavPageRole::Sidebar}, b.state().page_sizes);
  *b.sidebar_page->borrow_mut() = sidebar;
  if (b.nav.search) {
    build_nav_search(*b.nav.search, b.node, qor_core::BarKey{1, sidebar}, *b.search);
    add_nav_search_events(*b.nav.search, b.node);
  }
  return sidebar;
}

// The native sidebar menu, starting on the selected section's row.
NavMenu sidebar_menu(NavBuild& b) {
  const ActivationState& state = b.state();
  NavMenu menu;
  const std::string selected = b.nav.selection.get_untracked().key();
  const std::optional<std::size_t> row = position_of(*state.keys->borrow(), selected);
  if (row && !selected.empty()) menu.selected = *row;
  menu.arrangement = b.view->menu_arrangement;
  menu.flag = b.view->menu_flag;
  menu.columns = b.table;
  menu.node_slot = state.sidebar;
  menu.nav_state = state.nav_state;
  menu.sections = b.view->sections;
  menu.titles = state.titles;
  menu.selection = b.nav.selection;
  menu.dismiss = NavMenuDismiss{state.presentation, b.node, b.list().gate, b.list().predicate,
                                state.stacked_content_list};
  menu.control = b.nav.sidebar_control;
  menu.on_event = b.nav.on_event;
  return menu;
}

// The sections in the form the backend allows: a drawn tree or list, or the native menu.
qor_core::AnyPiece sidebar_sections(NavBuild& b) {
  const bool arrangement = b.nav.reorder && b.nav.reorder->mode != ReorderMode::Off;
  const SidebarChoice form =
      choose_sidebar(b.nav.collapsed_groups.has_value(), arrangement, b.view->support.reorder);
  // The menu's rules, also kept for its full updates.
  if (form.arranged) b.view->menu_arrangement = *b.nav.reorder;
  b.view->menu_flag = form.arranged && b.nav.reorder->mode == ReorderMode::Regroup ? 1 : 0;
  if (form.form != SidebarForm::Menu) {
    return sidebar_form(form.form, {b.state().nav_state, b.nav.selection, b.nav.collapsed_groups,
                                    b.nav.on_group_toggle, b.nav.reorder, b.nav.row_progress});
  }
  const qor_core::ElementIdDecl& id =
      form.element_id == "nav_menu" ? kNavMenuIdDecl : kNavReorderListIdDecl;
  return decorate(sidebar_menu(b)).id(id).fill(true, true).into_any();
}

// Stacked, the sidebar is a page of its own, in front or not at all: nothing to toggle.
qor_core::ScopeHandle sidebar_beside_content(qor_reactive::Signal<NavPresentation> presentation) {
  return qor::share_fn<bool()>([presentation] {
    return presentation.try_with([](NavPresentation shown) { return shown; }) !=
           NavPresentation::Stacked;
  });
}

// The sidebar page with its toolbar, search field and sections.
void build_sidebar(NavBuild& b) {
  const NodeId sidebar = build_sidebar_page(b);
  qor_core::AnyPiece column = sidebar_column(b.nav, sidebar_sections(b));
  build_nav_root_in_scope(RegionScope{.region = sidebar,
                                      .window = b.main_window,
                                      .handle = nullptr,
                                      .pane = qor_core::ToolbarPane::Sidebar},
                          sidebar, b.node, ToolbarTarget{1, sidebar}, b.show_sidebar_toggle,
                          std::move(b.nav.toolbar_items),
                          qor_core::box_piece(InNavScope(b.state().scope, std::move(column))),
                          sidebar_beside_content(b.view->presentation));
}

// Stacked, the page in front hides the list and the search field it declares; the find command
// goes back to the list, as the Back button does, so the field shows and takes the focus.
void reveal_list_search(const NavBuild& b, qor_reactive::Signal<bool> shown,
                        qor_reactive::Binding<bool> gate) {
  const std::uint64_t number = qor_core::add_search_reveal(
      b.main_window,
      qor::share_fn<bool()>([shown, gate, nav = b.node, presentation = b.view->presentation] {
        const bool hidden = qor_reactive::untracked([&] {
          return presentation.try_with([](NavPresentation as) { return as; }) ==
                     NavPresentation::Stacked &&
                 shown.try_with([](bool value) { return value; }).value_or(false) &&
                 gate.try_get().value_or(false);
        });
        if (!hidden) return false;
        qor_core::dispatch_event(nav.bits(), qor_core::TreeEvent::NavigationBack{false});
        return true;
      }));
  qor_reactive::on_cleanup([number] { qor_core::remove_search_reveal(number); });
}

// The content list in a column of its own, between the sidebar and the pages.
void build_content_list_column(
    NavBuild& b, const SharedCell<std::optional<qor_reactive::Signal<bool>>>& visibility) {
  const NavContentList& list = b.list();
  const NodeId page = NavPage::build(
      b.node, {.title = b.title, .role = qor_core::NavPageRole::ContentList}, b.state().page_sizes);
  *b.content_list_page->borrow_mut() = page;
  const auto shown = qor_reactive::Signal<bool>::create(*b.content_list_visible->borrow());
  *visibility->borrow_mut() = shown;
  std::optional<qor_reactive::Signal<HideFn>> hide;
  if (list.gate) {
    hide = qor_reactive::Signal<HideFn>::create(
        qor::share_fn<bool()>([gate = *list.gate] { return gate.try_get().value_or(false); }));
  }
  const RegionScope window{.region = page,
                           .window = b.main_window,
                           .handle = nav_page_predicate(shown, b.view->presentation, hide),
                           .pane = qor_core::ToolbarPane::ContentList};
  if (list.gate) reveal_list_search(b, shown, *list.gate);
  push_nav_scope(std::nullopt);
  struct Pop {
    ~Pop() { pop_nav_scope(); }
  } pop;
  build_in_scopes(
      std::nullopt, window, page, [builder = list.builder] { return (*builder)(); }, Fill::AsBuilt);
}

// Without a column, each section page holds the content list itself.
void make_content_list_sections(NavBuild& b) {
  ActivationState& state = b.state();
  const NavContentList& list = b.list();
  ContentListParts parts;
  parts.open_title = list.title;
  parts.nav_state = state.nav_state;
  parts.content = list.builder;
  parts.scope = state.scope;
  parts.keys = state.keys;
  parts.titles = state.titles;
  parts.presentation = b.view->presentation;
  parts.window = b.main_window;
  parts.has_content_list = state.has_content_list;
  parts.width = list.width;
  parts.gate = list.gate;
  state.content_list_section = qor::share_fn<qor_core::AnyPiece(const std::string&)>(
      [parts = std::make_shared<const ContentListParts>(std::move(parts))](const std::string& key) {
        return content_list_section(*parts, key);
      });
}

// The content list beside the pages, or inside them.
void build_content_list(NavBuild& b) {
  ActivationState& state = b.state();
  auto visibility = cell(std::optional<qor_reactive::Signal<bool>>());
  state.sync_content_list_visible = qor::share_fn<void(const std::string&)>(ContentListVisibility{
      b.content_list_visible, visibility, b.node, state.has_content_list, state.content_list});
  if (state.content_list) {
    build_content_list_column(b, visibility);
  } else if (b.list().builder) {
    make_content_list_sections(b);
  }
}

// The first section stands in for no selection; the tabs build every page at once.
void select_first_pages(NavBuild& b) {
  const ActivationState& state = b.state();
  const bool stacked = b.choice.presentation == NavPresentation::Stacked;
  if ((state.content_list || !stacked) && b.nav.selection.get_untracked().key().empty() &&
      !b.table.sections.empty()) {
    b.nav.selection.set(b.table.sections.front());
  }
  if (qor_core::shows_tabs(b.choice.presentation)) {
    const std::vector<std::string> keys = *state.keys->borrow();
    for (const std::string& key : keys) activate_section(state, key);
    activate_section(state, b.nav.selection.get_untracked().key());
  }
}

// The effects and handlers, in this order: the first save follows the first page.
void create_effects(NavBuild& b) {
  const SharedSplitView shared = b.view;
  const ActivationState& state = b.state();
  const NavContentList& list = b.list();
  nav_select_effect(state);
  if (list.gate) create_gate_effect(shared);
  if (list.gate && list.builder && !state.content_list) create_back_hold_effect(shared);
  if (b.nav.presentation == NavPresentation::Automatic &&
      follows_size_class(b.nav.presentation, b.view->support)) {
    create_size_class_effect(shared, b.choice.presentation);
  } else if (takes_presentation_events(b.view->support)) {
    add_presentation_handler(shared);
  }
  create_sections_effect(shared, b.table);
  if (b.nav.row_progress) create_row_progress_effect(shared);
  add_route_and_back_handler(shared);
  if (b.nav.routable) register_nav_route(state);
  if (b.nav.persist_key) nav_persist_effect(*b.nav.persist_key, b.nav.selection);
}

}  // namespace

NodeId Nav::build(NodeId parent) && {
  NavBuild b{.nav = std::move(*this), .owner = qor_reactive::current_owner()};
  choose_presentation_of(b);
  open_activation_state(b);
  resolve_title(b);
  take_sections(b);
  restore_selection(b.nav.persist_key, *b.state().keys->borrow(), b.nav.selection, b.nav.parse_key);
  decide_content_list(b);
  add_nav_node(b, parent);
  build_sidebar(b);
  build_content_list(b);
  select_first_pages(b);
  create_effects(b);
  return b.node;
}

}  // namespace qor_pieces
