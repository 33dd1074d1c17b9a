// The natively built tree on the GTK backend, driven as automation drives it: the executor's
// expand and tree_move steps through the program's own host, and a selection made in the view.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge.hpp"
#include "pieces_gui_support.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_pieces/structure/tree_piece.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_script/automation_host.hpp"
#include "qor_testing/gui_environment.hpp"

namespace tree_piece_gui_test {
namespace {

namespace step = qor_script_protocol::step;
using qor_core::NodeId;
using qor_script_protocol::Response;
using Texts = std::vector<std::string>;

// An application row, nested only through its parent's key; a row without a parent is a root.
// Changing `parent` therefore moves the row to another branch, while its place in the vector stays
// the same.
struct Node {
  std::string key;
  std::optional<std::string> parent;
};
using Tree = qor_pieces::TreePiece<Node>;

// The condition is never met, so the main loop is pumped for the whole time given. This lets
// deferred work in the view and in the reactive code run before a check.
void settle(int ms = 80) {
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(ms));
}

// Depth-first search that starts with the widget itself and returns the first list view, or null
// when there is none.
GtkWidget* find_list_view(GtkWidget* widget) {
  if (GTK_IS_LIST_VIEW(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* view = find_list_view(child)) return view;
  }
  return nullptr;
}
// The same walk for labels. A row's text is thus that of its first label, and null marks a row
// widget without one, which shown() skips.
GtkWidget* find_label(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* label = find_label(child)) return label;
  }
  return nullptr;
}

// Shows trees in a real GTK window and drives them with run(), which sends an automation step and
// then lets the view catch up. The trees of a test read the same rows_ signal, so a row changed
// for one tree changes for the others too. Results are read back from the widgets and the
// selection model and compared with the notes in told_.
class TreeGui : public qor_pieces_test::GtkTreeTest {
 protected:
  TreeGui() : GtkTreeTest({.width = 400, .height = 400, .size_window = true}) {}

  // A > B, C: each row a label of its key, found by automation under that key.
  Tree tree() {
    // This text is what automation searches. The text on screen comes from the Label widget that
    // unlabelled() builds.
    return unlabelled().label([](const std::string& key) { return key; });
  }
  // The same rows without a `label` closure.
  Tree unlabelled() {
    // The closure holds its own handle on rows_, so a set() on the member or on another copy
    // reaches the trees built here.
    return Tree(qor_pieces::TreeSource<Node>([rows = rows_] { return rows.get(); },
                                             [](const Node& n) { return n.key; },
                                             [](const Node& n) { return n.parent; }),
                [](const qor_pieces::TreeRowSignals<Node>& row) {
                  // The key is read inside a reactive source, so a cell that is reused for another
                  // row changes its text without being rebuilt.
                  return qor_pieces::Label(qor_pieces::Source<std::string>::reactive(
                      [key = row.key] { return key.get(); }));
                });
  }
  NodeId show(std::string id, Tree piece) {
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    // Building under owner_ ties the tree's effects and closures to that owner's lifetime.
    const NodeId node = qor_reactive::with_owner(owner_, [&] {
      // build() uses the piece up and panics on a second call, hence the move.
      return std::move(piece).id(qor_core::ElementId{std::move(id)}).build(root);
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(window_));
    // The view takes its model from an idle task, later than a settle on a loaded machine.
    qor_testing::pump_until(
        [node] { return gtk_list_view_get_model(GTK_LIST_VIEW(view_of(node))) != nullptr; },
        std::chrono::seconds(5));
    // Having a model is not enough: the row widgets also need a layout before shown() can read
    // their bounds.
    settle();
    return node;
  }
  static GtkWidget* view_of(NodeId node) { return find_list_view(widget_of(node)); }
  // The texts of the rows the view shows, top to bottom.
  static Texts shown(NodeId node) {
    GtkWidget* view = view_of(node);
    std::vector<std::pair<float, std::string>> rows;
    for (GtkWidget* row = gtk_widget_get_first_child(view); row != nullptr;
         row = gtk_widget_get_next_sibling(row)) {
      graphene_rect_t bounds;
      GtkWidget* label = find_label(row);
      // A child widget counts as a shown row only if it has a label, is child-visible and has
      // bounds that can be expressed in the view's coordinates.
      if (label == nullptr || !gtk_widget_get_child_visible(row) ||
          !gtk_widget_compute_bounds(row, view, &bounds)) {
        continue;
      }
      rows.emplace_back(bounds.origin.y, gtk_label_get_text(GTK_LABEL(label)));
    }
    // Pairs compare by top edge first, so the result follows the places on screen and not the
    // order of the child widgets.
    std::sort(rows.begin(), rows.end());
    Texts texts;
    for (auto& [top, text] : rows) texts.push_back(std::move(text));
    return texts;
  }
  // Counts the model's items, whether or not they have a widget. Rows under a closed parent are
  // not in the model, so opening A takes it from 2 to 3.
  static guint model_size(NodeId node) {
    return g_list_model_get_n_items(
        G_LIST_MODEL(gtk_list_view_get_model(GTK_LIST_VIEW(view_of(node)))));
  }
  static Response run(const qor_script_protocol::Step& request) {
    // The reply is in hand before settling, so it reports what the step itself found; callers can
    // then check the view and told_ at once.
    Response reply = qor_script::run_step_now(qor_script::tree_automation_host(), request, 1);
    settle();
    return reply;
  }

  // Two roots and one child: a closed tree shows A and C, and opening A puts B between them.
  qor_reactive::Signal<std::vector<Node>> rows_ = qor_reactive::Signal<std::vector<Node>>::create(
      {{"A", std::nullopt}, {"B", "A"}, {"C", std::nullopt}});
  // Shared, so that the closures in a tree can keep the notes by copy and do not need `this`.
  std::shared_ptr<Texts> told_ = std::make_shared<Texts>();
};

TEST_F(TreeGui, AutomationExpandsRowsAndTheViewsSelectionReachesTheApplication) {
  auto selected = qor_reactive::Signal<Texts>::create({});
  const NodeId node =
      show("tree", tree()
                       .on_expand([told = told_](const std::string& key, bool on) {
                         told->push_back(fmt::format("expand {} {}", key, on));
                       })
                       .selected([selected] { return selected.get(); })
                       .on_select([told = told_, selected](const Texts& keys) {
                         told->push_back(fmt::format("select [{}]", fmt::join(keys, ", ")));
                         // Writes the picked keys back into the signal that `selected` reads,
                         // which closes the circle between view and application.
                         selected.set(keys);
                       }));
  ASSERT_EQ(model_size(node), 2U);

  // The step names the tree by its element id, then the row, then the wanted state.
  const Response expanded = run(step::Expand{"tree", "A", true});
  EXPECT_TRUE(expanded.ok) << expanded.error.value_or("");
  EXPECT_EQ(model_size(node), 3U);
  EXPECT_EQ(shown(node), (Texts{"A", "B", "C"}));
  EXPECT_EQ(*told_, Texts{"expand A true"});
  // No key or label has this text. The step must answer with an error and not pass silently.
  const Response absent = run(step::Expand{"tree", "nobody", true});
  EXPECT_FALSE(absent.ok);
  EXPECT_THAT(absent.error.value_or(""), testing::HasSubstr("no row"));

  // A pick in the view reaches on_select with the row's key text.
  GtkSelectionModel* selection = gtk_list_view_get_model(GTK_LIST_VIEW(view_of(node)));
  // With A open, position 1 is B. TRUE clears the rest of the selection first.
  gtk_selection_model_select_item(selection, 1, TRUE);
  settle();
  EXPECT_EQ(told_->back(), "select [B]");
  // The application's selection is shown by the view.
  selected.set({"C"});
  settle();
  // C is at position 2 while B is shown above it. B's position is checked as well, because the new
  // selection must replace the pick and not add to it.
  EXPECT_TRUE(gtk_selection_model_is_selected(selection, 2));
  EXPECT_FALSE(gtk_selection_model_is_selected(selection, 1));

  const Response collapsed = run(step::Expand{"tree", "A", false});
  EXPECT_TRUE(collapsed.ok) << collapsed.error.value_or("");
  EXPECT_EQ(model_size(node), 2U);
  // The expansion is still the last note, so closing A told no new selection after it.
  EXPECT_EQ(told_->back(), "expand A false");
}

TEST_F(TreeGui, AutomationMovesRowsOnlyWhereTheTreeAndItsGuardAllow) {
  // A missing parent or index is noted as "-", so "move B - 0" means B to the top level at index
  // 0.
  auto note_move = [told = told_](const std::string& key, const std::optional<std::string>& parent,
                                  std::optional<std::uint64_t> index) {
    told->push_back(fmt::format("move {} {} {}", key, parent.value_or("-"),
                                index ? std::to_string(*index) : "-"));
  };
  // An on_move handler alone does not make a tree movable.
  show("fixed", tree().on_move(note_move));
  // The guard answers true to refuse a move and false to let it pass.
  show("guarded", tree().movable(true).on_move(note_move).move_guard(
                      [](const std::string&, const std::optional<std::string>&,
                         std::optional<std::uint64_t>) { return true; }));
  // An accepted move changes the application's rows in on_move.
  const NodeId open =
      show("open", tree().movable(true).on_move(
                       [note_move, rows = rows_](const std::string& key,
                                                 const std::optional<std::string>& parent,
                                                 std::optional<std::uint64_t> index) {
                         note_move(key, parent, index);
                         // The rows are read without tracking, changed in a copy and set as a
                         // whole. The set() is what tells the trees of the new structure.
                         std::vector<Node> next = rows.get_untracked();
                         for (Node& n : next) {
                           if (n.key == key) n.parent = parent;
                         }
                         rows.set(std::move(next));
                       }));

  struct Case {
    const char* id;
    const char* refusal;
  };
  // A tree that is not movable is reported with a message of its own, apart from the denial that a
  // movable tree gives.
  for (const Case& c : std::vector<Case>{{"fixed", "tree is not movable"},
                                         {"guarded", "move denied by the guard"}}) {
    SCOPED_TRACE(c.id);
    const Response refused = run(step::TreeMove{c.id, "B", "C", std::nullopt});
    EXPECT_FALSE(refused.ok);
    EXPECT_THAT(refused.error.value_or(""), testing::HasSubstr(c.refusal));
  }
  // Under a row that cannot expand: refused by the tree itself.
  EXPECT_THAT(run(step::TreeMove{"open", "A", "B", std::nullopt}).error.value_or(""),
              testing::HasSubstr("move denied by the guard"));
  // The trees note into the same told_, so this covers each refusal above: none of them reached
  // on_move.
  EXPECT_TRUE(told_->empty());

  // No parent means the top level, and the index 0 is handed on as given.
  const Response moved = run(step::TreeMove{"open", "B", std::nullopt, 0});
  EXPECT_TRUE(moved.ok) << moved.error.value_or("");
  EXPECT_EQ(*told_, Texts{"move B - 0"});
  // B still stands between A and C because on_move changed its parent and not its place in the
  // vector.
  EXPECT_EQ(shown(open), (Texts{"A", "B", "C"}));
  EXPECT_EQ(model_size(open), 3U);  // B is a root now, A has no children left
}

TEST_F(TreeGui, AutomationNamesRowsByKeyTextAndFallsBackToTheLabel) {
  // Labels that differ from the keys, one of them the text of another row's key.
  const NodeId labelled = show(
      "labelled",
      unlabelled()
          .label([](const std::string& key) { return key == "C" ? "A" : "Row " + key; })
          .movable(true)
          .on_move([told = told_](const std::string& key, const std::optional<std::string>& parent,
                                  std::optional<std::uint64_t>) {
            told->push_back(fmt::format("move {} {}", key, parent.value_or("-")));
          }));
  const NodeId bare = show(
      "bare", unlabelled().movable(true).on_expand([told = told_](const std::string& key, bool on) {
        told->push_back(fmt::format("expand {} {}", key, on));
      }));

  // "A" is A's key and C's label: the key wins.
  const Response by_key = run(step::Expand{"labelled", "A", true});
  EXPECT_TRUE(by_key.ok) << by_key.error.value_or("");
  // C has no children to show, so a third item proves that the row with the key "A" was opened.
  EXPECT_EQ(model_size(labelled), 3U);
  // "Row A" is no key, so the label is tried and the step closes A again.
  const Response by_label = run(step::Expand{"labelled", "Row A", false});
  EXPECT_TRUE(by_label.ok) << by_label.error.value_or("");
  EXPECT_EQ(model_size(labelled), 2U);
  // B is under the closed A at this point: a row can be named while the view does not show it.
  const Response moved = run(step::TreeMove{"labelled", "Row B", std::nullopt, 0});
  EXPECT_TRUE(moved.ok) << moved.error.value_or("");
  EXPECT_THAT(run(step::Expand{"labelled", "nobody", true}).error.value_or(""),
              testing::HasSubstr("no row"));

  // Without a label the key text still reaches every row.
  const Response expanded = run(step::Expand{"bare", "A", true});
  EXPECT_TRUE(expanded.ok) << expanded.error.value_or("");
  // B is still a child of A, since the labelled tree's on_move only noted the move and left rows_
  // alone.
  EXPECT_EQ(model_size(bare), 3U);
  EXPECT_EQ(shown(bare), (Texts{"A", "B", "C"}));
  // This tree has no on_move, so the move is accepted without a note and the rows stay as they
  // are.
  const Response bare_move = run(step::TreeMove{"bare", "C", "A", std::nullopt});
  EXPECT_TRUE(bare_move.ok) << bare_move.error.value_or("");
  // Both trees write here. The labelled one has no on_expand, so its two expansions are missing
  // from the notes.
  EXPECT_EQ(*told_, (Texts{"move B -", "expand A true"}));
}

TEST_F(TreeGui, AnApplicationSelectionUnderACollapsedParentOpensNothing) {
  auto selected = qor_reactive::Signal<Texts>::create({"C"});
  auto expanded = qor_reactive::Signal<qor_pieces::KeyTextSet>::create({});
  const NodeId node = show(
      "tree", tree()
                  .expanded(qor_reactive::Binding<qor_pieces::KeyTextSet>::from_signal(expanded))
                  .on_expand([told = told_](const std::string& key, bool on) {
                    told->push_back(fmt::format("expand {} {}", key, on));
                  })
                  .selected([selected] { return selected.get(); })
                  .on_select([](const Texts&) {}));
  GtkSelectionModel* selection = gtk_list_view_get_model(GTK_LIST_VIEW(view_of(node)));
  // With A closed the model holds A and C, so C is item 1.
  ASSERT_TRUE(gtk_selection_model_is_selected(selection, 1));

  // B lies under the collapsed A: A stays closed, is not told opened and is not selected.
  selected.set({"B"});
  settle();
  EXPECT_EQ(model_size(node), 2U);
  EXPECT_TRUE(told_->empty());
  // An ancestor opened for the selection would show up in this set.
  EXPECT_TRUE(expanded.get_untracked().empty());
  // Item 0 is A: the selection of a hidden row must not pass to its visible ancestor.
  EXPECT_FALSE(gtk_selection_model_is_selected(selection, 0));
}

}  // namespace
}  // namespace tree_piece_gui_test
