#include "nav/nav_routes.hpp"

#include <algorithm>
#include <utility>

#include "nav/build_in_scopes.hpp"
#include "nav/gates.hpp"
#include "nav/nav_sections.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor/source_location.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/cover.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/page_conditions.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kRouteAt = qor::SourceLocation::current();

bool gate_reads_open(const qor_reactive::Binding<bool>& gate) {
  return qor_reactive::untracked([&] { return gate_open(gate); });
}

std::string selected_key(const qor_reactive::Signal<SectionValue>& selection) {
  return selection.get_untracked().key();
}

class SplitViewRoute final : public qor_core::Route {
 public:
  SplitViewRoute(ActivationState state, std::vector<VisibilityPredicate> visibility,
                 RoutePlace place)
      : state_(std::move(state)), visibility_(std::move(visibility)), place_(std::move(place)) {}

  bool open(std::string_view name) override {
    if (name.empty()) return select("");
    return push(name);
  }

  bool back() override {
    const std::string key = selected_key(state_.selection);
    if (key.empty()) return false;
    if (state_.gate && state_.content_list && gate_reads_open(*state_.gate)) {
      const bool uses_list = !state_.has_content_list || (*state_.has_content_list)(key);
      const NavMode mode = *state_.presentation->borrow();
      const bool list_in_front = mode == NavMode::Stacked &&
                                 state_.stacked_content_list &&
                                 *state_.content_list_shown->borrow();
      if (uses_list && (mode == NavMode::SideBySide || list_in_front)) {
        close_gate(*state_.gate);
        return true;
      }
    }
    return select("");
  }

  std::string current() override { return selected_key(state_.selection); }

  bool push(std::string_view segment) override {
    if (segment.empty() || !NavSections::contains_key(*state_.keys, segment)) return false;
    return select(segment);
  }

  std::vector<std::string> path() override {
    std::string key = selected_key(state_.selection);
    if (key.empty()) return {};
    return {std::move(key)};
  }

  std::uint64_t depth() override { return *place_.generation->borrow(); }
  bool active() override { return all_conditions(visibility_); }
  std::uint64_t level() const override { return place_.order; }

 private:
  // Writes the section of `key`; a type that cannot parse it (the empty text, for a type
  // without an empty value) keeps the selection and answers false.
  bool select(std::string_view key) {
    std::optional<SectionValue> value =
        state_.parse_key ? (*state_.parse_key)(key) : std::optional<SectionValue>();
    if (!value) return false;
    state_.selection.set(std::move(*value));
    return true;
  }

  ActivationState state_;
  std::vector<VisibilityPredicate> visibility_;
  RoutePlace place_;
};

// The route of a gated page: only its root, "", and back close an open gate.
class GateRoute final : public qor_core::Route {
 public:
  GateRoute(qor_reactive::Binding<bool> gate, std::vector<VisibilityPredicate> visibility,
            RoutePlace place)
      : gate_(std::move(gate)), visibility_(std::move(visibility)), place_(std::move(place)) {}

  bool open(std::string_view name) override {
    if (!name.empty()) return false;
    return back();
  }
  bool back() override {
    const bool open = gate_reads_open(gate_);
    if (open) close_gate(gate_);
    return open;
  }
  std::string current() override { return {}; }
  bool push(std::string_view) override { return false; }
  std::vector<std::string> path() override { return {}; }
  std::uint64_t depth() override { return *place_.generation->borrow(); }
  bool active() override { return all_conditions(visibility_); }
  std::uint64_t level() const override { return place_.order; }

 private:
  qor_reactive::Binding<bool> gate_;
  std::vector<VisibilityPredicate> visibility_;
  RoutePlace place_;
};

// The title a section page's host shows: the alternate title while the gate is open, else the
// page's title, else its key; reactive titles and the gate's source are read tracked.
std::string section_page_title(const SectionPageRoute& route) {
  if (route.alternate_title && route.gate.get()) return route.alternate_title->read();
  if (route.title) return route.title->read();
  return route.key;
}

// Removes the page the route pushed, when there is one and the host's node is still there.
void remove_route_page(const SectionRouteState& state, const NavScope& scope) {
  const bool host_alive = qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeStructure(tree).kind(scope.host).has_value();
  });
  std::optional<RoutePage> taken = std::exchange(*state.slot->borrow_mut(), std::nullopt);
  if (!taken) return;
  qor_reactive::dispose_owner(taken->owner);
  if (!host_alive) return;
  bool popped_natively = false;
  {
    auto pops = state.native_pops->borrow_mut();
    popped_natively = *pops > 0;
    if (popped_natively) --*pops;
  }
  if (!popped_natively) {
    qor_core::with_tree([&](qor_core::Tree& tree) {
      qor_core::TreeNodeProps(tree).update_props(
          scope.host, qor_core::NavPatch{qor_core::NavPatch::Pop{}}, false);
    });
  }
  // A companion list that lost the page's entry already has nothing to give back.
  const BackHandler dropped = pop_back_handler(scope.back_handlers);
  scope.page_sizes->borrow_mut()->erase(taken->page);
  qor_core::detach_and_relayout(taken->page);
}

// Pushes the section's page over the host, with the close action as its companion and its
// content under a child of the route's owner; a page already pushed stays.
void push_route_page(const SectionPageRoute& route, const SectionRouteState& state,
                     const NavScope& scope, const BackHandler& close,
                     qor_reactive::OwnerKey route_owner) {
  if (state.slot->borrow()->has_value()) return;
  const std::string title = section_page_title(route);
  const qor_core::NodeId page =
      NavPage::build(scope.host, {.title = title, .role = qor_core::NavPageRole::SectionPage},
                     scope.page_sizes);
  push_back_handler(scope.back_handlers, close);
  const qor_reactive::OwnerKey content = qor_reactive::create_owner_under(route_owner);
  qor_reactive::with_owner(content, [&] {
    build_in_scopes(
        scope,
        RegionScope{.region = page,
                    .window = qor_core::main_window_id(),
                    .pane = qor_core::ToolbarPane::Content},
        page,
        [&] {
          // Without sections to look in, the page is the empty one.
          NavSectionState none;
          return section_by_key(route.nav_state ? *route.nav_state : none,
                                     SectionValue(route.key));
        },
        Fill::BothWays);
  });
  const std::uint8_t flag =
      route.nav_state && has_section(*route.nav_state, route.key) ? 1 : 0;
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(
        scope.host, qor_core::NavPatch{qor_core::NavPatch::Push{title, flag}}, false);
  });
  *state.slot->borrow_mut() = RoutePage{content, page};
}

// A section page's route state, the effect that pushes the section's page while the gate reads
// true and removes it when it closes, the route, and the cleanups that undo both with the
// current owner.
SectionRouteState attach_section_route(const SectionPageRoute& route, const NavScope& scope) {
  SectionRouteState state{
      .slot = std::make_shared<qor::BorrowCell<std::optional<RoutePage>>>(),
      .native_pops = std::make_shared<qor::BorrowCell<std::uint64_t>>(0),
  };
  // The page's companion: a page the native view already popped is counted, so its removal
  // sends no second `Pop`; either way the gate closes and the effect removes the page.
  const BackHandler close =
      qor::share_fn<void(bool)>([pops = state.native_pops, gate = route.gate](bool popped) {
        if (popped) ++*pops->borrow_mut();
        close_gate(gate);
      });
  qor_reactive::Effect::sync(
      [gate = route.gate] { return gate_open(gate); },
      [route, state, scope, close, owner = qor_reactive::current_owner()](bool open) {
        qor_reactive::untracked([&] {
          if (open) {
            push_route_page(route, state, scope, close, owner);
          } else {
            remove_route_page(state, scope);
          }
        });
      },
      kRouteAt);
  const qor_core::RouteId id = qor_core::register_route(
      section_page_route(route.gate, visibility_predicates(), route_place_here()));
  qor_reactive::on_cleanup([id] { qor_core::unregister_route(id); });
  qor_reactive::on_cleanup([state, scope] { remove_route_page(state, scope); });
  return state;
}

}  // namespace

std::shared_ptr<qor_core::Route> nav_route(const ActivationState& state,
                                           std::vector<VisibilityPredicate> visibility,
                                           RoutePlace place) {
  return std::make_shared<SplitViewRoute>(state, std::move(visibility), std::move(place));
}

RoutePlace route_place_here() {
  const std::optional<CoverContext> cover = qor_reactive::use_context<CoverContext>();
  if (!cover) {
    return {.generation = std::make_shared<qor::BorrowCell<std::uint64_t>>(0),
            .order = nav_scope_depth()};
  }
  return {.generation = cover->generation, .order = nav_scope_depth() + cover->depth};
}

qor_core::RouteId register_nav_route(const ActivationState& state) {
  const std::size_t depth = nav_scope_depth();
  note_open_at_depth(depth);
  qor_reactive::on_cleanup([depth] { note_closed_at_depth(depth); });
  const qor_core::RouteId id =
      qor_core::register_route(nav_route(state, visibility_predicates(), route_place_here()));
  qor_reactive::on_cleanup([id] { qor_core::unregister_route(id); });
  return id;
}

bool gate_open(const qor_reactive::Binding<bool>& gate) { return gate.try_get().value_or(false); }

void close_gate(const qor_reactive::Binding<bool>& gate) {
  const auto source = qor_reactive::untracked(
      [&] { return gate.signal().try_with([](const auto& held) { return held; }); });
  if (source && *source) (*source)->set(false);
}

std::shared_ptr<qor_core::Route> section_page_route(qor_reactive::Binding<bool> gate,
                                                    std::vector<VisibilityPredicate> visibility,
                                                    RoutePlace place) {
  return std::make_shared<GateRoute>(std::move(gate), std::move(visibility), std::move(place));
}

SectionRouteState register_section_route(SectionPageRoute route, const NavScope& scope) {
  qor_reactive::Effect::sync([route] { return section_page_title(route); },
                             [host = scope.host](const std::string& title) {
                               qor_core::with_tree([&](qor_core::Tree& tree) {
                                 qor_core::TreeNodeProps(tree).update_props(
                                     host, qor_core::NavPatch{qor_core::NavPatch::SetTitle{title}},
                                     false);
                               });
                             },
                             kRouteAt);
  return attach_section_route(route, scope);
}

}  // namespace qor_pieces
