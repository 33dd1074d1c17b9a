// The cover: its main effect builds and dismisses the presented content, its shield effect
// keeps the backend's shield flag current, its node handler takes the backend's size, dismiss
// requests and the end of a dismissal, and a routed cover answers as a navigation route.
#include "qor_pieces/nav/cover.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "nav/nav_thread_state.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/backend.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/page_conditions.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

using qor_core::NodeId;
using PresentedRoute = qor_reactive::Signal<std::optional<std::string>>;

// The content built for one route text.
struct Presented {
  std::string route;
  qor_reactive::OwnerKey owner;
};

// What the cover's effects, handler and route share.
struct CoverState {
  NodeId node;
  NodeId window;
  qor_reactive::OwnerKey building_owner;
  PresentedRoute route;
  CoverContent content;
  CoverBackground background;
  bool emulation_wanted = false;
  bool large = false;
  std::size_t depth = 0;  // covers around this one
  qor_core::CoverSize size = std::make_shared<qor::BorrowCell<std::optional<qor_core::Size>>>();
  SharedCell<std::optional<Presented>> presented =
      std::make_shared<qor::BorrowCell<std::optional<Presented>>>();
  SharedCell<bool> dismissing = std::make_shared<qor::BorrowCell<bool>>(false);
  SharedCell<std::uint64_t> generation = std::make_shared<qor::BorrowCell<std::uint64_t>>(0);
};
using SharedCoverState = std::shared_ptr<const CoverState>;

void send(NodeId node, qor_core::CoverUpdate update) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(node, update, false);
  });
}

void lay_out_again(NodeId node) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeLayout layout(tree);
    layout.mark_needs_layout(node);
    layout.request_layout();
    layout.commit_layout();
  });
}

// Takes the content away: its nodes first, then its owner.
void tear_down(const CoverState& cover) {
  std::optional<Presented> taken;
  {
    auto presented = cover.presented->borrow_mut();
    taken = std::exchange(*presented, std::nullopt);
  }
  while (const std::optional<NodeId> child = qor_core::with_tree([&](qor_core::Tree& tree) {
           return qor_core::TreeStructure(tree).first_child(cover.node);
         })) {
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(*child); });
  }
  if (taken) qor_reactive::dispose_owner(taken->owner);
}

// Wide windows, and windows without a size class yet, get the emulated sheet.
bool emulate_now(const CoverState& cover) {
  if (!cover.emulation_wanted) return false;
  const qor_core::SizeClass size = qor_core::read_size_class_untracked(cover.window);
  return !size.known() || size.width > 0;
}

void present(const CoverState& cover, const std::string& route) {
  {
    const auto presented = cover.presented->borrow();
    if (!*cover.dismissing->borrow() && *presented && (*presented)->route == route) return;
  }
  tear_down(cover);
  *cover.dismissing->borrow_mut() = false;
  *cover.generation->borrow_mut() = next_generation();

  const qor_reactive::OwnerKey owner = qor_reactive::create_owner_under(cover.building_owner);
  qor_reactive::provide_context(owner, CoverContext{cover.generation, cover.depth + 1});
  const bool emulating = emulate_now(cover);
  qor_reactive::with_owner(owner, [&] {
    qor_core::AnyPiece piece = (*cover.content)(route);
    if (emulating) {
      build_sheet_emulation(std::move(piece), cover.node, cover.large);
    } else {
      qor_core::build_any(std::move(piece), cover.node);
    }
  });
  *cover.presented->borrow_mut() = Presented{route, owner};

  std::optional<qor_core::Color> background;
  if (emulating) {
    background = qor_core::Color{0, 0, 0, 0};
  } else if (cover.background) {
    background = (*cover.background)(route);
  }
  // Said with every presentation: the backend may have missed a change while nothing showed.
  const bool shielded = qor_core::shield_signal();
  if (background) {
    send(cover.node, qor_core::CoverShowColor{*background, shielded});
  } else {
    send(cover.node, qor_core::CoverShowDefault{shielded});
  }
  lay_out_again(cover.node);
}

void dismiss(const CoverState& cover) {
  *cover.generation->borrow_mut() = 0;
  if (!cover.presented->borrow()->has_value() || *cover.dismissing->borrow()) return;
  *cover.dismissing->borrow_mut() = true;
  send(cover.node, qor_core::CoverHide{});
}

void create_main_effect(const SharedCoverState& cover) {
  qor_reactive::Effect::sync([cover] { return cover->route.get(); },
                             [cover](const std::optional<std::string>& route) {
                               if (route) {
                                 present(*cover, *route);
                               } else {
                                 dismiss(*cover);
                               }
                             });
}

// A shown cover hears each change of the shield flag; a hidden one learns it when shown.
void create_shield_effect(const SharedCoverState& cover) {
  qor_reactive::Effect::sync([] { return qor_core::shield_signal(); },
                             [cover](const bool& shielded) {
                               if (!cover->presented->borrow()->has_value()) return;
                               send(cover->node, qor_core::CoverShield{shielded});
                             });
}

void on_cover_event(const CoverState& cover, const qor_core::TreeEvent& event) {
  if (event.get_if<qor_core::TreeEvent::CoverClosed>() != nullptr) {
    if (!std::exchange(*cover.dismissing->borrow_mut(), false)) return;
    tear_down(cover);
    return;
  }
  if (event.get_if<qor_core::TreeEvent::NavigationBack>() != nullptr) {
    // Escape or a click outside; a raised shield keeps the cover up.
    if (qor_reactive::untracked([] { return qor_core::shield_signal(); })) return;
    if (cover.route.get_untracked()) cover.route.set(std::nullopt);
    return;
  }
  if (const auto* resized = event.get_if<qor_core::TreeEvent::Resized>()) {
    {
      auto size = cover.size->borrow_mut();
      // Compared as doubles: a NaN never matches.
      if (*size && (*size)->width == resized->width && (*size)->height == resized->height) return;
      *size = qor_core::Size{resized->width, resized->height};
    }
    lay_out_again(cover.node);
  }
}

// A presentation ends with the last cover that shows its signal. What the cover leaves for the
// next navigation sync: unless a cover built since has taken the signal up (a rebuilt page keeps
// its sheet), a signal that outlives the cover and still asks for a presentation is cleared,
// so nothing stays asked for that no cover shows.
void hold_route(const PresentedRoute& route) {
  ++(*nav_thread_state().covers_on_route.borrow_mut())[route.key.bits()];
}

void release_route(const PresentedRoute& route) {
  {
    auto covers = nav_thread_state().covers_on_route.borrow_mut();
    auto found = covers->find(route.key.bits());
    if (found != covers->end() && --found->second == 0) covers->erase(found);
  }
  qor_core::push_nav_listener(qor::share_fn<void()>([route] {
    if (nav_thread_state().covers_on_route.borrow()->contains(route.key.bits())) return;
    const std::optional<bool> asks = qor_reactive::untracked([&] {
      return route.try_with([](const std::optional<std::string>& shown) { return bool(shown); });
    });
    if (asks.value_or(false)) route.set(std::nullopt);
  }));
}

class CoverRoute final : public qor_core::Route {
 public:
  CoverRoute(SharedCoverState cover, std::vector<PagePredicate> visibility, std::uint64_t order)
      : cover_(std::move(cover)), visibility_(std::move(visibility)), order_(order) {}

  bool open(std::string_view text) override {
    cover_->route.set(std::string(text));
    return true;
  }
  bool back() override {
    if (!cover_->route.get_untracked()) return false;
    cover_->route.set(std::nullopt);
    return true;
  }
  std::string current() override { return cover_->route.get_untracked().value_or(std::string()); }
  bool push(std::string_view text) override { return open(text); }
  std::vector<std::string> path() override {
    std::optional<std::string> shown = cover_->route.get_untracked();
    if (!shown) return {};
    return {std::move(*shown)};
  }
  std::uint64_t depth() override { return *cover_->generation->borrow(); }
  bool active() override { return all_conditions(visibility_); }
  std::uint64_t level() const override { return order_; }

 private:
  SharedCoverState cover_;
  std::vector<PagePredicate> visibility_;
  std::uint64_t order_;
};

}  // namespace

NodeId Cover::build(NodeId parent) && {
  auto cover = std::make_shared<CoverState>();
  cover->emulation_wanted = sheet == 1 && no_emulation == 0 &&
                            qor_core::with_tree([](qor_core::Tree& tree) {
                              return tree.backend().capability_support(qor_core::Cap::CoverSheet);
                            }) == qor_core::SupportLevel::Unsupported;
  cover->window = qor_core::main_window_id();
  cover->large = large != 0;
  cover->route = presented_route;
  cover->content = std::move(content);
  cover->background = std::move(background);
  cover->building_owner = qor_reactive::current_owner();
  const qor_core::CoverProps props{sheet != 0, no_emulation != 0, large != 0};
  cover->node = qor_core::add_container_node(parent, "qor.cover", props,
                                             qor_core::cover_layout(cover->size), {}, 0);
  const std::optional<CoverContext> outer = qor_reactive::use_context<CoverContext>();
  cover->depth = outer ? outer->depth : 0;

  const SharedCoverState shared = cover;
  create_main_effect(shared);
  create_shield_effect(shared);
  qor_core::add_node_handler(
      cover->node, [shared](const qor_core::TreeEvent& event) { on_cover_event(*shared, event); });
  if (routed != 0) {
    const qor_core::RouteId id = qor_core::register_route(std::make_shared<CoverRoute>(
        shared, visibility_predicates(), nav_scope_depth() + cover->depth));
    qor_reactive::on_cleanup([id] { qor_core::unregister_route(id); });
  }
  hold_route(cover->route);
  qor_reactive::on_cleanup([route = cover->route] { release_route(route); });
  return cover->node;
}

}  // namespace qor_pieces
