/*
 * Builds a section's content list and registers the route that puts the section's page over it. A
 * wrapper piece hands the description to one of two builds: the joined one uses the scope it was
 * given, the other first makes a container, a root page and a scope of its own. Both show the
 * list's window scope only while the gate is closed, and both end in the same route registration,
 * so the detail behaves alike in either container.
 */
#include "nav/page_hosts.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "nav/build_in_scopes.hpp"
#include "nav/gates.hpp"
#include "nav/nav_routes.hpp"
#include "qor_core/nav_container_layout.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/page_conditions.hpp"
#include "qor_pieces/structure/nav_content_rules.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

// Window-scope panes: a content list, and a page over it.

// True while the detail is closed and the enclosing window scope's predicate, if any, holds.
PagePredicate while_detail_closed(const qor_reactive::Binding<bool>& gate) {
  // The gate takes the place of the hide function, so an open gate makes the condition false. No
  // mode is passed, so the exception for side by side never applies here.
  auto hide = qor_reactive::Signal<HideFn>::create(
      qor::share_fn<bool()>([gate] { return gate_open(gate); }));
  return gate_by_window_scope(make_page_condition(std::nullopt, hide, std::nullopt));
}

// The builder runs only when the maker is called; without a builder the maker answers a null
// piece.
PieceMaker list_maker(const PageBuilder& content) {
  return [content]() -> qor_core::AnyPiece { return content ? (*content)() : nullptr; };
}

// Lets the description be boxed as a piece. Building moves the description out, so one object
// serves for one build.
class OwnHost {
 public:
  explicit OwnHost(PageHostSpec spec) : spec_(std::move(spec)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return PageHost::build_own(std::move(spec_), parent);
  }

 private:
  PageHostSpec spec_;
};

// The same wrapper for a list that joins the enclosing container.
class JoinedHost {
 public:
  explicit JoinedHost(PageHostSpec spec) : spec_(std::move(spec)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return PageHost::build_joined(std::move(spec_), parent);
  }

 private:
  PageHostSpec spec_;
};

}  // namespace

qor_core::NodeId PageHost::build_joined(PageHostSpec spec, qor_core::NodeId parent) {
  const NavScope scope = spec.scope;
  const PagePredicate shown = while_detail_closed(spec.gate);
  // The region is the node of the window scope current at this point, so it has to be read before
  // the list's own scope is entered.
  const qor_core::NodeId target = qor_core::current_window_id().node;
  const qor_core::NodeId list =
      build_in_scopes(scope,
                      RegionScope{.region = target,
                                  .window = qor_core::main_window_id(),
                                  .handle = shown,
                                  .pane = qor_core::ToolbarPane::ContentList},
                      parent, list_maker(spec.content), Fill::BothWays);
  attach(spec, scope);
  return list;
}

qor_core::NodeId PageHost::build_own(PageHostSpec spec, qor_core::NodeId parent) {
  // The scope comes before its container because the container's layout needs the scope's page
  // sizes; the host id is a placeholder until the node exists.
  NavScope scope = new_nav_scope(qor_core::NodeId{});
  const qor_core::NodeId container = qor_core::add_container_node(
      parent, "qor.nav",
      qor_core::NavProps{.title = spec.title,
                         .content_list_visible = true,
                         .presentation = qor_core::NavPresentation::Stacked},
      qor_core::stacked_nav_layout(scope.page_sizes),
      qor_core::LayoutHints{.fill_width = true, .fill_height = true}, 0);
  // Has to be set before the scope is handed to the list's build, the node handler and the route,
  // as the handler's copy would otherwise keep the placeholder id.
  scope.host = container;
  const qor_core::NodeId root_page =
      NavPage::build(container, {.title = spec.title, .role = qor_core::NavPageRole::SectionPage},
                     scope.page_sizes);
  const PagePredicate shown = while_detail_closed(spec.gate);
  build_in_scopes(scope,
                  RegionScope{.region = root_page,
                              .window = qor_core::main_window_id(),
                              .handle = shown,
                              .pane = qor_core::ToolbarPane::ContentList},
                  root_page, list_maker(spec.content), Fill::BothWays);
  for (const ToolbarItems& items : spec.toolbars) {
    Toolbar::build(qor_core::BarKey{1, root_page}, items);
  }
  qor_core::add_node_handler(container, [scope](const qor_core::TreeEvent& event) {
    if (const auto* link = event.get_if<qor_core::TreeEvent::RouteRequested>()) {
      qor_core::open_route(link->route);
    } else if (const auto* back = event.get_if<qor_core::TreeEvent::NavigationBack>()) {
      // The newest handler is copied out and called after the borrow has ended, because running it
      // can close the gate and so change the same stack. It is called here, not popped.
      BackHandler newest;
      {
        const auto handlers = scope.back_handlers->borrow();
        if (!handlers->empty()) newest = handlers->back();
      }
      if (newest) (*newest)(back->popped);
    }
  });
  attach(spec, scope);
  return container;
}

// Without a title source the fixed title is wrapped as one, so the route is given a title either
// way.
void PageHost::attach(const PageHostSpec& spec, const NavScope& scope) {
  // The detail is the section's page, pushed and removed with the gate by the section's route,
  // which also titles the container: the open title while the detail is open.
  register_section_route(
      SectionPageRoute{.key = spec.key,
                       .title = spec.title_source ? spec.title_source
                                                  : std::optional(Source<std::string>(spec.title)),
                       .alternate_title = spec.open_title,
                       .gate = spec.gate,
                       .nav_state = spec.nav_state},
      scope);
}

qor_core::AnyPiece page_host_choice(PageHostSpec spec,
                                    qor_reactive::Signal<qor_core::NavPresentation> presentation,
                                    qor_core::NodeId window) {
  // Both branches keep the one constant description and copy it for each build. Moving it into a
  // host would leave nothing for the next switch between narrow and wide.
  auto shared = std::make_shared<const PageHostSpec>(std::move(spec));
  return qor_core::box_piece(Show(compact_content_rule(presentation, window),
                                  qor::share_fn<qor_core::AnyPiece()>(
                                      [shared] { return qor_core::box_piece(OwnHost(*shared)); }),
                                  qor::share_fn<qor_core::AnyPiece()>([shared] {
                                    return qor_core::box_piece(JoinedHost(*shared));
                                  })));
}

}  // namespace qor_pieces
