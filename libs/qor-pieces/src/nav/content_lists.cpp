/*
 * Builds a section's content for a navigation view with a content list, and keeps the list
 * column's visibility up to date. content_list_section sets up a Show that picks between
 * side_by_side and stacked by the wide-content rule. Both builders work from one shared copy of
 * the parts and one window scope cell.
 */
#include "nav/content_lists.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "nav/nav_sections.hpp"
#include "nav/page_hosts.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/decorated.hpp"
#include "qor_pieces/nav/scoped_pieces.hpp"
#include "qor_pieces/structure/nav_content_rules.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// The section's title: its own, else the view's title at the key's place, else the key.
std::string section_title_text(const ContentListParts& parts, const std::string& key) {
  if (std::optional<Source<std::string>> own = section_title(*parts.nav_state, key)) {
    // Read untracked, so a later change of the title does not rerun the code that builds the page
    // here.
    return own->read_untracked();
  }
  const auto keys = parts.keys->borrow();
  const auto titles = parts.titles->borrow();
  const auto found = std::find(keys->begin(), keys->end(), key);
  const auto index = static_cast<std::size_t>(found - keys->begin());
  // The titles may be fewer than the keys: with keys a, b, c and two titles, c has index 2 and
  // falls back to the key, as does a key that is not in the list.
  if (found != keys->end() && index < titles->size()) return (*titles)[index];
  return key;
}

qor_core::AnyPiece side_by_side(const ContentListParts& parts, const std::string& key,
                                const WindowScopeCell& cell) {
  std::vector<qor_core::AnyPiece> children;
  // The list keeps its set width and fills the height; the page beside it takes the remaining
  // room.
  children.push_back(decorate(parts.content ? (*parts.content)() : nullptr)
                         .frame(FrameSpec{.width = parts.width})
                         .fill(false, true)
                         .into_any());
  children.push_back(decorate(section_by_key(*parts.nav_state, SectionValue(key)))
                         .fill(true, true)
                         .into_any());
  return qor_core::box_piece(ScopedRow(
      HStack(std::move(children), HStackFlow::line(), 0.0, CrossAlignment::Start).fill(true, true),
      cell));
}

qor_core::AnyPiece stacked(const ContentListParts& parts, const std::string& key,
                           const WindowScopeCell& cell) {
  // Without a gate no page host is built, so the section's page is shown without the list.
  if (!parts.gate) {
    return qor_core::box_piece(
        ScopedPiece(cell, section_by_key(*parts.nav_state, SectionValue(key))));
  }
  PageHostSpec spec{
      .key = key,
      .title = section_title_text(parts, key),
      .toolbars = parts.toolbars,
      .title_source = section_title(*parts.nav_state, key),
      .open_title = parts.open_title,
      .gate = *parts.gate,
      .content = parts.content,
      .nav_state = parts.nav_state,
      .scope = parts.scope,
  };
  return qor_core::box_piece(
      ScopedPiece(cell, page_host_choice(std::move(spec), parts.presentation, parts.window)));
}

}  // namespace

qor_core::AnyPiece content_list_section(const ContentListParts& parts, const std::string& key) {
  if (parts.has_content_list && !(*parts.has_content_list)(key)) {
    return section_by_key(*parts.nav_state, SectionValue(key));
  }
  WindowScopeCell cell = new_window_scope_cell();
  // The builders may run after this function has returned, so they hold their own copy of the
  // parts instead of the caller's reference.
  auto shared = std::make_shared<const ContentListParts>(parts);
  Show show(wide_content_rule(parts.presentation, parts.window),
            qor::share_fn<qor_core::AnyPiece()>(
                [shared, key, cell] { return side_by_side(*shared, key, cell); }),
            qor::share_fn<qor_core::AnyPiece()>(
                [shared, key, cell] { return stacked(*shared, key, cell); }));
  return qor_core::box_piece(ScopedShow(std::move(cell), std::move(show)));
}

void ContentListVisibility::operator()(const std::string& key) const {
  if (!column) return;
  const bool shown = !has_content_list || (*has_content_list)(key);
  {
    // The block ends the mutable borrow before the signal and the tree are updated, since code run
    // by those updates may read the cell again.
    auto stored = visible->borrow_mut();
    if (*stored == shown) return;
    *stored = shown;
  }
  // The signal is copied out, so its cell is no longer borrowed when set() runs. While the cell is
  // still empty, the stored value and the command to the view carry the change.
  const std::optional<qor_reactive::Signal<bool>> held = *signal->borrow();
  if (held) held->set(shown);
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(
        nav, qor_core::NavCommand{qor_core::NavCommand::SetContentListVisible{shown}}, false);
  });
}

PagePredicate nav_page_predicate(qor_reactive::Signal<bool> enabled,
                                 qor_reactive::Signal<qor_core::NavPresentation> mode,
                                 std::optional<qor_reactive::Signal<HideFn>> hide) {
  // The hide signal goes before the mode here, unlike in this function's own parameters.
  return make_page_condition(enabled, std::move(hide), mode);
}

}  // namespace qor_pieces
