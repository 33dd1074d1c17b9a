// The natively built tree on the recording backend: the node and its description, the state
// pushed at build and after every change, the node handler, the row cells, accessories and moves.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/node_handlers.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/context.hpp"
#include "qor_reactive/effect.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/recording_backend.hpp"
#include "tree_queries.hpp"
#include "tree_test_support.hpp"

namespace qor_pieces_test::tree_piece_test {
namespace {

using qor_core::TreeEvent;
using qor_pieces::KeyTextSet;
using Texts = std::vector<std::string>;

// Builds trees on a recording backend with full tree support, which gives qor.tree nodes. A test
// changes a signal or sends an event, then compares the exact updates sent to the backend with the
// notes that callbacks leave in `told`. Both logs grow until they are cleared, so clear_calls()
// and told->clear() mark the start of the step being checked. The native view's side is played by
// calling the callbacks stored in views().trees.
class NativeTree : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    support_trees(qor_core::SupportLevel::Supported);
    // The hook captures `this`, so it must not be called once the fixture is gone.
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view, qor::AnyRef props) {
          // The props arrive as a type-erased reference, so a copy is kept for later checks. Props
          // of another type give null here and are skipped.
          if (const auto* tree = props.get_if<qor_core::TreeProps>()) props_seen.push_back(*tree);
        });
  }
  // Takes the piece by value and hands it back, so that callers can chain further options before
  // build().
  NodeTree noting_expansion(NodeTree piece) {
    return std::move(piece).on_expand([told = told](const std::string& key, bool on) {
      told->push_back(fmt::format("expand {} {}", key, on));
    });
  }
  // The keys are joined in the order they are told, so the note checks that order too; an empty
  // selection reads "select []".
  NodeTree noting_selection(NodeTree piece) {
    return std::move(piece).on_select([told = told](const Texts& keys) {
      told->push_back(fmt::format("select [{}]", fmt::join(keys, ", ")));
    });
  }
  // Holds the props in build order, so back() belongs to the tree built last.
  std::vector<qor_core::TreeProps> props_seen;
};

TEST_F(NativeTree, BuildsOneTreeNodeWhoseDescriptionAnswersFromTheRows) {
  // h > a > b is a branch of three levels, while leaf is a root without children.
  rows.set({{"h", std::nullopt}, {"a", "h"}, {"b", "a"}, {"leaf", std::nullopt}});
  const NodeId node = tree()
                          .sections(true)
                          .row_height(qor_pieces::RowHeight::fixed_at(30))
                          .label([](const std::string& key) { return "Label " + key; })
                          .build(root());
  EXPECT_EQ(kind_of(node), "qor.tree");
  ASSERT_EQ(props_seen.size(), 1U);
  EXPECT_EQ(props_seen[0].sections, 1);
  // Neither `selected` nor on_select was given, so the rows cannot be selected.
  EXPECT_EQ(props_seen[0].selectable, 0);
  // The row height given above has tag 0, while the indent, left at its default, has tag 1.
  EXPECT_EQ(props_seen[0].row_height.tag, 0U);
  EXPECT_EQ(props_seen[0].indent.tag, 1U);
  // Nothing is expanded or selected yet, so the build sends the reload alone.
  EXPECT_EQ(tree_updates(node), Calls{"reload"});
  // The callbacks have to be bound before the reload, as they are what answers for the rows.
  EXPECT_LT(index_of("bind_tree " + name(node)),
            index_of("update " + name(node) + " qor.tree reload"));

  const qor_core::SharedTreeSource source = tree_source(node);
  // With a fixed height there is no need to measure rows.
  EXPECT_EQ(source->measure_rows, 0U);
  EXPECT_EQ(source->row_height, 30.0);
  // No parent stands for the top level, where h and leaf are.
  EXPECT_EQ((*source->child_count)(std::nullopt), 2U);
  EXPECT_EQ((*source->child_at)(key_of("h"), 0), key_of("a"));
  // h has a single child. An index past the end answers 0 instead of failing.
  EXPECT_EQ((*source->child_at)(key_of("h"), 1), 0U);
  struct Case {
    const char* key;
    bool expandable;
    bool header;
    const char* label;
  };
  // A root without children is no header; a child with children is expandable, not a header.
  for (const Case& c : std::vector<Case>{{"h", true, true, "Label h"},
                                         {"a", true, false, "Label a"},
                                         {"b", false, false, "Label b"},
                                         {"leaf", false, false, "Label leaf"},
                                         {"absent", false, false, ""}}) {
    SCOPED_TRACE(c.key);
    // A key that is not in the tree gets false or an empty text from these callbacks and raises no
    // error.
    EXPECT_EQ((*source->has_children)(key_of(c.key)), c.expandable);
    EXPECT_EQ((*source->is_header)(key_of(c.key)), c.header);
    EXPECT_EQ((*source->label_text)(key_of(c.key)), c.label);
  }
  // Rows are named by key text first, by label after.
  EXPECT_EQ((*source->row_by_label)("Label b"), key_of("b"));
  EXPECT_EQ((*source->row_by_label)("b"), key_of("b"));
  // A label has to match as a whole; "Label" is only the beginning of the labels here.
  EXPECT_EQ((*source->row_by_label)("Label"), std::nullopt);
  EXPECT_FALSE(source->moves.has_value());
  EXPECT_FALSE(source->accessory.has_value());

  // The native view's callbacks pass the new entries through.
  const qor_core::TreeViewCallbacks& view = views().trees.at(name(node));
  EXPECT_TRUE((*view.is_header)(key_of("h")));
  EXPECT_EQ((*view.label_text)(key_of("a")), "Label a");
  EXPECT_FALSE((*view.is_expanded)(key_of("h")));
  // What was not configured reaches the view as an empty callback, which can be tested for, and
  // not as one that does nothing.
  EXPECT_FALSE(view.accessory);
  EXPECT_FALSE(view.move_guard);
}

TEST_F(NativeTree, ExpandableAndSectionsChangeWhatRowsAnswer) {
  rows.set({{"h", std::nullopt}, {"lone", std::nullopt}, {"a", "h"}});
  const NodeId plain = tree().build(root());
  EXPECT_FALSE((*tree_source(plain)->is_header)(key_of("h")));  // sections off

  const NodeId custom = tree()
                            .sections(true)
                            .expandable([](const std::string& key) { return key == "lone"; })
                            .build(root());
  const qor_core::SharedTreeSource source = tree_source(custom);
  // The closure replaces the look at the children: lone has none and is expandable, while h has
  // one and is not.
  EXPECT_TRUE((*source->has_children)(key_of("lone")));
  // Headers follow the same answer, so an expandable root is a header even without children.
  EXPECT_TRUE((*source->is_header)(key_of("lone")));
  EXPECT_FALSE((*source->has_children)(key_of("h")));
  EXPECT_FALSE((*source->has_children)(key_of("absent")));

  const NodeId selectable = tree().selected([] { return Texts{}; }).build(root());
  // Giving `selected` is enough to make the tree selectable, even with an empty selection and no
  // on_select.
  EXPECT_EQ(props_seen.back().selectable, 1);
  EXPECT_NE(plain, selectable);
}

TEST_F(NativeTree, AutomationFindsRowsByKeyTextWithOrWithoutLabels) {
  rows.set({{"a", std::nullopt}, {"b", "a"}});
  // b's label is a's key text: the key wins.
  const NodeId swapped =
      tree()
          .label([](const std::string& key) { return key == "b" ? "a" : "Row " + key; })
          .build(root());
  const NodeId bare = tree().build(root());
  struct Case {
    NodeId node;
    const char* text;
    std::optional<std::uint64_t> row;
  };
  for (const Case& c : std::vector<Case>{{swapped, "a", key_of("a")},
                                         {swapped, "b", key_of("b")},
                                         {swapped, "Row a", key_of("a")},
                                         {bare, "b", key_of("b")},
                                         {bare, "Row b", std::nullopt}}) {
    SCOPED_TRACE(c.text);
    // A text that matches neither a key nor a label gives an empty result, as "Row b" does in the
    // tree without labels.
    EXPECT_EQ((*tree_source(c.node)->row_by_label)(c.text), c.row);
  }
}

TEST_F(NativeTree, ASecondBuildPanics) {
  NodeTree piece = tree();
  std::move(piece).build(root());
  try {
    // std::move is only a cast, so `piece` is still an object that can be called, and the second
    // build() can notice the misuse.
    std::move(piece).build(root());
    // Reached only when no panic was thrown; without it a silent second build would pass the test.
    FAIL() << "built twice";
  } catch (const qor::Panic& panic) {
    EXPECT_STREQ(panic.what(), "TreePiece built once");
  }
}

TEST_F(NativeTree, AStructureChangeReloadsAndExpandsAgainParentsFirst) {
  rows.set(chain());
  const NodeId node = noting_expansion(tree()).build(root());
  // Opened by the user deepest first: depths 2, 0 and 1.
  for (const char* key : {"C", "A", "B"}) expand_event(node, key);
  // While the user opens rows, the updates go out in the order of the events, with no sorting by
  // depth.
  EXPECT_EQ(tree_updates(node), (Calls{"reload", expand("C"), expand("A"), expand("B")}));
  EXPECT_EQ(*told, (Calls{"expand C true", "expand A true", "expand B true"}));
  clear_calls();

  TreeNodes more = chain();
  // F changes the structure but touches none of the open rows.
  more.push_back({"F", "E"});
  rows.set(more);
  settle();
  // After the reload the open rows are expanded again by depth, A at 0, B at 1 and C at 2,
  // whatever order they were opened in.
  EXPECT_EQ(tree_updates(node), (Calls{"reload", expand("A"), expand("B"), expand("C")}));

  // B leaves: its row is not expanded while it is gone, and is again when it comes back.
  clear_calls();
  // C now hangs directly under A, so it stays in the tree at depth 1 and keeps its expansion.
  rows.set({{"A", std::nullopt}, {"C", "A"}});
  settle();
  EXPECT_EQ(tree_updates(node), (Calls{"reload", expand("A"), expand("C")}));
  clear_calls();
  rows.set(chain());
  settle();
  // B is open again without a new event: its expansion was remembered by key while the row was
  // gone.
  EXPECT_EQ(tree_updates(node), (Calls{"reload", expand("A"), expand("B"), expand("C")}));
}

TEST_F(NativeTree, TheSelectionIsPushedAtBuildAndOncePerChange) {
  rows.set(chain());
  auto wanted = qor_reactive::Signal<Texts>::create({"B"});
  const NodeId node = tree().selected([wanted] { return wanted.get(); }).build(root());
  settle();
  // The first selection is sent once, and only after the reload that brings in the rows.
  EXPECT_EQ(tree_updates(node), (Calls{"reload", select({"B"})}));
  clear_calls();
  wanted.set({"C", "A"});
  settle();
  // The keys go out in the application's order, C before A, and not in row order.
  EXPECT_EQ(tree_updates(node), Calls{select({"C", "A"})});
  // A structure change selects again after the expansion.
  clear_calls();
  rows.set({{"A", std::nullopt}});
  settle();
  // C has left the tree but its key is still sent. The selection is passed on as the application
  // gave it, unlike the expansions, which are limited to rows that exist.
  EXPECT_EQ(tree_updates(node), (Calls{"reload", select({"C", "A"})}));
}

TEST_F(NativeTree, AnExpandedBindingExpandsBeforeItCollapses) {
  rows.set({{"a", std::nullopt},
            {"b", std::nullopt},
            {"c", std::nullopt},
            {"x", "a"},
            {"y", "b"},
            {"z", "c"}});
  auto expanded = qor_reactive::Signal<KeyTextSet>::create({"a", "b"});
  const NodeId node =
      tree().expanded(qor_reactive::Binding<KeyTextSet>::from_signal(expanded)).build(root());
  EXPECT_EQ(tree_updates(node), (Calls{"reload", expand("a"), expand("b")}));
  clear_calls();
  // From {a, b} to {b, c}: b is in both sets and gets no update, c is opened and a is closed.
  expanded.set({"b", "c"});
  settle();
  EXPECT_EQ(tree_updates(node), (Calls{expand("c"), expand("a", false)}));
  EXPECT_FALSE((*tree_source(node)->is_expanded)(key_of("a")));
  EXPECT_TRUE((*tree_source(node)->is_expanded)(key_of("c")));
}

TEST_F(NativeTree, OpenRowsOfOneDepthExpandInRowOrderAfterTheirParents) {
  // b stands before a in the rows, against the alphabet, so an expansion sorted by key text would
  // fail below.
  rows.set({{"b", std::nullopt}, {"a", std::nullopt}, {"y", "b"}, {"x", "a"}});
  auto expanded = qor_reactive::Signal<KeyTextSet>::create({"a", "b", "y"});
  const NodeId node =
      tree().expanded(qor_reactive::Binding<KeyTextSet>::from_signal(expanded)).build(root());
  // The order goes by level and not by branch: y waits until both roots are open, although its
  // parent b came first.
  EXPECT_EQ(tree_updates(node), (Calls{"reload", expand("b"), expand("a"), expand("y")}));
}

TEST_F(NativeTree, ARevealExpandsTheAncestorsRootFirstThenShowsTheRow) {
  rows.set(chain());
  auto revealed = qor_reactive::Signal<std::optional<std::string>>::create(std::nullopt);
  auto expanded = qor_reactive::Signal<KeyTextSet>::create({});
  const NodeId node =
      tree()
          .expanded(qor_reactive::Binding<KeyTextSet>::from_signal(expanded))
          .reveal(qor_reactive::Binding<std::optional<std::string>>::from_signal(revealed))
          .build(root());
  clear_calls();
  revealed.set("C");
  settle();
  // The scroll has to be last, since C is hidden until A and B are open.
  EXPECT_EQ(tree_updates(node),
            (Calls{expand("A"), expand("B"), fmt::format("scroll_to {}", key_of("C"))}));
  // The opened ancestors are written to the application's set. C has a child as well but is not
  // opened, because only the rows above it need to be.
  EXPECT_EQ(expanded.get_untracked(), (KeyTextSet{"A", "B"}));

  clear_calls();
  // Clearing the value is a change too, but it names no row and must send nothing.
  revealed.set(std::nullopt);
  settle();
  EXPECT_TRUE(tree_updates(node).empty());
  // A row not in the tree has no ancestors: only the scroll is sent.
  revealed.set("nobody");
  settle();
  EXPECT_EQ(tree_updates(node), Calls{fmt::format("scroll_to {}", key_of("nobody"))});
}

TEST_F(NativeTree, ExpansionEventsChangeOnlyWhatDiffers) {
  rows.set(chain());
  // Own set: a repeated expansion sends and tells nothing; collapsing A keeps B expanded.
  const NodeId own = noting_expansion(tree()).build(root());
  expand_event(own, "A");
  expand_event(own, "B");
  // Both logs are emptied here, so whatever appears below comes from the repeated events.
  clear_calls();
  told->clear();
  expand_event(own, "A");
  // An expansion for a key that is not in the tree is dropped in the same way.
  expand_event(own, "absent");
  EXPECT_TRUE(tree_updates(own).empty());
  EXPECT_TRUE(told->empty());
  expand_event(own, "A", false);
  EXPECT_EQ(tree_updates(own), Calls{expand("A", false)});
  EXPECT_EQ(*told, Calls{"expand A false"});
  EXPECT_FALSE((*tree_source(own)->is_expanded)(key_of("A")));
  // B is hidden now but stays in the set, so opening A again can show it as it was.
  EXPECT_TRUE((*tree_source(own)->is_expanded)(key_of("B")));

  // Bound set: an expansion already in the set writes nothing and tells nothing.
  auto expanded = qor_reactive::Signal<KeyTextSet>::create({"A"});
  auto writes = std::make_shared<int>(0);
  const NodeId bound = noting_expansion(tree())
                           .expanded(qor_reactive::Binding<KeyTextSet>::from_signal(expanded))
                           .build(root());
  // The watch counts only changes made after it is set up; the starting value does not count, as
  // the 0 below shows.
  qor_reactive::Effect::watch([expanded] { return expanded.get(); },
                              [writes](const KeyTextSet&) { ++*writes; });
  told->clear();
  clear_calls();
  expand_event(bound, "A");
  settle();
  EXPECT_EQ(*writes, 0);
  EXPECT_TRUE(told->empty());
  EXPECT_TRUE(tree_updates(bound).empty());
  expand_event(bound, "B");
  // The event writes the set, and the update to the view follows from the effect on that set, so
  // it needs the settle.
  settle();
  EXPECT_EQ(*writes, 1);
  EXPECT_EQ(expanded.get_untracked(), (KeyTextSet{"A", "B"}));
  EXPECT_EQ(*told, Calls{"expand B true"});
  EXPECT_EQ(tree_updates(bound), Calls{expand("B")});  // through the binding's effect
}

TEST_F(NativeTree, SelectionEventsTellKeyTextsWithoutHeaders) {
  rows.set({{"h", std::nullopt}, {"a", "h"}, {"b", "h"}});
  // Sections make h a header, since it is a root with children.
  const NodeId node = noting_selection(tree()).sections(true).build(root());
  struct Case {
    std::vector<std::string> keys;
    const char* told;
  };
  // Headers and unknown keys are taken out one by one, and the remaining keys keep the order of
  // the event. {h, a, absent} therefore still tells a.
  for (const Case& c : std::vector<Case>{{{"b", "a"}, "select [b, a]"},
                                         {{"h"}, "select []"},
                                         {{"absent"}, "select []"},
                                         {{"h", "a", "absent"}, "select [a]"}}) {
    told->clear();
    std::vector<std::uint64_t> keys;
    for (const std::string& key : c.keys) keys.push_back(key_of(key));
    send(node, TreeEvent::SelectionChanged{keys});
    // Each event gives exactly one note, even when nothing is left of its selection.
    EXPECT_EQ(*told, Calls{c.told});
  }
}

TEST_F(NativeTree, CellsShowTheirRowAndFollowARebind) {
  rows.set(chain());
  const NodeId node = tree()
                          .row_id([](const std::string& key) {
                            return qor_core::ElementId{"row:" + key, nullptr};
                          })
                          .build(root());
  const qor_core::TreeViewCallbacks& view = views().trees.at(name(node));
  // Stands for the item that a native view reuses for one row after another.
  const qor_core::GRef<GObject> item = qor_testing::RecordingBackend::make_widget("item");
  (*view.realize_row)(key_of("B"), item.get());
  // An ASSERT, because the next line reads the first cell.
  ASSERT_EQ(cells->size(), 1U);
  EXPECT_EQ(cells->at(0).key.get_untracked(), "B");
  const std::optional<NodeId> shown = node_with_id("row:B");
  ASSERT_TRUE(shown.has_value());

  (*view.realize_row)(key_of("D"), item.get());
  EXPECT_EQ(cells->size(), 1U);  // rebound, not rebuilt
  EXPECT_EQ(cells->at(0).key.get_untracked(), "D");
  // The row signal follows together with the key, so the cell also sees D's parent, C.
  EXPECT_EQ(cells->at(0).row.get_untracked(), (TreeNode{"D", "C"}));
  // The node that was "row:B" now answers to "row:D": the element id follows the rebind while the
  // node stays.
  EXPECT_EQ(node_with_id("row:D"), shown);

  // A key not in the tree builds nothing and rebinds nothing.
  const qor_core::GRef<GObject> other = qor_testing::RecordingBackend::make_widget("other");
  (*view.realize_row)(key_of("absent"), other.get());
  // The count is unchanged, so the fresh item got no cell for the unknown key.
  EXPECT_EQ(cells->size(), 1U);
  (*view.realize_row)(key_of("absent"), item.get());
  EXPECT_EQ(cells->at(0).key.get_untracked(), "D");
}

TEST_F(NativeTree, OneAccessoryOwnerIsAliveAtATime) {
  rows.set(chain());
  auto ended = std::make_shared<Calls>();
  // The tree gets an owner of its own, so that the test can end the tree alone and watch the
  // accessory's cleanup.
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  const NodeId node = qor_reactive::with_owner(owner, [&] {
    return tree()
        .accessory([ended](const std::string& key) {
          // The cleanup belongs to the owner that is current while the closure runs, so `ended`
          // lists the keys in the order in which those owners end.
          qor_reactive::on_cleanup([ended, key] { ended->push_back(key); });
          return std::vector<qor_pieces::MenuEntry>{qor_pieces::MenuEntry::item(key)};
        })
        .build(root());
  });
  const qor_core::TreeViewCallbacks& view = views().trees.at(name(node));
  ASSERT_TRUE(view.accessory);
  EXPECT_EQ((*view.accessory)(key_of("A")).size(), 1U);
  // A's owner outlives the call that made its entries.
  EXPECT_TRUE(ended->empty());
  EXPECT_EQ((*view.accessory)(key_of("B")).size(), 1U);
  // Asking for B's accessory ended A's owner, and B's is now the live one.
  EXPECT_EQ(*ended, Calls{"A"});
  EXPECT_TRUE((*view.accessory)(key_of("absent")).empty());
  // An unknown key gives no entries and leaves the live owner alone; otherwise B would be listed
  // here.
  EXPECT_EQ(*ended, Calls{"A"});
  qor_reactive::dispose_owner(owner);
  // Ending the tree's owner also ends the last accessory owner, which no later request would have
  // replaced.
  EXPECT_EQ(*ended, (Calls{"A", "B"}));
}

// Adds movable trees whose guard and move handler write into the same `told`, so the order of the
// notes shows the order of the calls. The handlers change no rows, which means each move in a test
// is judged against the same structure.
class TreeMoves : public NativeTree {
 protected:
  // A tree of rows R > P > C > G and a leaf L, movable, whose guard notes what it is asked.
  NodeId movable_tree(bool refuse) {
    rows.set({{"R", std::nullopt}, {"P", "R"}, {"C", "P"}, {"G", "C"}, {"L", std::nullopt}});
    return tree()
        .movable(true)
        .move_guard([told = told, refuse](const std::string& key,
                                          const std::optional<std::string>& parent,
                                          std::optional<std::uint64_t> index) {
          told->push_back(fmt::format("guard {} {} {}", key, parent.value_or("-"),
                                      index ? std::to_string(*index) : "-"));
          // True from the guard refuses the move.
          return refuse;
        })
        .on_move([told = told](const std::string& key, const std::optional<std::string>& parent,
                               std::optional<std::uint64_t> index) {
          told->push_back(fmt::format("move {} {} {}", key, parent.value_or("-"),
                                      index ? std::to_string(*index) : "-"));
        })
        .build(root());
  }
  // Gives nothing for an accepted move and the error text for a refused one, so a test can compare
  // the outcome in one expression.
  std::optional<std::string> move(NodeId node, const std::string& key,
                                  std::optional<std::string> parent,
                                  std::optional<std::size_t> index = std::nullopt) {
    std::optional<std::uint64_t> parent_key;
    // Without a parent the key stays empty, which asks for the top level.
    if (parent) parent_key = key_of(*parent);
    const qor::Expected<qor::Unit> moved =
        qor_core::move_tree_row(node, key_of(key), parent_key, index);
    if (moved) return std::nullopt;
    return moved.error();
  }
};

TEST_F(TreeMoves, TheTreesOwnRulesRefuseBeforeTheGuardIsAsked) {
  const NodeId node = movable_tree(false);
  struct Case {
    const char* name;
    const char* key;
    std::optional<std::string> parent;
  };
  // C and G lie below P, so moving P there would close a loop. L has no children and therefore
  // cannot expand.
  for (const Case& c : std::vector<Case>{{"under itself", "P", "P"},
                                         {"under its child", "P", "C"},
                                         {"under its grandchild", "P", "G"},
                                         {"under a row that cannot expand", "P", "L"},
                                         {"a row not in the tree", "absent", "R"},
                                         {"under a row not in the tree", "P", "absent"}}) {
    SCOPED_TRACE(c.name);
    told->clear();
    // The tree's own refusals carry the same text as the guard's, so only the empty `told` shows
    // that the guard was not asked.
    EXPECT_EQ(move(node, c.key, c.parent), "move denied by the guard");
    EXPECT_TRUE(told->empty());
  }
}

TEST_F(TreeMoves, AnAcceptedMovePostsTheEventAndTellsKeyTexts) {
  const NodeId node = movable_tree(false);
  auto moved = std::make_shared<std::vector<TreeEvent::TreeRowMoved>>();
  // This handler sits beside the tree's own and sees the event that an accepted move posts.
  qor_core::add_node_handler(node, [moved](const TreeEvent& event) {
    if (const auto* m = event.get_if<TreeEvent::TreeRowMoved>()) moved->push_back(*m);
  });
  EXPECT_EQ(move(node, "G", "R", 1), std::nullopt);
  // The guard is asked first, and the move is told only after it has let the move pass.
  EXPECT_EQ(*told, (Calls{"guard G R 1", "move G R 1"}));
  ASSERT_EQ(moved->size(), 1U);
  // The event holds the new parent first, then the index, and the moved row last.
  EXPECT_EQ(moved->at(0), (TreeEvent::TreeRowMoved{key_of("R"), 1, key_of("G")}));

  // To the top level: no parent checks, no parent text.
  told->clear();
  // With no parent and no index, both reach the guard and the handler as missing and are noted as
  // "-".
  EXPECT_EQ(move(node, "C", std::nullopt), std::nullopt);
  EXPECT_EQ(*told, (Calls{"guard C - -", "move C - -"}));
}

TEST_F(TreeMoves, TheGuardsRefusalAndAnImmovableTreeAreReported) {
  const NodeId node = movable_tree(true);
  // R has children and is not below L, so the tree's own rules pass and the guard decides.
  EXPECT_EQ(move(node, "L", "R"), "move denied by the guard");
  // The guard's note stands alone: a refused move never reaches on_move.
  EXPECT_EQ(*told, Calls{"guard L R -"});

  rows.set(chain());
  const NodeId fixed = tree().build(root());
  // Moving B to the top level breaks none of the structure rules, so the refusal comes only from
  // the tree not being movable.
  EXPECT_EQ(move(fixed, "B", std::nullopt), "tree is not movable");
}

// Parents that loop reach the tree through a move, a re-expansion and a reveal; each ends.
TEST_F(TreeMoves, LoopingParentsAreRefusedAndWalkedToAnEnd) {
  struct Case {
    const char* name;
    TreeNodes rows;
  };
  // S is its own parent in the first case and loops through B in the second; in the third, a
  // second entry with the key S names itself as its parent. X is an ordinary row to be moved, and
  // T hangs below the loop.
  for (const Case& c : std::vector<Case>{
           {"self-parent", {{"R", std::nullopt}, {"X", "R"}, {"S", "S"}, {"T", "S"}}},
           {"A under B under A",
            {{"R", std::nullopt}, {"X", "R"}, {"S", "B"}, {"B", "S"}, {"T", "S"}}},
           {"a key given twice",
            {{"R", std::nullopt}, {"X", "R"}, {"S", std::nullopt}, {"S", "S"}, {"T", "S"}}}}) {
    SCOPED_TRACE(c.name);
    rows.set(c.rows);
    auto revealed = qor_reactive::Signal<std::optional<std::string>>::create(std::nullopt);
    told->clear();
    const NodeId node =
        tree()
            .movable(true)
            .move_guard([told = told](const std::string& key, const std::optional<std::string>&,
                                      std::optional<std::uint64_t>) {
              told->push_back("guard " + key);
              // This guard would accept, so a refusal can only come from the tree itself.
              return false;
            })
            .reveal(qor_reactive::Binding<std::optional<std::string>>::from_signal(revealed))
            .build(root());
    // Under a row whose parents loop: refused without asking the guard.
    EXPECT_EQ(move(node, "X", "S"), "move denied by the guard");
    EXPECT_TRUE(told->empty());
    // Expanded rows in the loop come back after a structure change.
    expand_event(node, "S");
    clear_calls();
    TreeNodes more = c.rows;
    // Y is a root outside the loop, added only to cause a reload.
    more.push_back({"Y", std::nullopt});
    rows.set(more);
    settle();
    // S is sent exactly once: working out its depth comes to an end although its parents may lead
    // back to it.
    EXPECT_EQ(tree_updates(node), (Calls{"reload", expand("S")}));
    // A reveal inside the loop expands each ancestor once.
    clear_calls();
    revealed.set("T");
    settle();
    const Calls sent = tree_updates(node);
    // An ASSERT, because back() below needs at least one update.
    ASSERT_FALSE(sent.empty());
    // T has at most the two ancestors S and B here, and the scroll makes three. It is a limit and
    // not an exact count, since the cases differ and S was opened before.
    EXPECT_LE(sent.size(), 3U);
    EXPECT_EQ(sent.back(), fmt::format("scroll_to {}", key_of("T")));
  }
}

}  // namespace
}  // namespace qor_pieces_test::tree_piece_test
