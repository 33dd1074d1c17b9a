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
#include "qor_core/nav_container_layout.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/link_tables.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/nav_search.hpp"
#include "qor_pieces/toolbar/window_scopes.hpp"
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

}  // namespace

NodeId Nav::build(NodeId parent) && {
  Nav nav = std::move(*this);
  const qor_reactive::OwnerKey owner = qor_reactive::current_owner();
  auto view = std::make_shared<SplitView>();
  view->revision = qor_reactive::Signal<std::uint64_t>::create(0);

  // The presentation.
  const NodeId main_window = qor_core::main_window_id();
  view->support = NavSupport::ask();
  view->wish = nav.presentation;
  view->style = nav.style;
  const PresentationChoice choice = choose_presentation(
      nav.presentation, nav.style, view->support, qor_core::read_size_class_untracked(main_window));
  const NavPresentation presentation = choice.presentation;
  view->presentation = qor_reactive::Signal<NavPresentation>::create(presentation);
  view->back_held = cell(false);

  ActivationState& state = view->activation;
  state.presentation = cell(presentation);
  state.scope = new_nav_scope(NodeId{});
  *state.scope.isolated->borrow_mut() = choice.presentation == NavPresentation::SideBySide;
  state.page_sizes = state.scope.page_sizes;
  state.back_handlers = state.scope.back_handlers;
  state.current_key = cell(std::optional<std::string>());
  state.pages = cell(std::vector<PageRecord>());
  state.content_list_shown = cell(false);
  state.sidebar = cell(std::optional<NodeId>());
  state.selection = nav.selection;
  state.parse_key = nav.parse_key;
  state.build_owner = owner;
  state.main_window = main_window;
  auto sidebar_page = cell(std::optional<NodeId>());
  auto content_list_page = cell(std::optional<NodeId>());
  auto visible = cell(true);

  const std::string title = nav.title.read_untracked();
  const bool show_sidebar_toggle = nav.sidebar_toggle && nav.style != NavStyle::Tabs;

  // The sections.
  state.nav_state = split_sections(nav);
  *state.scope.static_pages->borrow_mut() = *state.nav_state->static_pages.borrow();
  const SectionTable table =
      qor_reactive::untracked([&] { return section_index(*state.nav_state); });
  state.keys = cell(keys_of(table));
  state.titles = cell(table.titles);
  view->sections = cell(table.sections);
  view->keep_page = nav.keep_page;
  view->row_progress = nav.row_progress;

  restore_selection(nav.persist_key, *state.keys->borrow(), nav.selection, nav.parse_key);

  // The content list.
  NavContentList& list = nav.content_list_parts;
  view->content_list_predicate = list.predicate;
  state.gate = list.gate;
  state.has_content_list = key_predicate(list.predicate, nav.parse_key);
  state.content_list = view->support.content_list != SupportLevel::Unsupported && list.builder &&
                       choice.hint != NavPresentation::Tabs;
  state.stacked_content_list =
      state.content_list && view->support.content_list == SupportLevel::SupportedWithLimits;
  state.content_list_title = list.title;
  if (state.content_list) {
    *visible->borrow_mut() =
        content_list_visible(list.predicate, nav.selection.get_untracked(), table);
  }

  qor_core::NavProps props;
  if (state.content_list) props.content_list_width = list.width;
  props.title = title;
  props.tab_bar = nav.tab_bar;
  if (nav.search) props.search = convert_search_options(*nav.search);
  props.automatic = nav.presentation == NavPresentation::Automatic;
  props.show_sidebar_toggle = show_sidebar_toggle;
  props.content_list_visible = *visible->borrow();
  props.presentation = choice.hint;
  const NodeId node = qor_core::add_container_node(
      parent, "qor.nav", props,
      qor_core::split_nav_layout({state.page_sizes, state.presentation, sidebar_page,
                                  content_list_page, visible, list.width}),
      qor_core::LayoutHints{.fill_width = true, .fill_height = true}, 1);
  state.nav = node;
  state.scope.host = node;
  if (nav.on_event) {
    qor_core::add_node_handler(
        node, [on_event = nav.on_event](const qor_core::TreeEvent& event) { (*on_event)(event); });
  }

  // The sidebar page with its toolbar and list.
  const NodeId sidebar = NavPage::build(
      node, {.title = title, .role = qor_core::NavPageRole::Sidebar}, state.page_sizes);
  *sidebar_page->borrow_mut() = sidebar;
  if (nav.search) {
    build_nav_search(*nav.search, node, qor_core::BarKey{1, sidebar}, *props.search);
    add_nav_search_events(*nav.search, node);
  }
  const bool arrangement = nav.reorder && nav.reorder->mode != ReorderMode::Off;
  const SidebarChoice form =
      choose_sidebar(nav.collapsed_groups.has_value(), arrangement, view->support.reorder);
  std::optional<qor_core::AnyPiece> drawn_sidebar;
  if (form.form != SidebarForm::Menu) {
    drawn_sidebar = sidebar_form(form.form, {state.nav_state, nav.selection, nav.collapsed_groups,
                                             nav.on_group_toggle, nav.reorder, nav.row_progress});
  }
  NavMenu menu;
  {
    const std::optional<std::size_t> row =
        position_of(*state.keys->borrow(), nav.selection.get_untracked().key());
    if (row && !nav.selection.get_untracked().key().empty()) menu.selected = *row;
  }
  if (form.arranged) menu.arrangement = *nav.reorder;
  menu.flag = form.arranged && nav.reorder->mode == ReorderMode::Regroup ? 1 : 0;
  view->menu_flag = menu.flag;
  view->menu_arrangement = menu.arrangement;
  menu.columns = table;
  menu.node_slot = state.sidebar;
  menu.nav_state = state.nav_state;
  menu.sections = view->sections;
  menu.titles = state.titles;
  menu.selection = nav.selection;
  menu.dismiss = NavMenuDismiss{state.presentation, node, list.gate, list.predicate,
                                state.stacked_content_list};
  menu.control = nav.sidebar_control;
  menu.on_event = nav.on_event;
  const qor_core::ElementIdDecl& id =
      form.element_id == "nav_menu" ? kNavMenuIdDecl : kNavReorderListIdDecl;
  build_nav_root_in_scope(
      RegionScope{.region = sidebar,
                  .window = main_window,
                  .handle = nullptr,
                  .pane = qor_core::ToolbarPane::Sidebar},
      sidebar, node, ToolbarTarget{1, sidebar}, show_sidebar_toggle, std::move(nav.toolbar_items),
      qor_core::box_piece(InNavScope(
          state.scope,
          sidebar_column(
              nav, drawn_sidebar ? std::move(*drawn_sidebar)
                                 : decorate(std::move(menu)).id(id).fill(true, true).into_any()))));

  // The content list beside the pages, or inside them.
  auto visibility_signal = cell(std::optional<qor_reactive::Signal<bool>>());
  state.sync_content_list_visible = qor::share_fn<void(const std::string&)>(ContentListVisibility{
      visible, visibility_signal, node, state.has_content_list, state.content_list});
  if (state.content_list) {
    const NodeId page = NavPage::build(
        node, {.title = title, .role = qor_core::NavPageRole::ContentList}, state.page_sizes);
    *content_list_page->borrow_mut() = page;
    const auto shown = qor_reactive::Signal<bool>::create(*visible->borrow());
    *visibility_signal->borrow_mut() = shown;
    std::optional<qor_reactive::Signal<HideFn>> hide;
    if (list.gate) {
      hide = qor_reactive::Signal<HideFn>::create(
          qor::share_fn<bool()>([gate = *list.gate] { return gate.try_get().value_or(false); }));
    }
    const RegionScope window{.region = page,
                             .window = main_window,
                             .handle = nav_page_predicate(shown, view->presentation, hide),
                             .pane = qor_core::ToolbarPane::ContentList};
    push_nav_scope(std::nullopt);
    struct Pop {
      ~Pop() { pop_nav_scope(); }
    } pop;
    build_in_scopes(
        std::nullopt, window, page, [builder = list.builder] { return (*builder)(); },
        Fill::AsBuilt);
  } else if (list.builder) {
    ContentListParts parts;
    parts.open_title = list.title;
    parts.nav_state = state.nav_state;
    parts.content = list.builder;
    parts.scope = state.scope;
    parts.keys = state.keys;
    parts.titles = state.titles;
    parts.presentation = view->presentation;
    parts.window = main_window;
    parts.has_content_list = state.has_content_list;
    parts.width = list.width;
    parts.gate = list.gate;
    state.content_list_section = qor::share_fn<qor_core::AnyPiece(const std::string&)>(
        [parts = std::make_shared<const ContentListParts>(std::move(parts))](
            const std::string& key) { return content_list_section(*parts, key); });
  }

  // The first section stands in for no selection; the tabs build every page at once.
  const bool stacked = choice.presentation == NavPresentation::Stacked;
  if ((state.content_list || !stacked) && nav.selection.get_untracked().key().empty() &&
      !table.sections.empty()) {
    nav.selection.set(table.sections.front());
  }
  if (qor_core::shows_tabs(presentation)) {
    const std::vector<std::string> keys = *state.keys->borrow();
    for (const std::string& key : keys) activate_section(state, key);
    activate_section(state, nav.selection.get_untracked().key());
  }

  // The effects and handlers, in this order: the first save follows the first page.
  const SharedSplitView shared = view;
  nav_select_effect(state);
  if (list.gate) create_gate_effect(shared);
  if (list.gate && list.builder && !state.content_list) create_back_hold_effect(shared);
  if (nav.presentation == NavPresentation::Automatic &&
      follows_size_class(nav.presentation, view->support)) {
    create_size_class_effect(shared, choice.presentation);
  } else if (takes_presentation_events(view->support)) {
    add_presentation_handler(shared);
  }
  create_sections_effect(shared, table);
  if (nav.row_progress) create_row_progress_effect(shared);
  add_route_and_back_handler(shared);
  if (nav.routable) register_nav_route(state);
  if (nav.persist_key) nav_persist_effect(*nav.persist_key, nav.selection);
  return node;
}

}  // namespace qor_pieces
