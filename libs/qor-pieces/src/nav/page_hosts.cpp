#include "nav/page_hosts.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "nav/gates.hpp"
#include "nav/scoped_builds.hpp"
#include "qor/source_location.hpp"
#include "qor_core/nav_container_layout.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/nav_routes.hpp"
#include "qor_pieces/nav/page_conditions.hpp"
#include "qor_pieces/structure/nav_content_rules.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kHostAt = qor::SourceLocation::current();
// Window-scope panes: a content list, and a page over it.

using qor_core::NavCommand;

void send_host_change(qor_core::NodeId host, NavCommand::Change change) {
  qor_core::with_tree(
      [&](qor_core::Tree& tree) { tree.update_props(host, NavCommand{std::move(change)}, false); });
}

// True while the detail is closed and the enclosing window scope's predicate, if any, holds.
PagePredicate while_detail_closed(const qor_reactive::Binding<bool>& gate) {
  auto hide = qor_reactive::Signal<HideFn>::create(
      qor::share_fn<bool()>([gate] { return gate_open(gate); }));
  return gate_by_window_scope(make_page_condition(std::nullopt, hide, std::nullopt));
}

PieceMaker list_maker(const PageBuilder& content) {
  return [content]() -> qor_core::AnyPiece { return content ? (*content)() : nullptr; };
}

struct Detail {
  qor_reactive::OwnerKey owner;
  qor_core::NodeId page;
};

// What the host's effects, back handler and cleanup share.
struct HostState {
  std::string key;
  std::string title;
  std::optional<Source<std::string>> open_title;
  qor_reactive::Binding<bool> gate;
  std::shared_ptr<NavSectionState> nav_state;
  NavScope scope;
  SharedCell<std::optional<Detail>> detail;
  SharedCell<std::uint64_t> native_pops;  // pops the native view already made
  BackHandler back;
  qor_reactive::OwnerKey build_owner;
};

void open_detail(const HostState& host) {
  if (host.detail->borrow()->has_value()) return;
  const std::string title = host.open_title ? host.open_title->read_untracked() : host.title;
  const qor_core::NodeId page =
      NavPage::build(host.scope.host, {.title = title, .role = qor_core::NavPageRole::SectionPage},
                     host.scope.page_sizes);
  host.scope.back_handlers->borrow_mut()->push_back(host.back);
  const qor_reactive::OwnerKey content = qor_reactive::create_owner_under(host.build_owner);
  qor_reactive::with_owner(content, [&] {
    build_in_scopes(
        host.scope,
        RegionScope{.region = page,
                    .window = qor_core::main_window_id(),
                    .pane = qor_core::ToolbarPane::Content},
        page, [&] { return Nav::section_by_key(*host.nav_state, SectionValue(host.key)); },
        Fill::BothWays);
  });
  const std::uint8_t flag = Nav::has_section(*host.nav_state, host.key) ? 1 : 0;
  send_host_change(host.scope.host, NavCommand::Push{title, flag});
  *host.detail->borrow_mut() = Detail{content, page};
}

void close_detail(const HostState& host, bool container_alive) {
  std::optional<Detail> taken = std::exchange(*host.detail->borrow_mut(), std::nullopt);
  if (!taken) return;
  qor_reactive::dispose_owner(taken->owner);
  if (!container_alive) return;
  bool popped_natively = false;
  {
    auto pops = host.native_pops->borrow_mut();
    popped_natively = *pops > 0;
    if (popped_natively) --*pops;
  }
  if (!popped_natively) send_host_change(host.scope.host, NavCommand::Pop{});
  BackHandler dropped;  // released after the borrow
  {
    auto handlers = host.scope.back_handlers->borrow_mut();
    if (!handlers->empty()) {
      dropped = std::move(handlers->back());
      handlers->pop_back();
    }
  }
  host.scope.page_sizes->borrow_mut()->erase(taken->page);
  qor_core::detach_and_relayout(taken->page);
}

class OwnHost {
 public:
  explicit OwnHost(PageHostSpec spec) : spec_(std::move(spec)) {}
  qor_core::NodeId build(qor_core::NodeId parent) && {
    return PageHost::build_own(std::move(spec_), parent);
  }

 private:
  PageHostSpec spec_;
};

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

std::string page_host_title(const PageHostSpec& spec) {
  if (gate_open(spec.gate) && spec.open_title) return spec.open_title->read();
  if (spec.title_source) return spec.title_source->read();
  return spec.title;
}

qor_core::NodeId PageHost::build_joined(PageHostSpec spec, qor_core::NodeId parent) {
  const NavScope scope = spec.scope;
  const PagePredicate shown = while_detail_closed(spec.gate);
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
  NavScope scope = new_nav_scope(qor_core::NodeId{});
  const qor_core::NodeId container = qor_core::add_container_node(
      parent, "qor.nav",
      qor_core::NavProps{.title = spec.title,
                         .content_list_visible = true,
                         .presentation = qor_core::NavPresentation::Stacked},
      qor_core::stacked_nav_layout(scope.page_sizes),
      qor_core::LayoutHints{.fill_width = true, .fill_height = true}, 0);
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

void PageHost::attach(const PageHostSpec& spec, const NavScope& scope) {
  auto native_pops = std::make_shared<qor::BorrowCell<std::uint64_t>>(0);
  auto host = std::make_shared<HostState>(HostState{
      .key = spec.key,
      .title = spec.title,
      .open_title = spec.open_title,
      .gate = spec.gate,
      .nav_state = spec.nav_state,
      .scope = scope,
      .detail = std::make_shared<qor::BorrowCell<std::optional<Detail>>>(),
      .native_pops = native_pops,
      .back = qor::share_fn<void(bool)>([native_pops, gate = spec.gate](bool popped) {
        if (popped) ++*native_pops->borrow_mut();
        close_gate(gate);
      }),
      .build_owner = qor_reactive::current_owner(),
  });

  std::string title = qor_reactive::untracked([&] { return page_host_title(spec); });
  qor_reactive::Effect::sync([gate = spec.gate] { return gate_open(gate); },
                             [host](bool shown) {
                               if (shown) {
                                 open_detail(*host);
                               } else {
                                 close_detail(*host, true);
                               }
                             },
                             kHostAt);
  qor_reactive::Effect::sync_from(
      std::move(title), [spec] { return page_host_title(spec); },
      [container = scope.host](const std::string& now) {
        send_host_change(container, NavCommand::SetTitle{now});
      },
      kHostAt);

  const qor_core::RouteId route = qor_core::register_route(
      section_page_route(spec.gate, visibility_predicates(), route_place_here()));
  qor_reactive::on_cleanup([route] { qor_core::unregister_route(route); });
  qor_reactive::on_cleanup([host] {
    const bool container_alive = qor_core::with_tree(
        [&](qor_core::Tree& tree) { return tree.kind(host->scope.host).has_value(); });
    close_detail(*host, container_alive);
  });
}

qor_core::AnyPiece page_host_choice(PageHostSpec spec,
                                    qor_reactive::Signal<qor_core::NavPresentation> presentation,
                                    qor_core::NodeId window) {
  auto shared = std::make_shared<const PageHostSpec>(std::move(spec));
  return qor_core::box_piece(Show(compact_content_rule(presentation, window),
                                  qor::share_fn<qor_core::AnyPiece()>(
                                      [shared] { return qor_core::box_piece(OwnHost(*shared)); }),
                                  qor::share_fn<qor_core::AnyPiece()>([shared] {
                                    return qor_core::box_piece(JoinedHost(*shared));
                                  })));
}

}  // namespace qor_pieces
