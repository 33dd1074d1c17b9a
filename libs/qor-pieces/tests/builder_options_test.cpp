// Option setters of the builder records: each boxes its closure into a slot of its own, a second
// call replaces and releases the first, and texts given as localized texts follow the language.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "inputs_test_support.hpp"
#include "list_test_support.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/image/icon_space.hpp"
#include "qor_pieces/inputs/text_field.hpp"
#include "qor_pieces/menus/menu_entry.hpp"
#include "qor_pieces/structure/delete_action.hpp"
#include "qor_pieces/structure/drag_options.hpp"
#include "qor_pieces/structure/list.hpp"
#include "qor_pieces/structure/row_sources.hpp"
#include "qor_pieces/structure/show.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::builder_options_test {
namespace {

using qor_core::TextFieldUpdate;
using qor_localization_ui::localize;
using qor_localization_ui::text_key;
using qor_pieces::DeleteAction;
using qor_pieces::DeleteConfig;
using qor_pieces::DragOptions;
using qor_pieces::MenuEntry;
using qor_pieces::ReorderConfig;
using qor_pieces::ReorderVerdict;
using qor_pieces::Show;
using qor_pieces::TextField;

// `is_convertible_v` holds only for implicit conversions, so making either conversion explicit
// stops the build here. The tests below lean on this where they initialise a config from a builder
// with `=`.
static_assert(std::is_convertible_v<DragOptions, ReorderConfig>, "List::reorder takes it");
static_assert(std::is_convertible_v<DeleteAction, DeleteConfig>, "List::delete_rows takes it");

// What a closure captures: the count of closures still holding it beside the test's own.
using Token = std::shared_ptr<int>;
// The subtraction assumes the test keeps exactly one copy of the token. With the test's copy and
// two capturing closures, `use_count()` is 3 and the answer is 2. A closure that was copied rather
// than moved or shared would raise the number too.
long holders(const Token& token) { return token.use_count() - 1; }

class BuilderOptions : public InputsTest {
 protected:
  // A factory that notes each piece it makes.
  auto noting(std::string text) {
    // The text is captured by value because the factory may run long after `noting` has returned.
    // `this` is a plain pointer, so the fixture has to outlive every piece that holds the factory.
    // The note is written when the factory is called, so a piece that is only configured leaves no
    // entry.
    return [this, text] {
      built.push_back(text);
      return qor_core::box_piece(TestLabel(text));
    };
  }
  // Entries stand in the order the factories ran; a factory that was replaced or not needed leaves
  // none.
  std::vector<std::string> built;
};

// Each block makes fresh tokens and gives each setter under test first a closure holding `first`,
// then one holding `second`. The use counts then show whether the earlier closure was really
// destroyed, which the behaviour of the record alone could not tell.
TEST_F(BuilderOptions, ASetterCalledTwiceKeepsTheSecondClosureAndReleasesTheFirst) {
  {
    const Token first = std::make_shared<int>(1);
    const Token second = std::make_shared<int>(2);
    // Starting at false makes the build take the else-branch at once, so the replaced closure
    // would show up in `built` without any signal change.
    auto flag = qor_reactive::Signal<bool>::create(false);
    // The trailing `()` inside the closures runs the factory from `noting` on the spot, so each
    // closure answers a boxed piece and not another factory.
    Show show =
        Show::of([flag] { return flag.get(); }, noting("then"))
            .otherwise([this, first] { return noting("else " + std::to_string(*first))(); })
            .otherwise([this, second] { return noting("else " + std::to_string(*second))(); });
    // Counted before the build, so the release has to come from the second setter call itself and
    // not from building or destroying the Show.
    EXPECT_EQ(holders(first), 0);
    EXPECT_EQ(holders(second), 1);
    build(std::move(show));
    EXPECT_EQ(built, (std::vector<std::string>{"else 2"}));
  }
  {
    const Token first = std::make_shared<int>(1);
    const Token second = std::make_shared<int>(2);
    // The builder is a temporary that is gone at the end of this statement, so the counts below
    // cover only what the converted config holds.
    ReorderConfig reorder =
        DragOptions([](std::uint64_t, std::uint64_t) {})
            .refused([first](std::uint64_t, std::uint64_t) { return *first > 0; })
            .refused(
                [second](std::uint64_t from, std::uint64_t to) { return *second > 0 && to < from; })
            .enabled([first] { return *first == 0; })
            .enabled([second] { return *second == 2; });
    EXPECT_EQ(holders(first), 0);
    EXPECT_EQ(holders(second), 2) << "the refusal test and the enabled test";
    ASSERT_TRUE(reorder.guard.has_value());
    // The config turns the refusal test into a verdict: true means Deny. From 2 to 1, `*second > 0
    // && 1 < 2` is true, so the move is denied; from 1 to 2, `2 < 1` is false and it is allowed.
    EXPECT_EQ((**reorder.guard)(2, 1).kind, ReorderVerdict::Kind::Deny);
    EXPECT_EQ((**reorder.guard)(1, 2).kind, ReorderVerdict::Kind::Allow);
    // A closure makes the value reactive, and reading it runs the closure. The second one answers
    // `2 == 2`, true; the replaced one would have answered `1 == 0`, false.
    EXPECT_TRUE(reorder.enabled.is_reactive());
    EXPECT_TRUE(reorder.enabled.read_untracked());
  }
  {
    const Token first = std::make_shared<int>(1);
    const Token second = std::make_shared<int>(2);
    int ran = 0;
    // `ran` is captured by reference, so the handler must run while this block is alive. The
    // replaced action would have stored 1.
    MenuEntry entry = MenuEntry::item(std::string("Add"))
                          .action([first, &ran] { ran = *first; })
                          .action([second, &ran] { ran = *second; });
    EXPECT_EQ(holders(first), 0);
    EXPECT_EQ(holders(second), 1);
    (*entry.handler)();
    EXPECT_EQ(ran, 2);
  }
}

// Two Shows follow the same signal, one without an else-factory and one with it, so the empty node
// and the filled one can be compared under a single change.
TEST_F(BuilderOptions, AShowWithoutAnElseFactoryBuildsNothingWhileFalse) {
  auto flag = qor_reactive::Signal<bool>::create(false);
  const NodeId bare = build(Show::of([flag] { return flag.get(); }, noting("then")));
  EXPECT_EQ(child_count(bare), 0U);
  EXPECT_TRUE(built.empty());

  // `empty_icon_space` is passed as the factory itself, not called here. It does not write to
  // `built`, which is why that list stays empty although a child now exists.
  const NodeId framed = build(Show::of([flag] { return flag.get(); }, noting("then"))
                                  .otherwise(qor_pieces::empty_icon_space));
  ASSERT_EQ(child_count(framed), 1U) << "the else-factory's empty icon space";
  EXPECT_TRUE(built.empty());

  // One change switches both Shows when the effects run in `settle`. Both notes read "then", so
  // the check below counts the two builds without fixing which Show was first.
  flag.set(true);
  settle();
  EXPECT_EQ(child_count(bare), 1U);
  EXPECT_EQ(built, (std::vector<std::string>{"then", "then"}));
}

TEST_F(BuilderOptions, TheEmptyIconSpaceIsTwentyByTwenty) {
  const NodeId column =
      qor_pieces::detail::add_linear_node(root(), 0, qor_pieces::CrossAlignment::Start, false);
  const NodeId space = qor_core::build_any(qor_pieces::empty_icon_space(), column);
  EXPECT_EQ(frame(space), (qor_core::Rect{0, 0, 20, 20}));
  // This has to be an ASSERT: the next check dereferences the result of `first_child`, which needs
  // a child to be there.
  ASSERT_EQ(child_count(space), 1U);
  EXPECT_EQ(frame(*qor_core::with_tree([&](qor_core::Tree& tree) {
              return qor_core::TreeStructure(tree).first_child(space);
            })),
            (qor_core::Rect{0, 0, 20, 20}));
}

TEST_F(BuilderOptions, ATreeSourceAnswersRowsKeysAndParents) {
  struct Row {
    std::string key;
    std::optional<std::string> parent;
  };
  // The three closures answer the rows, a row's key and a row's parent key. Row "a" is a root
  // because its parent is nullopt, and "b" names "a" as its parent.
  const qor_pieces::TreeSource<Row> tree(
      [] {
        return std::vector<Row>{{"a", std::nullopt}, {"b", "a"}};
      },
      [](const Row& row) { return row.key; }, [](const Row& row) { return row.parent; });
  // Each accessor answers a handle to the boxed closure, hence the dereference before the call.
  const std::vector<Row> all = (*tree.rows())();
  // Stops the test before `all[1]` is read from a shorter vector.
  ASSERT_EQ(all.size(), 2U);
  EXPECT_EQ((*tree.key())(all[1]), "b");
  EXPECT_EQ((*tree.parent())(all[0]), std::nullopt);
  EXPECT_EQ((*tree.parent())(all[1]), "a");
}

// The placeholder belongs to a built field and is pushed to the backend when the language changes.
// The delete label belongs to a config that is never built here, so it is checked by reading it
// again.
TEST_F(BuilderOptions, LocalizedPlaceholderAndDeleteLabelFollowTheLanguage) {
  auto text = qor_reactive::Signal<std::string>::create("");
  build(TextField(text).placeholder(text_key("qor_cancel")));
  DeleteAction action = DeleteAction([](std::uint64_t) {})
                            .label(text_key("qor_cancel"))
                            .label(text_key("qor_delete"));
  // No enabled setter was called, so 1 is what a new action starts with. The conversion below
  // turns it into a fixed true.
  EXPECT_EQ(action.enabled(), 1) << "a delete action's flag byte";
  DeleteConfig deletion = std::move(action);
  // `fixed()` answers a pointer that is null when there is no fixed value, so it is asserted
  // before the next line dereferences it.
  ASSERT_NE(deletion.enabled.fixed(), nullptr);
  EXPECT_TRUE(*deletion.enabled.fixed());
  // Without a refusal test the config has no guard at all, rather than one that allows everything.
  EXPECT_FALSE(deletion.guard.has_value());
  ASSERT_EQ(inputs().field_props.size(), 1U);
  // Kept as a copy, so the English text is still at hand for comparison after the language has
  // changed.
  const std::string english = inputs().field_props[0].placeholder;
  EXPECT_EQ(english, localize(text_key("qor_cancel")));
  ASSERT_TRUE(deletion.label.has_value());
  // A text given by key stays reactive instead of being resolved once. The value read also shows
  // that the second `label` call won, since the first gave the cancel text.
  EXPECT_TRUE(deletion.label->is_reactive());
  EXPECT_EQ(deletion.label->read_untracked(), localize(text_key("qor_delete")));
  EXPECT_TRUE(deletion.handler != nullptr);

  qor_localization::set_locale("fr");
  // The built field gets its new placeholder only when pending effects run, so the update is
  // looked for after this call.
  settle();
  const std::string french = localize(text_key("qor_cancel"));
  // If both languages had the same text, the check that follows could not tell an updated
  // placeholder from the old one.
  EXPECT_NE(french, english);
  EXPECT_EQ(inputs().fields.back(), (TextFieldUpdate{TextFieldUpdate::Placeholder{french}}));
  EXPECT_EQ(deletion.label->read_untracked(), localize(text_key("qor_delete")));
}

class ListBuilderOptions : public ListTest {};

// Follows the options through a real List: they are set on builders, converted by the List
// setters, and then asked for through the bound source as the backend would.
TEST_F(ListBuilderOptions, ARowSourceDragOptionsAndADeleteActionReachTheBoundList) {
  using Rows = qor_pieces::KeyedRows<std::string, std::string>;
  auto enabled = qor_reactive::Signal<bool>::create(true);
  std::vector<std::uint64_t> deleted;
  const qor_pieces::ListSource<std::string> rows(
      [] {
        return std::vector<std::string>{"a", "b", "c"};
      },
      [](const std::string& row) { return row; });
  const NodeId list =
      build_owned(qor_pieces::List(qor_pieces::keyed_rows(rows), label_row<Rows>())
                      .reorder(DragOptions([](std::uint64_t, std::uint64_t) {
                               }).refused([](std::uint64_t, std::uint64_t to) {
                                   // Only a drop at position 0 is refused; the guard calls below
                                   // use one move on each side of this rule.
                                   return to == 0;
                                 }).enabled([enabled] { return enabled.get(); }))
                      .delete_rows(DeleteAction([&deleted](std::uint64_t position) {
                                     deleted.push_back(position);
                                   }).label(text_key("qor_delete"))))
          .first;
  ASSERT_EQ(props_seen.size(), 1U);
  EXPECT_TRUE(props_seen[0].reorderable);
  EXPECT_EQ(props_seen[0].delete_label, localize(text_key("qor_delete")));

  const qor_core::SharedListSource source = source_of(list);
  EXPECT_EQ((*source->row_count)(), 3U);
  ASSERT_TRUE(source->reorder.has_value());
  // The bound guard answers the target position, or nullopt when the move may not happen. Moving 2
  // to 0 meets `to == 0` and gives nullopt; moving 0 to 2 gives 2.
  EXPECT_EQ((*source->reorder->guard)(2, 0), std::nullopt) << "refused";
  EXPECT_EQ((*source->reorder->guard)(0, 2), 2U);
  // There is no `settle` before the next check: the guard reads the enabled value when it is
  // called, so switching it off counts at once.
  enabled.set(false);
  EXPECT_EQ((*source->reorder->guard)(0, 2), std::nullopt) << "dragging is off";
  ASSERT_TRUE(source->delete_rows.has_value());
  delete_through_guard(source, 1);
  EXPECT_EQ(deleted, (std::vector<std::uint64_t>{1}));
}

// Three setters are each called twice, and the built list is then driven to show that the second
// closures are the ones in use.
TEST_F(ListBuilderOptions, ListSettersBoxTheirClosuresAndASecondCallReleasesTheFirst) {
  using Rows = qor_pieces::KeyedRows<std::string, std::string>;
  const Token first = std::make_shared<int>(1);
  const Token second = std::make_shared<int>(2);
  std::vector<std::string> seen;
  const qor_pieces::ListSource<std::string> rows(
      [] {
        return std::vector<std::string>{"a", "b", "c"};
      },
      [](const std::string& row) { return row; });
  auto list =
      qor_pieces::List(qor_pieces::keyed_rows(rows), label_row<Rows>())
          .on_select([first, &seen](const std::string& key) { seen.push_back("first " + key); })
          .on_select([second, &seen](const std::string& key) { seen.push_back("select " + key); })
          .selected_positions([first] { return std::vector<std::uint64_t>{0}; })
          .selected_positions([second] { return std::vector<std::uint64_t>{1}; })
          .row_actions([first](std::uint64_t) { return std::vector<qor_pieces::RowAction>{}; })
          .row_actions([second](std::uint64_t) {
            return std::vector<qor_pieces::RowAction>{
                {std::string("Done"), qor::share_fn<void()>([] {})}};
          });
  EXPECT_EQ(holders(first), 0);
  // One holder each for `on_select`, `selected_positions` and `row_actions`. A further copy of any
  // of the closures would make it more.
  EXPECT_EQ(holders(second), 3);

  const NodeId node = build_owned(std::move(list)).first;
  settle();
  // Position 1 comes from the second `selected_positions` closure; the replaced one would have
  // given `select [0]`.
  EXPECT_EQ(list_updates(node), (Calls{"reload", "select [1]"}));
  // The event carries a row position, while the handler receives the row's key: position 2 of a,
  // b, c is "c". The replaced handler would have written "first c".
  send(node, qor_core::TreeEvent(qor_core::TreeEvent::Selected{2}));
  EXPECT_EQ(seen, (std::vector<std::string>{"select c"}));
  const qor_core::SharedListSource source = source_of(node);
  ASSERT_TRUE(source->swipe.has_value());
  // `at` throws on an empty vector, so a list of actions from the replaced closure fails the test
  // instead of reading past the end.
  EXPECT_EQ((*source->swipe->offer)(0, false).at(0).name, "Done");
}

TEST_F(ListBuilderOptions, ASelectionGivenAsASignalReadsAndWritesThroughIt) {
  // The signal holds an item's id and not its position. With ids 10, 20 and 30 in the store, 30 is
  // row 2, which is the selection expected after the build.
  auto selected = qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::uint64_t{30});
  ItemStore store = store_of({10, 20, 30});
  const NodeId list =
      build_owned(
          qor_pieces::List(qor_pieces::StoreRows::all(store), store_row()).selection(selected))
          .first;
  settle();
  EXPECT_EQ(list_updates(list), (Calls{"reload", "select [2]"}));
  // The other direction: selecting row 0 writes that row's id, 10, into the signal.
  send(list, qor_core::TreeEvent(qor_core::TreeEvent::Selected{0}));
  EXPECT_EQ(selected.get_untracked(), std::optional<std::uint64_t>(10));
  // Lets the effects of the row selection finish and drops their calls, so that only those caused
  // by the next `set` are compared.
  settle();
  clear_calls();
  selected.set(std::uint64_t{20});
  settle();
  // A selection changed by the program also scrolls to its row, here row 1 for id 20. The
  // selection present at the build did not scroll.
  EXPECT_EQ(list_updates(list), (Calls{"select [1]", "scroll_to_row 1"}));
}

}  // namespace
}  // namespace qor_pieces_test::builder_options_test
