// The cover on the recording backend: content built once per presented text and torn down only
// when the backend reports the dismissal finished, the generation of each presentation, the
// shield that keeps a cover up, the emulated sheet of a backend without sheets, and its route.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "nav/nav_thread_state.hpp"
#include "nav_pieces_test_support.hpp"
#include "qor_core/ambient.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/presentation.hpp"
#include "qor_core/routes.hpp"
#include "qor_core/size_class.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/nav/cover.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/diagnostics.hpp"

namespace qor_pieces_test::nav_cover_test {
namespace {

using qor_core::Cap;
using qor_core::SupportLevel;
using qor_core::TreeEvent;
using qor_pieces::Cover;
using qor_pieces::CoverContext;

// What the cover's content and the backend saw, in order.
struct Journal {
  std::vector<std::string> events;  // "build a", "dispose a"
  std::vector<std::uint64_t> generations;
  std::vector<std::size_t> depths;
  std::vector<std::size_t> updates;  // the cover update's alternative: 0/1 show, 2 shield, 3 hide
  std::vector<bool> shielded;        // per update; a hide says false
  std::vector<qor_core::Color> colors;
};

bool shielded_in(const qor_core::CoverUpdate& update) {
  return std::visit(
      [](const auto& u) {
        if constexpr (requires { u.shielded; }) {
          return u.shielded;
        } else {
          return false;
        }
      },
      update);
}

// Counts that a leak would move.
struct Counts {
  std::size_t nodes;
  std::size_t owners;
  std::size_t handlers;
  std::size_t widgets;
  friend bool operator==(const Counts&, const Counts&) = default;
};

class Covers : public NavPiecesTest {
 protected:
  void SetUp() override {
    NavPiecesTest::SetUp();
    script().capabilities[Cap::CoverSheet] = SupportLevel::Supported;
    auto previous = script().on_update;
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [journal = journal_, previous](std::string_view kind, qor::AnyRef update) {
          if (previous) (*previous)(kind, update);
          if (const auto* u = update.get_if<qor_core::CoverUpdate>()) {
            journal->updates.push_back(u->index());
            journal->shielded.push_back(shielded_in(*u));
            if (const auto* c = std::get_if<qor_core::CoverShowColor>(u)) {
              journal->colors.push_back(c->background);
            }
          }
        });
    route = qor_reactive::with_owner(owner, [] {
      return qor_reactive::Signal<std::optional<std::string>>::create(std::nullopt);
    });
  }
  void TearDown() override {
    for (std::uint64_t shield : shields) qor_core::lower_shield(shield);
    NavPiecesTest::TearDown();
  }

  Cover cover() {
    Cover c;
    c.presented_route = route;
    c.content = qor::share_fn<qor_core::AnyPiece(const std::string&)>([journal = journal_](
                                                                          const std::string& text) {
      journal->events.push_back("build " + text);
      const std::optional<CoverContext> context = qor_reactive::use_context<CoverContext>();
      journal->generations.push_back(context ? *context->generation->borrow() : 0);
      journal->depths.push_back(context ? context->depth : 0);
      qor_reactive::on_cleanup([journal, text] { journal->events.push_back("dispose " + text); });
      return TestLabel(text).into_any();
    });
    return c;
  }
  void present(std::optional<std::string> text) {
    route.set(std::move(text));
    settle();
  }
  Journal& journal() { return *journal_; }
  // What follows a piece's teardown: its nodes leave the tree, whose flush syncs the navigation.
  void sync_after_tree_work() {
    qor_core::flush_tree_work();
    settle();
  }
  // Handlers are counted on the cover's own node, the one node that outlives presentations.
  Counts counts(NodeId cover) {
    return qor_core::with_tree([&](qor_core::Tree& tree) {
      return Counts{qor_core::TreeStructure(tree).all_nodes().size(),
                    qor_reactive::runtime_info().live_owners,
                    qor_core::TreeHandlers(tree).handlers(cover).size(),
                    qor_testing::RecordingBackend::live_widgets()};
    });
  }

  qor_reactive::Signal<std::optional<std::string>> route;
  std::vector<std::uint64_t> shields;

 private:
  std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
};

TEST_F(Covers, ATextIsBuiltOnceAndAnotherReplacesItUnderANewerGeneration) {
  const NodeId node = build(cover());
  settle();
  EXPECT_TRUE(journal().updates.empty()) << "nothing is shown before a text is presented";

  const std::uint64_t next = *qor_pieces::nav_thread_state().generation.borrow();
  present("a");
  present("a");
  EXPECT_EQ(journal().events, (std::vector<std::string>{"build a"}));
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{0}));
  EXPECT_EQ(child_count(node), 1u);

  present("b");
  EXPECT_EQ(journal().events, (std::vector<std::string>{"build a", "dispose a", "build b"}));
  ASSERT_EQ(journal().generations.size(), 2u);
  EXPECT_EQ(journal().generations[0], next) << "the thread's counter, taken then advanced";
  EXPECT_GT(journal().generations[1], journal().generations[0]);
  EXPECT_EQ(journal().depths, (std::vector<std::size_t>{1, 1}));
  EXPECT_EQ(child_count(node), 1u);
}

TEST_F(Covers, ADismissalKeepsTheContentUntilTheBackendReportsItsEnd) {
  const NodeId node = build(cover());
  present("a");
  journal().updates.clear();

  present(std::nullopt);
  present(std::nullopt);
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{3})) << "one Dismiss";
  EXPECT_EQ(journal().events, (std::vector<std::string>{"build a"}));
  EXPECT_EQ(child_count(node), 1u);

  dispatch(node, TreeEvent::CoverClosed{});
  settle();
  EXPECT_EQ(journal().events, (std::vector<std::string>{"build a", "dispose a"}));
  EXPECT_EQ(child_count(node), 0u);

  // A second report of the end finds nothing to tear down.
  dispatch(node, TreeEvent::CoverClosed{});
  settle();
  EXPECT_EQ(journal().events.size(), 2u);
}

TEST_F(Covers, PresentingWhileDismissingRebuildsAtOnce) {
  const NodeId node = build(cover());
  present("a");
  present(std::nullopt);
  present("a");
  EXPECT_EQ(journal().events, (std::vector<std::string>{"build a", "dispose a", "build a"}));
  EXPECT_EQ(child_count(node), 1u);

  // The late end of the old dismissal leaves the new content alone.
  dispatch(node, TreeEvent::CoverClosed{});
  settle();
  EXPECT_EQ(journal().events.size(), 3u);
  EXPECT_EQ(child_count(node), 1u);
}

TEST_F(Covers, ADismissRequestClosesTheCoverUnlessTheShieldIsUp) {
  const NodeId node = build(cover());
  present("a");

  shields.push_back(qor_core::raise_shield());
  settle();
  dispatch(node, TreeEvent::NavigationBack{false});
  settle();
  EXPECT_EQ(route.get_untracked(), std::optional<std::string>("a"));

  qor_core::lower_shield(shields.back());
  shields.clear();
  settle();
  journal().updates.clear();
  dispatch(node, TreeEvent::NavigationBack{false});
  settle();
  EXPECT_EQ(route.get_untracked(), std::nullopt);
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{3}));
}

TEST_F(Covers, TheShieldReachesTheBackendOnlyWhileSomethingIsPresented) {
  const NodeId node = build(cover());
  settle();
  shields.push_back(qor_core::raise_shield());
  settle();
  EXPECT_TRUE(journal().updates.empty());

  // A presentation says the shield is up: the backend heard nothing of it before.
  present("a");
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{0}));
  EXPECT_EQ(journal().shielded, (std::vector<bool>{true}));

  journal() = {};
  qor_core::lower_shield(shields.back());
  shields.clear();
  settle();
  shields.push_back(qor_core::raise_shield());
  settle();
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{2, 2}));
  EXPECT_EQ(journal().shielded, (std::vector<bool>{false, true}));

  // Dismissed and torn down: shield changes are no longer sent, the next presentation says it.
  journal() = {};
  present(std::nullopt);
  dispatch(node, TreeEvent::CoverClosed{});
  settle();
  qor_core::lower_shield(shields.back());
  shields.clear();
  settle();
  present("b");
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{3, 0}));
  EXPECT_EQ(journal().shielded, (std::vector<bool>{false, false}));
}

TEST_F(Covers, TheReportedSizePlacesTheContent) {
  const NodeId node = build(cover());
  present("a");
  const NodeId content = *qor_core::with_tree(
      [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).first_child(node); });
  EXPECT_LE(frame(content).width, 0.0) << "nothing is placed before a size is reported";
  dispatch(node, TreeEvent::Resized{300, 200});
  settle();
  const qor_core::Rect placed = frame(content);
  EXPECT_EQ(placed.width, 300.0);
  EXPECT_EQ(placed.height, 200.0);
}

// A sheet on a backend without sheets is emulated except in a compact window.
TEST_F(Covers, ASheetWithoutNativeSheetsIsEmulatedInWideWindowsOnly) {
  struct Case {
    const char* name;
    std::optional<std::uint8_t> width_class;  // none: no size class yet
    std::uint8_t no_emulation;
    bool emulated;
  } const cases[] = {
      {"no size class", std::nullopt, 0, true},
      {"compact", 0, 0, false},
      {"regular", 2, 0, true},
      {"emulation refused", 2, 1, false},
  };
  script().capabilities[Cap::CoverSheet] = SupportLevel::Unsupported;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.width_class) qor_core::set_size_class(qor_core::main_window_id(), 1, *c.width_class);
    journal() = {};
    const qor_reactive::OwnerKey scope = child_owner();
    Cover sheet = cover();
    sheet.sheet = 1;
    sheet.no_emulation = c.no_emulation;
    const NodeId node = in_owner(scope, [&] { return std::move(sheet).build(root()); });
    present("a");
    const NodeId first = *qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).first_child(node); });
    const bool is_label = last_created("qor.label") && first == *last_created("qor.label");
    EXPECT_EQ(!is_label, c.emulated);
    if (c.emulated) {
      ASSERT_EQ(journal().colors.size(), 1u);
      EXPECT_EQ(journal().colors[0], (qor_core::Color{0, 0, 0, 0}));
    } else {
      EXPECT_TRUE(journal().colors.empty());
    }
    present(std::nullopt);
    qor_reactive::dispose_owner(scope);
    settle();
  }
}

TEST_F(Covers, TheBackgroundFunctionColoursAPresentation) {
  Cover c = cover();
  c.background = qor::share_fn<qor_core::Color(const std::string&)>([](const std::string& text) {
    return qor_core::Color{text == "a" ? 1.0 : 0.0, 0, 0, 1};
  });
  build(std::move(c));
  present("a");
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{1}));
  ASSERT_EQ(journal().colors.size(), 1u);
  EXPECT_EQ(journal().colors[0], (qor_core::Color{1, 0, 0, 1}));
}

TEST_F(Covers, ARoutedCoverAnswersAsARoute) {
  Cover c = cover();
  c.routed = 1;
  const qor_reactive::OwnerKey scope = child_owner();
  in_owner(scope, [&] { return std::move(c).build(root()); });
  settle();
  EXPECT_FALSE(qor_core::navigate_back()) << "nothing presented";
  EXPECT_EQ(qor_core::nav_state_key(), std::optional<std::string>("")) << "no segment";

  EXPECT_TRUE(qor_core::open_route("sheet"));
  settle();
  EXPECT_EQ(route.get_untracked(), std::optional<std::string>("sheet"));
  EXPECT_EQ(qor_core::nav_state_key(), std::optional<std::string>("sheet"));
  EXPECT_TRUE(qor_core::navigate_back());
  EXPECT_EQ(route.get_untracked(), std::nullopt);

  // The route leaves with its owner.
  qor_reactive::dispose_owner(scope);
  qor_core::open_route("again");
  settle();
  EXPECT_EQ(route.get_untracked(), std::nullopt);
}

// A cover that goes leaves the navigation a note: a signal that outlives it and still asks for a
// presentation no cover shows is cleared at the next navigation sync.
TEST_F(Covers, ACoverThatGoesEndsThePresentationNoOtherCoverTookUp) {
  const qor_reactive::OwnerKey first = child_owner();
  in_owner(first, [&] { return cover().build(root()); });
  present("a");
  qor_reactive::dispose_owner(first);
  settle();
  EXPECT_EQ(route.get_untracked(), std::optional<std::string>("a")) << "left for the next sync";
  sync_after_tree_work();
  EXPECT_EQ(route.get_untracked(), std::nullopt);

  // A page rebuilt in the same turn builds a cover on the same signal: it keeps the sheet up.
  const qor_reactive::OwnerKey old_page = child_owner();
  in_owner(old_page, [&] { return cover().build(root()); });
  present("b");
  journal() = {};
  qor_reactive::dispose_owner(old_page);
  const qor_reactive::OwnerKey new_page = child_owner();
  in_owner(new_page, [&] { return cover().build(root()); });
  sync_after_tree_work();
  EXPECT_EQ(route.get_untracked(), std::optional<std::string>("b"));
  EXPECT_EQ(journal().events, (std::vector<std::string>{"dispose b", "build b"}));
  EXPECT_EQ(journal().updates, (std::vector<std::size_t>{0, 2})) << "shown, never dismissed";
  qor_reactive::dispose_owner(new_page);
  sync_after_tree_work();
  EXPECT_EQ(route.get_untracked(), std::nullopt);

  // A signal that goes with its cover is not written.
  const std::size_t disposed_writes = qor_reactive::runtime_info().disposed_writes;
  const qor_reactive::OwnerKey menu = child_owner();
  in_owner(menu, [&] {
    Cover own = cover();
    own.presented_route = qor_reactive::Signal<std::optional<std::string>>::create("c");
    return std::move(own).build(root());
  });
  settle();
  qor_reactive::dispose_owner(menu);
  sync_after_tree_work();
  EXPECT_EQ(qor_reactive::runtime_info().disposed_writes, disposed_writes);
}

TEST_F(Covers, ACoverInsideACoverIsOneDeeper) {
  Cover outer = cover();
  outer.presented_route = qor_reactive::with_owner(owner, [] {
    return qor_reactive::Signal<std::optional<std::string>>::create(std::string("outer"));
  });
  outer.content = qor::share_fn<qor_core::AnyPiece(const std::string&)>(
      [this](const std::string&) { return cover().into_any(); });
  build(std::move(outer));
  present("inner");
  EXPECT_EQ(journal().depths, (std::vector<std::size_t>{2}));
}

// The tree unmounts a detached node's widget at a later flush, so the counts are taken after a
// first presentation.
TEST_F(Covers, ManyPresentationsLeaveNothingBehind) {
  const NodeId node = build(cover());
  auto cycle = [&](int i) {
    present(i % 2 == 0 ? "a" : "b");
    present(std::nullopt);
    dispatch(node, TreeEvent::CoverClosed{});
    settle();
  };
  cycle(1);
  const Counts before = counts(node);
  for (int i = 0; i < 200; ++i) cycle(i);
  EXPECT_EQ(counts(node), before);
}

}  // namespace
}  // namespace qor_pieces_test::nav_cover_test
