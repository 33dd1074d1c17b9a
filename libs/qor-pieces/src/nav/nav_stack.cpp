/*
 * Builds a navigation stack around one path signal: pops, route requests and back gestures change
 * that signal, and a sync effect turns the new path into pages. The stack either joins the
 * container of the enclosing navigation scope or makes its own, with the root at depth 0. The
 * order of the build matters: the stored path is restored first, then the scope and the shared
 * cells are filled, and the effects come after them because their first run already uses all of
 * it.
 */
#include "qor_pieces/nav/nav_stack.hpp"

#include <memory>
#include <utility>

#include "nav/build_in_scopes.hpp"
#include "nav/nav_routes.hpp"
#include "nav/nav_stack_state.hpp"
#include "nav/nav_thread_state.hpp"
#include "qor/source_location.hpp"
#include "qor_core/deep_links.hpp"
#include "qor_core/nav_container_layout.hpp"
#include "qor_core/nav_records.hpp"
#include "qor_core/nav_state_store.hpp"
#include "qor_core/node_creation.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_pieces/nav/nav_page.hpp"
#include "qor_pieces/nav/page_conditions.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"

namespace qor_pieces {
namespace {

constexpr qor::SourceLocation kStackAt = qor::SourceLocation::current();

using qor_core::NavPatch;
using Action = qor::SharedFn<void()>;

void send(qor_core::NodeId host, NavPatch::Change change) {
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeNodeProps(tree).update_props(host, NavPatch{std::move(change)}, false);
  });
}

// Fills in the key forms the caller left out, so the code after it can call all three without a
// test. The defaults treat a key as optional text: the segment "a" parses to the key "a", whose
// segment and title are "a" again, while a key without a value has no segment and an empty title.
StackKeys with_default_forms(StackKeys keys) {
  if (!keys.parse) {
    keys.parse = qor::share_fn<StackKey(std::string_view)>(
        [](std::string_view segment) -> StackKey { return std::string(segment); });
  }
  if (!keys.segment) {
    keys.segment = qor::share_fn<std::optional<std::string>(const StackKey&)>(
        [](const StackKey& key) { return key; });
  }
  if (!keys.title) {
    keys.title = qor::share_fn<std::string(const StackKey&)>(
        [](const StackKey& key) { return key.value_or(std::string()); });
  }
  return keys;
}

// Removes the last key; an empty path stays as it is.
Action pop_action(qor_reactive::Signal<StackPath> path) {
  return qor::share_fn<void()>([path] {
    // Read untracked, so running the action inside an effect or a build adds no dependency on the
    // path. The key is taken off a copy, and setting the whole path is what wakes the sync effect.
    StackPath now = path.get_untracked();
    if (now.empty()) return;
    now.pop_back();
    path.set(std::move(now));
  });
}

// A back request: nothing on an empty path, else the interceptor's, else a pop.
Action back_action(qor_reactive::Signal<StackPath> path, BackInterceptor interceptor, Action pop) {
  return qor::share_fn<void()>([path, interceptor, pop] {
    if (path.get_untracked().empty()) return;
    // The interceptor is handed the pop itself. By returning true it takes over the request and
    // may run the pop later or not at all; by returning false it leaves the pop to the next line,
    // so one that both runs it and returns false removes two keys.
    if (interceptor && (*interceptor)(pop)) return;
    (*pop)();
  });
}

// The stack as the route registry sees it. The methods that need the path read it untracked at the
// time of the call, and their changes go through the signal, so a route request reaches the pages
// through the same sync effect as a back gesture.
class NavStackRoute final : public qor_core::Route {
 public:
  NavStackRoute(qor_reactive::Signal<StackPath> path, StackKeys keys, Action back,
                std::vector<VisibilityPredicate> visibility, RoutePlace place)
      : path_(path),
        keys_(std::move(keys)),
        back_(std::move(back)),
        visibility_(std::move(visibility)),
        place_(std::move(place)) {}

  // Only the root, "", resets, and only a stack that holds pages.
  bool open(std::string_view name) override {
    if (!name.empty() || path_.get_untracked().empty()) return false;
    path_.set(StackPath{});
    return true;
  }
  // True means that there was a page and the request was passed on, not that the page went: the
  // interceptor may have kept it.
  bool back() override {
    if (path_.get_untracked().empty()) return false;
    (*back_)();
    return true;
  }
  // Empty at the root and also when the top key has no segment, so an empty result does not prove
  // that the path is empty.
  std::string current() override {
    const StackPath now = path_.get_untracked();
    if (now.empty()) return {};
    return (*keys_.segment)(now.back()).value_or(std::string());
  }
  bool push(std::string_view segment) override {
    StackPath now = path_.get_untracked();
    // No segment is refused here: whatever `parse` makes of it becomes the new top key.
    now.push_back((*keys_.parse)(segment));
    path_.set(std::move(now));
    return true;
  }
  std::vector<std::string> path() override { return stack_segments(keys_, path_.get_untracked()); }
  // The value in the place's generation cell at the time of the call, not the length of the path.
  std::uint64_t depth() override { return *place_.generation->borrow(); }
  bool active() override { return all_conditions(visibility_); }
  std::uint64_t level() const override { return place_.order; }

 private:
  qor_reactive::Signal<StackPath> path_;
  StackKeys keys_;
  Action back_;
  std::vector<VisibilityPredicate> visibility_;
  RoutePlace place_;
};

// The stack's root piece followed by the root page's toolbars.
class RootPage {
 public:
  RootPage(qor_core::AnyPiece root, std::vector<ToolbarItems> toolbars, qor_core::NodeId page)
      : root_(std::move(root)), toolbars_(std::move(toolbars)), page_(page) {}
  qor_core::NodeId build(qor_core::NodeId parent) && {
    const qor_core::NodeId node = qor_core::build_any(std::move(root_), parent);
    // The bars are keyed by the root page's node. A joined stack has no root page of its own, so
    // `build_joined` uses the current window's id instead.
    for (ToolbarItems& items : toolbars_) {
      Toolbar::build(qor_core::BarKey{1, page_}, std::move(items));
    }
    return node;
  }

 private:
  qor_core::AnyPiece root_;
  std::vector<ToolbarItems> toolbars_;
  qor_core::NodeId page_;
};

// Runs before the effects exist, so their first run finds the restored path and builds its pages
// in one go. A pending deep link takes precedence over the stored text. Segments are parsed in
// order, bottom first: text that splits into "a" and "b" gives the path {a, b}. Keys that had no
// segment when the path was saved are not in the text and do not come back.
void restore_path(const NavStack& stack, const StackKeys& keys) {
  if (!stack.persist_key || qor_core::has_deep_link()) return;
  const std::optional<std::string> stored = qor_core::nav_state_load(*stack.persist_key);
  if (!stored) return;
  StackPath restored;
  for (const std::string& segment : qor_core::parse_route(*stored).segments) {
    restored.push_back((*keys.parse)(segment));
  }
  // Stored text without any segments still sets the path, to an empty one, and so replaces what
  // the signal held before.
  stack.path.set(std::move(restored));
}

qor_core::NodeId build_own_container(NavStack& stack, NavStackState& state,
                                     const std::string& title, qor_core::NodeId parent) {
  // The container's layout needs the scope's page-size cell, so the scope is made first with an
  // empty host id, which is filled in once the container exists. `state.scope` is copied only
  // after that; an earlier copy would keep the empty id, and later patches would go to no
  // container.
  NavScope scope = new_nav_scope(qor_core::NodeId{});
  const qor_core::NodeId container = qor_core::add_container_node(
      parent, "qor.nav",
      qor_core::NavProps{
          .title = title, .content_list_visible = true, .presentation = qor_core::NavPresentation::Stacked},
      qor_core::stacked_nav_layout(scope.page_sizes),
      qor_core::LayoutHints{.fill_width = true, .fill_height = true}, 0);
  scope.host = container;
  state.scope = scope;
  const qor_core::NodeId root_page = NavPage::build(
      container, {.title = title, .role = qor_core::NavPageRole::SectionPage}, scope.page_sizes);
  // The root page shows at depth 0 only, and only while the window scope around the stack holds. A
  // depth signal that can no longer be read counts as hidden.
  const qor_core::ScopeHandle root_visible =
      qor::share_fn<bool()>([outer = state.outer, depth = state.depth] {
        if (outer && !(*outer)()) return false;
        return depth.try_with([](std::uint64_t now) { return now == 0; }).value_or(false);
      });
  // The root's toolbars are declared inside the root page's scope, so they show only while the
  // root page is on top.
  build_in_scopes(
      scope,
      RegionScope{.region = root_page,
                  .window = qor_core::main_window_id(),
                  .handle = root_visible,
                  .pane = qor_core::ToolbarPane::Content},
      root_page,
      [&] {
        return qor_core::box_piece(
            RootPage(std::move(stack.root), std::move(stack.toolbars), root_page));
      },
      Fill::AsBuilt);
  return container;
}

// Builds the root straight into `parent`, without a container or a page of its own. The scope is
// the host's, so its page sizes and back handlers are shared with whatever else uses that scope,
// and the stack's pages are later added to the host's container.
qor_core::NodeId build_joined(NavStack& stack, NavStackState& state, NavScope scope,
                              qor_core::NodeId parent) {
  state.scope = scope;
  state.joined = true;
  qor_core::AnyPiece root = std::move(stack.root);
  qor_core::NodeId node;
  {
    // Pushed again for the time of the root's build, so that pieces inside it which ask for the
    // top scope find this one. The guard takes it off even if the build throws; without it the
    // thread's scope list would stay one entry too long.
    push_nav_scope(scope);
    struct Pop {
      ~Pop() { pop_nav_scope(); }
    } pop;
    node = qor_core::build_any(std::move(root), parent);
  }
  for (ToolbarItems& items : stack.toolbars) {
    Toolbar::build(qor_core::current_window_id(), std::move(items));
  }
  return node;
}

// Back gestures and route links on the stack's own container.
void handle_container_events(const NavScope& scope) {
  qor_core::add_node_handler(scope.host, [scope](const qor_core::TreeEvent& event) {
    if (const auto* link = event.get_if<qor_core::TreeEvent::RouteRequested>()) {
      qor_core::open_route(link->route);
    } else if (const auto* back = event.get_if<qor_core::TreeEvent::NavigationBack>()) {
      BackHandler newest;
      {
        // The newest handler is copied out and the borrow ended before the call, because the
        // handler can change the path, and the sync that follows takes handlers off this same
        // list. Since the scope's cells are shared, the captured copy also sees handlers pushed
        // after this handler was added.
        const auto handlers = scope.back_handlers->borrow();
        if (!handlers->empty()) newest = handlers->back();
      }
      if (newest) (*newest)(back->popped);
    }
  });
}

void create_effects(const std::shared_ptr<const NavStackState>& state, const NavStack& stack,
                    const std::string& build_title) {
  // Created first, so that on the first run the pages of a restored path and their back handlers
  // are in place when the title effect below asks whose page is newest.
  qor_reactive::Effect::sync([path = state->path] { return path.get(); },
                             [state](const StackPath& path) { sync_stack_pages(*state, path); },
                             kStackAt);
  // The top page's title, sent only while one of this stack's pages is the newest.
  qor_reactive::Effect::sync(
      [path = state->path, title = state->keys.title]() -> std::optional<std::string> {
        const StackPath now = path.get();
        if (now.empty()) return std::nullopt;
        // Called in the tracked part, so a title form that reads signals sends its title again
        // when they change.
        return (*title)(now.back());
      },
      [state](const std::optional<std::string>& title) {
        if (!title) return;
        bool ours = false;
        {
          const auto handlers = state->scope.back_handlers->borrow();
          // In a shared scope another stack may have put its page on top of this one's. The newest
          // handler then is not this stack's `native_back`, and the container's title is left
          // alone.
          ours = !handlers->empty() && handlers->back() == state->native_back;
        }
        if (ours) send(state->scope.host, NavPatch::SetTitle{*title});
      },
      kStackAt);
  // A joined stack does not own the container's title. The pair handed over as the start describes
  // the container as built: the build title, with the root on top. A title that changes while
  // pages are up is not sent at once; the pair changes again when the path empties, and the title
  // current at that moment goes out.
  if (!state->joined) {
    // The stack's own title, sent when the root page comes back on top.
    qor_reactive::Effect::sync_from(
        std::pair(build_title, true),
        [title = stack.title, path = state->path] {
          return std::pair(title.read(), path.get().empty());
        },
        [host = state->scope.host](const std::pair<std::string, bool>& now) {
          if (now.second) send(host, NavPatch::SetTitle{now.first});
        },
        kStackAt);
  }
  if (stack.persist_key) {
    qor_reactive::Effect::sync(
        [path = state->path, keys = state->keys] {
          // Keys without a segment are left out: with the default forms, a path of "a", a key
          // without a value and "b" is saved as the two segments "a" and "b".
          const std::vector<std::string> segments = stack_segments(keys, path.get());
          return qor_core::route_text(segments, {});
        },
        [name = *stack.persist_key](const std::string& text) {
          qor_core::nav_state_save(name, text);
        },
        kStackAt);
  }
}

}  // namespace

qor_core::NodeId NavStack::build(qor_core::NodeId parent) && {
  const std::string build_title = title.read_untracked();
  auto state = std::make_shared<NavStackState>();
  state->path = path;
  state->keys = with_default_forms(std::move(keys));
  state->page_builder = std::move(page_builder);
  state->intercepts = static_cast<bool>(back_interceptor);
  // The window predicate and the owner are taken now because pages are also built later, from the
  // sync effect, when others may be current.
  state->outer = qor_core::current_window_handle();
  state->build_owner = qor_reactive::current_owner();
  state->depth = qor_reactive::Signal<std::uint64_t>::create(0, kStackAt);
  restore_path(*this, state->keys);

  const std::optional<NavScope> enclosing = top_nav_scope();
  // The isolation flag is read once, here; a later change of it does not move a stack that has
  // already joined or made its own container.
  const bool joins = enclosing && !*enclosing->isolated->borrow();
  state->pages = std::make_shared<qor::BorrowCell<std::vector<PageRecord>>>();
  state->native_pops = std::make_shared<qor::BorrowCell<std::uint64_t>>(0);
  state->has_pages = std::make_shared<qor::BorrowCell<bool>>(false);
  const qor_core::NodeId node = joins ? build_joined(*this, *state, *enclosing, parent)
                                      : build_own_container(*this, *state, build_title, parent);

  const Action pop = pop_action(path);
  const Action back = back_action(path, back_interceptor, pop);
  // Counts a native pop only for a page there is to remove, so no later `Pop` is swallowed.
  state->native_back = qor::share_fn<void(bool)>(
      [path = path, native_pops = state->native_pops, pop, back](bool popped) {
        // Without a native pop this is only a request, which the interceptor may hold back. A page
        // the native view has already removed skips the interceptor, since the path has to follow.
        if (!popped) {
          (*back)();
          return;
        }
        if (path.get_untracked().empty()) return;
        // The count goes up before the path changes, because the sync may run inside the pop. With
        // the path {a, b} and b popped natively, the count becomes 1 and the path {a}; the sync
        // then removes b's page, and `pop_unless_popped` brings the count back to 0 instead of
        // sending a second pop that would take a away too.
        ++*native_pops->borrow_mut();
        (*pop)();
      });

  std::shared_ptr<const NavStackState> shared = state;
  create_effects(shared, *this, build_title);
  if (shared->joined) {
    // The container belongs to the host and can outlive this stack, so the stack's pages have to
    // be taken out of it when the owner is cleaned up.
    qor_reactive::on_cleanup([shared] { remove_joined_pages(*shared); });
  } else {
    handle_container_events(shared->scope);
  }

  // The visibility predicates are copied as they stand at this point of the build; `active()`
  // later asks that copy and not the thread's list, which will have changed by then.
  const qor_core::RouteId route = qor_core::register_route(std::make_shared<NavStackRoute>(
      path, shared->keys, back, visibility_predicates(), route_place_here()));
  qor_reactive::on_cleanup([route] { qor_core::unregister_route(route); });
  return node;
}

}  // namespace qor_pieces
