// Navigation built inside a cover's content: its routes share the presentation's generation, so
// they are asked first while the cover shows, and sit one order further in than the hosts
// outside, so their segments follow those of the hosts around the cover.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "activation_test_support.hpp"
#include "nav/nav_routes.hpp"
#include "qor_core/routes.hpp"
#include "qor_pieces/nav/cover.hpp"
#include "qor_pieces/nav/nav.hpp"
#include "qor_pieces/nav/nav_stack.hpp"
#include "qor_reactive/context.hpp"

namespace qor_pieces_test::nav_inside_cover_test {
namespace {

using qor_pieces::Cover;
using qor_pieces::CoverContext;
using qor_pieces::NavStack;
using qor_pieces::SectionValue;
using qor_pieces::StackPath;

StackPath path_of(std::initializer_list<const char*> keys) {
  StackPath path;
  for (const char* key : keys) path.emplace_back(key);
  return path;
}

class InsideCover : public StoryTest {
 protected:
  void SetUp() override {
    StoryTest::SetUp();
    use_gtk_nav_answers();
    script().capabilities[qor_core::Cap::CoverSheet] = qor_core::SupportLevel::Supported;
    qor_reactive::with_owner(owner, [this] {
      shown = qor_reactive::Signal<std::optional<std::string>>::create(std::string("sheet"));
      inner = qor_reactive::Signal<StackPath>::create(path_of({"x"}));
      outer = qor_reactive::Signal<StackPath>::create(path_of({"y"}));
      selection = qor_reactive::Signal<SectionValue>::create(SectionValue("welcome"));
    });
  }
  // A cover presenting "sheet" from the start, so what it holds registers before what is built
  // after it.
  void build_cover(qor::SharedFn<qor_core::AnyPiece()> content) {
    Cover c;
    c.presented_route = shown;
    c.content = qor::share_fn<qor_core::AnyPiece(const std::string&)>(
        [content](const std::string&) { return (*content)(); });
    build(std::move(c));
    settle();
  }
  static qor_core::AnyPiece stack_over(qor_reactive::Signal<StackPath> path) {
    return qor_core::box_piece(NavStack(path, TestLabel("root").into_any()));
  }
  void build_outer_stack() {
    build(NavStack(outer, TestLabel("outer root").into_any()));
    settle();
  }

  qor_reactive::Signal<std::optional<std::string>> shown;
  qor_reactive::Signal<StackPath> inner;
  qor_reactive::Signal<StackPath> outer;
  qor_reactive::Signal<SectionValue> selection;
};

TEST_F(InsideCover, AStackTakesThePresentationsGenerationAndFollowsTheHostsOutside) {
  build_cover(qor::share_fn<qor_core::AnyPiece()>([this] { return stack_over(inner); }));
  build_outer_stack();
  EXPECT_EQ(qor_core::nav_state_key(), std::optional<std::string>("y/x"));

  // Back goes to the presented cover's stack first, though the outer one registered later.
  EXPECT_TRUE(qor_core::navigate_back());
  settle();
  EXPECT_TRUE(inner.get_untracked().empty());
  EXPECT_EQ(outer.get_untracked(), path_of({"y"}));
}

// Two covers, each with a stack: while the newer presentation is dismissed (its content stays
// until the backend reports the end) its generation is 0, so the older one's stack goes first.
TEST_F(InsideCover, ADismissedPresentationsStackGivesWayToAnOlderPresentations) {
  build_cover(qor::share_fn<qor_core::AnyPiece()>([this] { return stack_over(inner); }));
  const auto later = qor_reactive::with_owner(owner, [] {
    return qor_reactive::Signal<std::optional<std::string>>::create(std::string("later"));
  });
  Cover second;
  second.presented_route = later;
  second.content = qor::share_fn<qor_core::AnyPiece(const std::string&)>(
      [this](const std::string&) { return stack_over(outer); });
  build(std::move(second));
  settle();

  later.set(std::nullopt);
  settle();
  EXPECT_TRUE(qor_core::navigate_back());
  settle();
  EXPECT_TRUE(inner.get_untracked().empty());
  EXPECT_EQ(outer.get_untracked(), path_of({"y"}));
}

TEST_F(InsideCover, ASplitViewTakesThePresentationsGenerationAndFollowsTheHostsOutside) {
  build_cover(qor::share_fn<qor_core::AnyPiece()>([this] {
    qor_pieces::Nav n(selection);
    return std::move(n)
        .with_sections({qor_pieces::NavSection(SectionValue("welcome"), "Welcome"),
                        qor_pieces::NavSection(SectionValue("items"), "Items")})
        .into_any();
  }));
  build_outer_stack();
  EXPECT_EQ(qor_core::nav_state_key(), std::optional<std::string>("y/welcome"));

  EXPECT_TRUE(qor_core::navigate_back());
  settle();
  EXPECT_EQ(selection.get_untracked().key(), "");
  EXPECT_EQ(outer.get_untracked(), path_of({"y"}));
}

// A section page's route, registered inside a presentation: asked before a newer route outside.
// The context's depth 0 keeps the route's order that of the routes around it, so only the
// generation decides.
TEST_F(InsideCover, ASectionPagesRouteTakesThePresentationsGeneration) {
  const auto generation = std::make_shared<qor::BorrowCell<std::uint64_t>>(4);
  const qor_reactive::OwnerKey content = child_owner();
  qor_reactive::provide_context(content, CoverContext{generation, 0});
  const auto gate_open =
      qor_reactive::with_owner(owner, [] { return qor_reactive::Signal<bool>::create(true); });
  const qor_pieces::NavScope scope = qor_pieces::new_nav_scope(kind_node("qor.nav"));
  in_owner(content, [&] {
    return qor_pieces::register_section_route(
        {.key = "items", .gate = qor_reactive::Binding<bool>::from_signal(gate_open)}, scope);
  });
  auto newer_opens = std::make_shared<std::vector<std::string>>();
  const qor_core::RouteId newer =
      qor_core::register_route(std::make_shared<NotingRoute>(newer_opens));
  settle();

  EXPECT_TRUE(qor_core::open_route(""));
  EXPECT_FALSE(gate_open.get_untracked()) << "the presentation's route went to its root";
  EXPECT_TRUE(newer_opens->empty());

  // At generation 0 the newer route comes first.
  *generation->borrow_mut() = 0;
  gate_open.set(true);
  EXPECT_TRUE(qor_core::open_route(""));
  EXPECT_TRUE(gate_open.get_untracked());
  EXPECT_EQ(*newer_opens, std::vector<std::string>{""});
  qor_core::unregister_route(newer);
}

}  // namespace
}  // namespace qor_pieces_test::nav_inside_cover_test
