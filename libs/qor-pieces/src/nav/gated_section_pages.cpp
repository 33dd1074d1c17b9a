#include "qor_pieces/nav/gated_section_pages.hpp"

#include <memory>
#include <utility>

#include "nav/nav_sections.hpp"
#include "nav/nav_thread_state.hpp"
#include "nav/page_hosts.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// The host's description of one section: its page alone in the section state the route finds
// it in, its title resolved now for the containers made before the title effect runs.
PageHostSpec host_spec(SectionPageSpec spec, NavScope scope) {
  NavSection& section = spec.section;
  const std::string key = section.value.key();
  auto state = std::make_shared<NavSectionState>();
  if (section.page) state->static_pages.borrow_mut()->insert_or_assign(key, section.page);
  section.page = nullptr;
  std::string title = qor_reactive::untracked([&] { return section.title.read(); });
  Source<std::string> title_source = section.title;
  state->sections.push_back(std::move(section));
  return PageHostSpec{
      .key = key,
      .title = std::move(title),
      .toolbars = std::move(spec.toolbars),
      .title_source = std::move(title_source),
      .open_title = std::move(spec.open_title),
      .gate = std::move(spec.gate),
      .content = std::move(spec.content),
      .nav_state = std::move(state),
      .scope = std::move(scope),
  };
}

}  // namespace

qor_core::NodeId SectionPage::build(qor_core::NodeId parent) && {
  std::optional<NavScope> enclosing = top_nav_scope();
  if (!enclosing) return SectionStack(std::move(spec_)).build(parent);
  return PageHost::build_joined(host_spec(std::move(spec_), std::move(*enclosing)), parent);
}

qor_core::NodeId SectionStack::build(qor_core::NodeId parent) && {
  // The container makes its own scope; the one given here is replaced.
  return PageHost::build_own(host_spec(std::move(spec_), NavScope{}), parent);
}

}  // namespace qor_pieces
