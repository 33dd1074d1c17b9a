/*
 * Moves a navigation view from one section to another: the old page is put away, the page for the
 * new key is found or built, and patches on the nav node keep the native view in step. Tabs keep
 * their pages and select among them, side by side hides the old page for reuse, and other modes
 * remove it. The records, back handlers and current key live in shared cells. Outside tabs a shown
 * page has a record, a back handler and a `Push`, which have to come and go together.
 */
#include "nav/section_activation.hpp"

#include <algorithm>
#include <utility>

#include "nav/build_in_scopes.hpp"
#include "nav/nav_sections.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor/panic.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::NavPatch;

// Window-scope kind of section pages.

void send_activation_change(qor_core::NodeId nav, NavPatch::Change change) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(nav, NavPatch{std::move(change)}, false);
  });
}

// The cell and the native view change together here. Callers test the cell to decide whether the
// list's back handler must be pushed or popped, so it must not lag behind.
void set_content_list_shown(const ActivationState& state, bool shown) {
  *state.content_list_shown->borrow_mut() = shown;
  send_activation_change(state.nav, NavPatch::SetContentListShown{shown});
}

void set_current(const ActivationState& state, std::optional<std::string> key) {
  std::optional<std::string> previous;  // freed after the borrow
  auto current = state.current_key->borrow_mut();
  previous = std::exchange(*current, std::move(key));
}

std::optional<std::size_t> key_position(const ActivationState& state, std::string_view key) {
  const auto keys = state.keys->borrow();
  const auto found = std::find(keys->begin(), keys->end(), key);
  if (found == keys->end()) return std::nullopt;
  return static_cast<std::size_t>(found - keys->begin());
}

// The answer is a position in `pages`, which is what `SelectPage` takes; it is not the section's
// position among the keys.
std::optional<std::size_t> page_position(const ActivationState& state, std::string_view key) {
  const auto pages = state.pages->borrow();
  for (std::size_t j = 0; j < pages->size(); ++j) {
    if ((*pages)[j].key == key) return j;
  }
  return std::nullopt;
}

// An empty nav scope entry for the duration of a build, also when it panics: it hides the hosts
// further out.
class EmptyScopeEntry {
 public:
  EmptyScopeEntry() { push_nav_scope(std::nullopt); }
  EmptyScopeEntry(const EmptyScopeEntry&) = delete;
  EmptyScopeEntry& operator=(const EmptyScopeEntry&) = delete;
  ~EmptyScopeEntry() { pop_nav_scope(); }
};

class VisibilityEntry {
 public:
  explicit VisibilityEntry(VisibilityPredicate predicate) {
    push_visibility_predicate(std::move(predicate));
  }
  VisibilityEntry(const VisibilityEntry&) = delete;
  VisibilityEntry& operator=(const VisibilityEntry&) = delete;
  ~VisibilityEntry() { pop_visibility_predicate(); }
};

// A content list's section builder takes precedence over the registered sections. Otherwise the
// key is parsed, and a key without a parser or a parsed value is used as the section value as it
// stands.
qor_core::AnyPiece section_piece(const ActivationState& state, const std::string& key) {
  if (state.content_list_section) return (*state.content_list_section)(key);
  std::optional<SectionValue> value = state.parse_key ? (*state.parse_key)(key) : std::nullopt;
  return section_by_key(*state.nav_state, value ? *value : SectionValue(key));
}

void build_page_content(const ActivationState& state, const std::string& key, qor_core::NodeId page,
                        bool tabs) {
  const RegionScope window{.region = page,
                           .window = state.main_window,
                           .handle = selected_key_predicate(state.selection, key),
                           .pane = qor_core::ToolbarPane::Content};
  PieceMaker make = [&] { return section_piece(state, key); };
  // A page's routes count as visible only while its section is selected: tab pages and the
  // pages kept hidden side by side stay while another section is shown.
  VisibilityEntry visible(selected_key_predicate(state.selection, key));
  if (!tabs) {
    build_in_scopes(state.scope, window, page, std::move(make), Fill::AsBuilt);
    return;
  }
  // Passing no scope to the build pushes nothing, so this empty entry is what keeps a tab's
  // content from finding a host further out.
  EmptyScopeEntry entry;
  build_in_scopes(std::nullopt, window, page, std::move(make), Fill::AsBuilt);
}

// The shown page's title follows its source under an owner of its own, which goes when the page
// is hidden: a hidden page must not title the view.
void bind_shown_title(qor_reactive::OwnerKey shown,
                      const std::optional<Source<std::string>>& title_source,
                      qor_core::NodeId nav) {
  // A fixed title already went to the view when the page was built or pushed, so only a reactive
  // source needs a binding.
  if (!title_source || !title_source->is_reactive()) return;
  qor_reactive::with_owner(shown, [&] { Source<std::string>(*title_source).bind(nav); });
}

// Side by side, the page on top leaves the view but stays built: the view forgets it as it
// forgets a removed page (its `Pop`, its back handler, its title binding), while its nodes,
// widgets and effects stay, hidden where they were laid out, for its return.
void hide_top_page(const ActivationState& state) {
  std::optional<PageRecord> top;
  {
    // The record is moved out and the borrow ended before anything is disposed, so cleanups that
    // run then can borrow `pages`.
    auto pages = state.pages->borrow_mut();
    if (pages->empty()) return;
    top = std::move(pages->back());
    pages->pop_back();
  }
  // Only the inner owner, which holds the title binding, is disposed; the content's owner lives on
  // in the record. The field is nulled so the hidden record doesn't keep a dead key.
  qor_reactive::dispose_owner(std::exchange(top->shown, qor_reactive::kNullOwner));
  send_activation_change(state.nav, NavPatch::Pop{});
  pop_back_handler(state.back_handlers);
  const qor_core::NodeId page = top->page;
  state.hidden_pages->borrow_mut()->push_back(std::move(*top));
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { qor_core::TreeLayout(tree).set_visible(page, false); });
}

// Taking a record also erases it from the hidden list, so a page is never listed as hidden and
// shown at once.
std::optional<PageRecord> take_hidden_page(const ActivationState& state, std::string_view key) {
  auto hidden = state.hidden_pages->borrow_mut();
  const auto found = std::find_if(hidden->begin(), hidden->end(),
                                  [&](const PageRecord& kept) { return kept.key == key; });
  if (found == hidden->end()) return std::nullopt;
  PageRecord taken = std::move(*found);
  hidden->erase(found);
  return taken;
}

// Brings a hidden page back as the shown one, as a new page would come: its widget, its back
// handler and `Push`, its title.
void reshow_hidden_page(const ActivationState& state, PageRecord record, const std::string& title,
                        const std::optional<Source<std::string>>& title_source) {
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { qor_core::TreeLayout(tree).set_visible(record.page, true); });
  push_back_handler(state.back_handlers, clear_selection_handler(state.selection, state.parse_key));
  const std::uint8_t flag = section_push_flag(*state.nav_state, *record.key) ? 1 : 0;
  send_activation_change(state.nav, NavPatch::Push{title, flag});
  // The previous inner owner was disposed when the page was hidden, so the title needs a new one.
  // It sits under the content's owner and therefore ends with the page.
  record.shown = qor_reactive::create_owner_under(record.owner);
  // Copied now because the record is moved into the list on the next line.
  const qor_reactive::OwnerKey shown = record.shown;
  state.pages->borrow_mut()->push_back(std::move(record));
  bind_shown_title(shown, title_source, state.nav);
}

}  // namespace

// Removes the page on top, if there is one: its owner goes first, then the native page.
void remove_top_page(const ActivationState& state, Companion companion) {
  std::optional<PageRecord> top;
  {
    auto pages = state.pages->borrow_mut();
    if (pages->empty()) return;
    top = std::move(pages->back());
    pages->pop_back();
  }
  // The inner title owner was created under this one, so it goes too and needs no call of its own.
  qor_reactive::dispose_owner(top->owner);
  send_activation_change(state.nav, NavPatch::Pop{});
  // With any other companion value the handler stack stays as it is, and the caller has to keep it
  // balanced.
  if (companion == Companion::Pop) pop_back_handler(state.back_handlers);
  state.page_sizes->borrow_mut()->erase(top->page);
  qor_core::detach_and_relayout(top->page);
}

// A null `drop` removes every hidden page. With a predicate, a record without a key stays. The
// predicate runs while the hidden list is borrowed, so it must not touch that list.
void drop_hidden_pages(const ActivationState& state, const KeyPredicate& drop) {
  std::vector<PageRecord> dropped;
  {
    auto hidden = state.hidden_pages->borrow_mut();
    std::vector<PageRecord> staying;
    for (PageRecord& kept : *hidden) {
      const bool goes = !drop || (kept.key && (*drop)(*kept.key));
      (goes ? dropped : staying).push_back(std::move(kept));
    }
    *hidden = std::move(staying);
  }
  // Disposal happens after the list has been rebuilt and released, and a single relayout at the
  // end covers all the detached pages.
  if (dropped.empty()) return;
  for (const PageRecord& kept : dropped) {
    qor_reactive::dispose_owner(kept.owner);
    state.page_sizes->borrow_mut()->erase(kept.page);
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(kept.page); });
  }
  qor_core::relayout();
}

void activate_section(const ActivationState& state, std::string_view key_view) {
  // Copied because the caller's view may point into a string that the steps below replace.
  const std::string key(key_view);
  if (*state.current_key->borrow() == key) return;
  const NavMode mode = *state.presentation->borrow();
  const bool tabs = qor_core::shows_tabs(mode);
  // Only here does the content list stand in front as a page of its own, with the gate deciding
  // whether the section's page lies over it.
  const bool gated = mode == NavMode::Stacked &&
                     state.stacked_content_list && state.gate.has_value();

  const bool keeps_pages = mode == NavMode::SideBySide;
  if (keeps_pages) {
    hide_top_page(state);
  } else if (!tabs) {
    remove_top_page(state);
  }
  // Cleared before the early returns below, so a key that can't be shown isn't remembered. If "b"
  // is not among the keys yet, this call ends with no current key, and a later call with "b" isn't
  // stopped by the check at the top.
  set_current(state, std::nullopt);

  // An empty key means no selection: the content list, if shown, goes together with the back
  // handler pushed when it appeared.
  if (key.empty()) {
    if (*state.content_list_shown->borrow()) {
      set_content_list_shown(state, false);
      pop_back_handler(state.back_handlers);
    }
    mark_selected(state.sidebar, state.nav, std::nullopt);
    return;
  }
  const std::optional<std::size_t> index = key_position(state, key);
  if (!index) {
    mark_selected(state.sidebar, state.nav, std::nullopt);
    return;
  }
  if (state.sync_content_list_visible) (*state.sync_content_list_visible)(key);

  // Tab pages stay in `pages`, so a section visited before is only selected again. The two numbers
  // differ: if the third section is the first one visited, its page has position 0 while its index
  // is 2, and the menu gets the index.
  if (const std::optional<std::size_t> shown = page_position(state, key)) {
    qor_core::update_props_and_relayout(state.nav, NavPatch{NavPatch::SelectPage{*shown}});
    set_current(state, key);
    mark_selected(state.sidebar, state.nav, *index);
    return;
  }

  std::string title;
  {
    const auto titles = state.titles->borrow();
    // Titles are matched to keys by position, so both lists have to be changed together.
    if (*index >= titles->size()) qor::panic("activate_section: no title for section {}", *index);
    title = (*titles)[*index];
  }

  bool listed = false;
  bool gate_page = false;
  if (state.content_list) {
    // Without a `has_content_list` check every section counts as having a list.
    listed = !state.has_content_list || (*state.has_content_list)(key);
    if (gated && listed) {
      // The handler is pushed only when the list turns from hidden to shown, so moving between two
      // listed sections doesn't stack a second one.
      if (!*state.content_list_shown->borrow()) {
        set_content_list_shown(state, true);
        push_back_handler(state.back_handlers,
                          clear_selection_handler(state.selection, state.parse_key));
      }
      if (!state.gate) qor::panic("gated implies Some");
      if (!state.gate->get_untracked()) {
        // No page while the gate is closed: the list stays in front.
        send_activation_change(state.nav, NavPatch::SetContentListShown{true});
        set_current(state, key);
        mark_selected(state.sidebar, state.nav, *index);
        return;
      }
      gate_page = true;
    } else if (gated && !listed && *state.content_list_shown->borrow()) {
      set_content_list_shown(state, false);
      pop_back_handler(state.back_handlers);
    }
  }

  std::optional<Source<std::string>> title_source;
  // A listed section's page takes the content list's title: its value now for the new page, its
  // source for the binding made later.
  if (state.content_list && listed && state.content_list_title) {
    title = state.content_list_title->read_untracked();
    title_source = state.content_list_title;
  } else {
    title_source = section_title_source(*state.nav_state, key);
  }

  if (keeps_pages) {
    // This comes after the title is worked out, because a returning page is pushed with the title
    // as it is now, not the one it had when hidden.
    if (std::optional<PageRecord> hidden = take_hidden_page(state, key)) {
      reshow_hidden_page(state, std::move(*hidden), title, title_source);
      set_current(state, key);
      mark_selected(state.sidebar, state.nav, *index);
      return;
    }
  }

  // A tab or view-stack page names its section, 1 for the first, so the native view titles it.
  const auto section = tabs ? static_cast<std::uint32_t>(*index + 1) : 0;
  const qor_core::NodeId page = NavPage::build(
      state.nav, {.title = title, .role = qor_core::NavPageRole::SectionPage, .section = section},
      state.page_sizes);
  if (!tabs) {
    // Going back from a page over the list closes the gate and keeps the section selected; from
    // any other page it clears the selection.
    push_back_handler(state.back_handlers,
                      gate_page ? gate_closing_handler(*state.gate)
                                : clear_selection_handler(state.selection, state.parse_key));
    const std::uint8_t flag = section_push_flag(*state.nav_state, key) ? 1 : 0;
    send_activation_change(state.nav, NavPatch::Push{title, flag});
  }

  // The content gets an owner under the view's build owner, not under whichever owner is running
  // this call, so its effects last until the page is removed.
  const qor_reactive::OwnerKey content = qor_reactive::create_owner_under(state.build_owner);
  qor_reactive::with_owner(content, [&] { build_page_content(state, key, page, tabs); });

  const qor_reactive::OwnerKey shown = qor_reactive::create_owner_under(content);
  std::size_t position = 0;
  {
    auto pages = state.pages->borrow_mut();
    // Taken before the record is added, so it is the new page's own position: with two pages
    // present it is 2. The patch is sent after the borrow has ended.
    position = pages->size();
    pages->push_back(PageRecord{.key = key, .owner = content, .page = page, .shown = shown});
  }
  if (tabs) send_activation_change(state.nav, NavPatch::SelectPage{position});
  qor_core::relayout();
  bind_shown_title(shown, title_source, state.nav);
  set_current(state, key);
  mark_selected(state.sidebar, state.nav, *index);
}

void mark_selected(const SharedCell<std::optional<qor_core::NodeId>>& sidebar, qor_core::NodeId nav,
                   std::optional<std::uint64_t> index) {
  // The sidebar may be absent; the selection is then reported on the nav node alone.
  const std::optional<qor_core::NodeId> menu = *sidebar->borrow();
  if (menu) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(
          *menu, qor_core::NavMenuUpdate{qor_core::NavMenuUpdate::Select{index}}, false);
    });
  }
  qor_core::with_tree([&](qor_core::Tree& tree) {
    // No selection sends false with index 0, so the flag is what tells it from the first section
    // being selected.
    qor_core::TreeAccessibility(tree).set_selected(nav, index.has_value(),
                                                   static_cast<std::int64_t>(index.value_or(0)));
  });
}

void push_back_handler(const SharedCell<std::vector<BackHandler>>& handlers, BackHandler handler) {
  handlers->borrow_mut()->push_back(std::move(handler));
}

// An empty stack answers null. The handler is returned even to callers that ignore it, so it is
// destroyed after the borrow has ended, when whatever it holds can be released freely.
BackHandler pop_back_handler(const SharedCell<std::vector<BackHandler>>& handlers) {
  auto held = handlers->borrow_mut();
  if (held->empty()) return nullptr;
  BackHandler newest = std::move(held->back());
  held->pop_back();
  return newest;
}

BackHandler clear_selection_handler(qor_reactive::Signal<SectionValue> selection,
                                    SectionKeyParser parse_key) {
  return qor::share_fn<void(bool)>([selection, parse_key](bool) {
    // Going back selects the value parsed from the empty key. Without a parser, or when the parser
    // rejects the empty key, the selection stays as it was.
    std::optional<SectionValue> empty = parse_key ? (*parse_key)("") : std::nullopt;
    if (empty) selection.set(std::move(*empty));
  });
}

BackHandler gate_closing_handler(qor_reactive::Binding<bool> gate) {
  return qor::share_fn<void(bool)>([gate](bool) {
    // The source is copied out of the signal, so the write happens after the read is over; reading
    // untracked keeps the caller from subscribing to the gate.
    const auto source = qor_reactive::untracked(
        [&] { return gate.signal().try_with([](const auto& held) { return held; }); });
    if (source && *source) (*source)->set(false);
  });
}

VisibilityPredicate selected_key_predicate(qor_reactive::Signal<SectionValue> selection,
                                           std::string key) {
  return qor::share_fn<bool()>([selection, key = std::move(key)] {
    // Sections are compared by key, and a selection that can no longer be read counts as not
    // selected.
    return selection.try_with([&](const SectionValue& value) { return value.key() == key; })
        .value_or(false);
  });
}

bool section_push_flag(const NavSectionState& state, std::string_view key) {
  return has_section(state, key);
}

std::optional<Source<std::string>> section_title_source(const NavSectionState& state,
                                                        std::string_view key) {
  return section_title(state, key);
}

}  // namespace qor_pieces
