// The toolbar piece, its closures and the page and toolbar wraps, on the recording backend: the
// core toolbar model's bars and the backend's toolbar calls are the assertions.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "leaves_test_support.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/commands.hpp"
#include "qor_core/toolbar_model.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/decorators/page_wraps.hpp"
#include "qor_pieces/toolbar/toolbar.hpp"
#include "qor_pieces/toolbar/window_scopes.hpp"
#include "qor_reactive/batch.hpp"
#include "qor_reactive/binding.hpp"

namespace qor_pieces_test::toolbar_test {
namespace {

using qor_core::ElementId;
using qor_core::ItemSpec;
using qor_localization_ui::text_key;
using qor_pieces::ChoiceOption;
using qor_pieces::Source;
using qor_pieces::Toolbar;
using qor_pieces::ToolbarItem;
using qor_pieces::ToolbarItems;
namespace kind = qor_pieces::toolbar_kind;

// Each test declares items under a reactive owner, lets the pending effects settle, then checks
// two sides: the item specs the core model holds for the bar and the calls the recording backend
// logged. A test that counts calls clears the log just before the step it measures, so calls from
// the setup stay out of the count. Handlers are reached through the command ids found in the
// specs, without a native widget.
class Toolbars : public LeavesTest {
 protected:
  void SetUp() override {
    LeavesTest::SetUp();
    // The language tests switch to "fr" and expect a change, so each test has to start from
    // another language.
    qor_localization::set_locale("en");
  }
  // Declares in the test's owner, for the main window.
  void declare(ToolbarItems items) {
    // The items belong to `owner`, so disposing it withdraws them. The target window is read at
    // this moment, which is why a test that wants another target pushes a window scope before it
    // builds.
    qor_reactive::with_owner(
        owner, [&] { Toolbar::build(qor_core::current_window_id(), std::move(items)); });
    settle();
  }
  // Returns a fresh copy on each call. A pointer or reference into the result dies with the
  // statement unless the vector is kept in a local, and a later change shows only in a new call.
  static std::vector<ItemSpec> bar() { return qor_core::toolbar_items(); }
  static ElementId eid(std::string text) { return ElementId{std::move(text)}; }
  // What reached the backend's bar: whole item lists and patches of single items.
  std::size_t redeclarations() const { return calls_starting("toolbar-").size(); }
  // This prefix is a longer form of the one redeclarations() uses, so a patch counts in both. The
  // "header-items " calls that the scope test counts are in neither.
  Calls patches() const { return calls_starting("toolbar-patch "); }
};

TEST_F(Toolbars, StaticItemsShowAtOnceAndFollowNothing) {
  std::vector<ToolbarItem> items;
  items.push_back(ToolbarItem::with_text(eid("a"), "Add"));
  // An item made from an id and a kind alone has no text: its label arrives as an empty string and
  // its tooltip as no value.
  items.push_back(ToolbarItem::make(eid("b"), kind::Action{}));
  declare(ToolbarItems::list(std::move(items)));
  // The size is asserted first because indexing a shorter vector below would be undefined
  // behaviour.
  ASSERT_EQ(bar().size(), 2U);
  EXPECT_EQ(bar()[0].label, "Add");
  EXPECT_EQ(bar()[1].label, "");
  EXPECT_EQ(bar()[1].tooltip, std::nullopt);
  EXPECT_EQ(bar()[0].command, 0U);  // no handler: nothing registered
  clear_calls();
  qor_localization::set_locale("fr");
  settle();
  EXPECT_EQ(redeclarations(), 0U);
}

TEST_F(Toolbars, AReactiveLabelFollowsTheLanguageWithOneRedeclaration) {
  declare(ToolbarItems::single(ToolbarItem::localized(eid("undo"), text_key("qor_undo"))));
  // Taken before the switch and compared for inequality later, so the test depends on the two
  // texts being different and not on their wording.
  const std::string english = bar().at(0).label;
  clear_calls();
  qor_localization::set_locale("fr");
  settle();
  EXPECT_NE(bar().at(0).label, english);
  EXPECT_EQ(redeclarations(), 1U);
  clear_calls();
  qor_localization::set_locale("fr");  // the same language: nothing changed
  settle();
  EXPECT_EQ(redeclarations(), 0U);
}

TEST_F(Toolbars, ADynamicTooltipOfTheSecondItemRedeclaresBothWithTheFirstUnchanged) {
  auto tip = qor_reactive::Signal<std::string>::create("one");
  std::vector<ToolbarItem> items;
  items.push_back(ToolbarItem::with_text(eid("a"), "A"));
  ToolbarItem second = ToolbarItem::with_text(eid("b"), "B");
  // The signal is read inside the closure, so the read is tracked and a later write to `tip`
  // reaches this item. A plain string read beforehand would stay "one".
  second.tooltip_text = Source<std::string>::reactive([tip] { return tip.get(); });
  items.push_back(std::move(second));
  declare(ToolbarItems::list(std::move(items)));
  clear_calls();
  tip.set("two");
  settle();
  ASSERT_EQ(bar().size(), 2U);
  EXPECT_EQ(bar()[0].label, "A");
  EXPECT_EQ(bar()[1].tooltip, "two");
  // Compares the complete list of toolbar calls, not just a count: a single patch naming b, so
  // neither a whole item list nor a patch for a was sent.
  EXPECT_EQ(calls_starting("toolbar-"), (Calls{"toolbar-patch " + name(root()) + " 6 b"}));
}

TEST_F(Toolbars, DisposingTheBuildingOwnerRemovesTheItems) {
  declare(ToolbarItems::single(ToolbarItem::with_text(eid("a"), "A")));
  ASSERT_EQ(bar().size(), 1U);
  qor_reactive::dispose_owner(owner);
  // Gives the fixture a live owner again in place of the disposed one.
  owner = qor_reactive::create_child_owner();
  settle();
  EXPECT_TRUE(bar().empty());
}

TEST_F(Toolbars, AClickReachesTheHandlerOnce) {
  auto count = std::make_shared<int>(0);
  declare(ToolbarItems::single(ToolbarItem::with_text(eid("tb_add"), "Add")
                                   .symbol(qor_core::Symbol::Add)
                                   .action(qor::share_fn<void()>([count] { ++*count; }))));
  ASSERT_EQ(bar().size(), 1U);
  EXPECT_EQ(bar()[0].icon, qor_core::ItemIcon(std::uint8_t{0}));
  // The click is simulated through the command id in the spec. An item without a handler has
  // command 0, so this also needs the handler to have been registered.
  qor_core::menu_activate(bar()[0].command);
  settle();
  EXPECT_EQ(*count, 1);
}

// With 3 options a held index of 7 is declared as 2, the last valid index. With no options there
// is no last index, and the result is 0 instead of an underflow from 0 - 1. An index in range, 1
// of 3, passes unchanged.
TEST_F(Toolbars, AChoiceClampsItsFirstIndexAndIgnoresAnIndexPastItsOptions) {
  struct Case {
    std::size_t options;
    std::uint64_t held;
    std::size_t declared;
  };
  for (const Case& c : {Case{3, 7, 2}, Case{0, 7, 0}, Case{3, 1, 1}}) {
    SCOPED_TRACE(c.options);
    auto selected = qor_reactive::Signal<std::uint64_t>::create(c.held);
    std::vector<ChoiceOption> options(c.options);
    for (auto& option : options) option.label = Source<std::string>("x");
    // Each case has its own owner, disposed at the end of the pass. Otherwise the earlier picker
    // would still be in the bar and at(0) would read that one in the next pass.
    const qor_reactive::OwnerKey scope = qor_reactive::create_child_owner();
    qor_reactive::with_owner(scope, [&] {
      Toolbar::build(
          qor_core::current_window_id(),
          ToolbarItems::single(ToolbarItem::make(
              eid("pick"),
              kind::Choice{std::move(options),
                           qor_reactive::Binding<std::uint64_t>::from_signal(selected)})));
    });
    settle();
    const std::vector<ItemSpec> items = bar();  // a copy: the pointer below reads into it
    const auto* picker = std::get_if<qor_core::item::Picker>(&items.at(0).kind);
    // get_if gives null when the item is of another kind, so the test stops here before the
    // pointer is used.
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->selected, c.declared);
    qor_reactive::dispose_owner(scope);
    settle();
  }
}

TEST_F(Toolbars, ASelectionEqualToTheOptionCountChangesNothingInTheBar) {
  auto selected = qor_reactive::Signal<std::uint64_t>::create(0);
  std::vector<ChoiceOption> options(3);
  declare(ToolbarItems::single(ToolbarItem::make(
      eid("pick"), kind::Choice{std::move(options),
                                qor_reactive::Binding<std::uint64_t>::from_signal(selected)})));
  selected.set(1);
  settle();
  EXPECT_EQ(std::get<qor_core::item::Picker>(bar().at(0).kind).selected, 1U);
  // Three options have the indices 0 to 2, so 3 is the first one out of range. A later change to
  // it is ignored and the bar stays at 1, whereas an out-of-range index held at declaration is
  // clamped.
  selected.set(3);
  settle();
  EXPECT_EQ(std::get<qor_core::item::Picker>(bar().at(0).kind).selected, 1U);
  // A valid index after the ignored one shows that the picker still follows its binding.
  selected.set(0);
  settle();
  EXPECT_EQ(std::get<qor_core::item::Picker>(bar().at(0).kind).selected, 0U);
}

TEST_F(Toolbars, AToggleSendsAPatchOnlyWhenItsBindingChanges) {
  auto on = qor_reactive::Signal<bool>::create(false);
  declare(ToolbarItems::single(
      ToolbarItem::make(eid("t"), kind::Toggle{qor_reactive::Binding<bool>::from_signal(on)})));
  clear_calls();
  // Writes the value the signal already holds, which must not reach the backend. The log is not
  // cleared afterwards, so the single patch expected below belongs to the change to true.
  on.set(false);
  settle();
  EXPECT_TRUE(patches().empty());
  on.set(true);
  settle();
  EXPECT_EQ(patches().size(), 1U);
  EXPECT_EQ(std::get<qor_core::item::Toggle>(bar().at(0).kind).on, true);
}

// A toggle whose binding is disposed while its effect lives on skips its runs instead of
// panicking on the disposed read.
TEST_F(Toolbars, AToggleOutlivingItsBindingSkipsItsRuns) {
  auto on = qor_reactive::Signal<bool>::create(false);
  // The binding gets an owner of its own while the signal is made outside it and the toggle is
  // declared under the test's owner. Disposing this one owner therefore ends the binding alone,
  // and the write to `on` below still has a live signal.
  const qor_reactive::OwnerKey binding_owner = qor_reactive::create_child_owner();
  auto binding = qor_reactive::with_owner(
      binding_owner, [&] { return qor_reactive::Binding<bool>::from_signal(on); });
  declare(ToolbarItems::single(ToolbarItem::make(eid("t"), kind::Toggle{binding})));
  qor_reactive::dispose_owner(binding_owner);
  clear_calls();
  on.set(true);
  settle();
  EXPECT_TRUE(patches().empty());
  EXPECT_FALSE(log->contains("disposed"));
  // The item itself stays in the bar; only its updates stop.
  ASSERT_EQ(bar().size(), 1U);
}

TEST_F(Toolbars, ADynamicEnabledSourceSendsAPatchAtDeclaration) {
  auto enabled = qor_reactive::Signal<bool>::create(true);
  ToolbarItem item = ToolbarItem::with_text(eid("e"), "E");
  item.enabled = Source<bool>::reactive([enabled] { return enabled.get(); });
  // Cleared before the declaration, not after it, because the patch sent while declaring is part
  // of what is counted.
  clear_calls();
  declare(ToolbarItems::single(std::move(item)));
  EXPECT_EQ(patches().size(), 1U);
  enabled.set(false);
  settle();
  // The count is cumulative: one patch from the declaration, although the source began as true,
  // and one from the change to false.
  EXPECT_EQ(patches().size(), 2U);
  EXPECT_FALSE(bar().at(0).enabled);
}

TEST_F(Toolbars, AReactiveListReplacesItsItemsAndDropsTheOldHandlers) {
  auto count = qor_reactive::Signal<int>::create(2);
  auto commands = std::make_shared<std::vector<qor_core::CommandId>>();
  declare(ToolbarItems::reactive(qor::share_fn<std::vector<ToolbarItem>()>([count] {
    std::vector<ToolbarItem> items;
    // The loop condition reads the signal at least once even for a count of 0, so the list keeps
    // following it when it is empty.
    for (int i = 0; i < count.get(); ++i) {
      items.push_back(
          ToolbarItem::with_text(eid(fmt::format("i{}", i)), "I").action(qor::share_fn<void()>([] {
          })));
    }
    return items;
  })));
  ASSERT_EQ(bar().size(), 2U);
  // Keeps the command id of i1, which is gone once the count drops to 1. A shorter bar alone would
  // not prove that its handler was released too.
  const qor_core::CommandId old_second = bar()[1].command;
  count.set(1);
  settle();
  EXPECT_EQ(bar().size(), 1U);
  EXPECT_FALSE(qor_core::menu_handler(old_second).has_value());
}

TEST_F(Toolbars, TheSidebarToggleTogglesTheSplitPaneOfItsNode) {
  // The item is inspected directly and not declared, so its label source is read untracked and its
  // handler is called by hand.
  const ToolbarItem toggle = qor_pieces::sidebar_toggle(root());
  EXPECT_EQ(toggle.id, "qor::sidebar_toggle");
  EXPECT_EQ(toggle.label->read_untracked(), qor_localization::tr("qor_toggle_sidebar"));
  EXPECT_EQ(toggle.icon, qor_pieces::ToolbarIcon(qor_core::ButtonIcon(
                             static_cast<std::uint8_t>(qor_core::Symbol::Sidebar))));
  EXPECT_EQ(toggle.placement, qor_core::ToolbarPlacement::Start);
  clear_calls();
  (*toggle.handler)();
  EXPECT_EQ(calls_starting("toggle-split-pane ").size(), 1U);
}

// Wraps: content first, then the chrome in the order the wraps were added.
TEST_F(Toolbars, PageThenToolbarDeclareAfterTheContentFirstAddedFirst) {
  const auto search = qor_reactive::Signal<std::string>::create("");
  const NodeId node =
      build(TestLabel("Items")
                .page(qor_pieces::PageOptions{}
                          .search_prompt(text_key("search_items"))
                          .search(qor_reactive::Binding<std::string>::from_signal(search)))
                .toolbar(ToolbarItem::with_text(eid("tb_add"), "Add")));
  settle();
  EXPECT_EQ(parent(node), root());
  // Declarations keep their order in the bar: the page's search field, then the toolbar's item.
  ASSERT_EQ(bar().size(), 2U);
  // The page wrap was added before the toolbar wrap, so its search field comes first.
  EXPECT_EQ(bar()[0].id, "qor::search");
  EXPECT_EQ(bar()[1].id, "tb_add");
  // Outside any window scope the items go to the main window's bar.
  EXPECT_EQ(qor_core::current_window_id(), (qor_core::BarKey{0, qor_core::main_window_id()}));
}

TEST_F(Toolbars, AToolbarWrapInsideAWindowScopeDeclaresForThatScope) {
  // The scope has to be open while the piece is built, since that is when the toolbar wrap picks
  // its target. The item keeps this pane after the pop. The scope has no predicate, and its item
  // is shown.
  qor_core::push_window_scope(root(), root(), nullptr, qor_core::ToolbarPane::ContentList);
  const NodeId node = build(TestLabel("Page").toolbar(ToolbarItem::with_text(eid("x"), "X")));
  qor_core::pop_window_scope();
  settle();
  (void)node;
  ASSERT_EQ(bar().size(), 1U);
  EXPECT_EQ(bar()[0].pane, qor_core::ToolbarPane::ContentList);
}

}  // namespace
}  // namespace qor_pieces_test::toolbar_test

namespace qor_pieces_test::toolbar_test {
namespace {

TEST_F(Toolbars, TheNavRootDeclaresItsSidebarToggleUnlessTheToolbarIsUnsupported) {
  using qor_core::SupportLevel;
  for (SupportLevel support : {SupportLevel::Supported, SupportLevel::Unsupported}) {
    SCOPED_TRACE(static_cast<int>(support));
    script().capabilities[qor_core::Cap::Toolbar] = support;
    const qor_reactive::OwnerKey scope = qor_reactive::create_child_owner();
    std::vector<ToolbarItems> collected;
    // The extra item stands for toolbar items collected elsewhere. It has to appear at both
    // support levels, so only the sidebar toggle depends on the capability.
    collected.push_back(ToolbarItems::single(ToolbarItem::with_text(eid("extra"), "Extra")));
    qor_reactive::with_owner(scope, [&] {
      qor_pieces::build_nav_root_in_scope(
          qor_pieces::RegionScope{root(), std::nullopt, nullptr, qor_core::ToolbarPane::Sidebar},
          root(), root(), qor_pieces::ToolbarTarget{1, root()}, true, std::move(collected),
          TestLabel("nav").into_any());
    });
    settle();
    // The ids are compared as a whole list, which checks the order, toggle before extra, as well
    // as the absence of the toggle.
    std::vector<std::string> ids;
    for (const ItemSpec& item : bar()) ids.push_back(item.id);
    if (support == SupportLevel::Supported) {
      EXPECT_EQ(ids, (std::vector<std::string>{"qor::sidebar_toggle", "extra"}));
    } else {
      EXPECT_EQ(ids, (std::vector<std::string>{"extra"}));
    }
    EXPECT_EQ(qor_core::current_window_pane(),
              qor_core::ToolbarPane::Window);  // the scope was popped
    // Empties the bar for the next pass. Without this the toggle from the supported pass would
    // still be listed in the unsupported one.
    qor_reactive::dispose_owner(scope);
    settle();
  }
}

}  // namespace
}  // namespace qor_pieces_test::toolbar_test

namespace qor_pieces_test::toolbar_test {
namespace {

// The native toggle follows the closure, not the click: a click while the closure stays false
// runs the handler and puts the shown state back to false.
TEST_F(Toolbars, AToggleShowingFollowsItsClosureNotTheClick) {
  auto showing = qor_reactive::Signal<bool>::create(false);
  auto runs = std::make_shared<int>(0);
  ToolbarItem item = ToolbarItem::make(
      eid("side"), kind::ToggleShowing{qor::share_fn<bool()>([showing] { return showing.get(); })});
  // The handler only counts and does not write `showing`, so the closure's answer stays false
  // after the click.
  item.handler = qor::share_fn<void()>([runs] { ++*runs; });
  declare(ToolbarItems::single(std::move(item)));
  const qor_core::CommandId command = bar().at(0).command;
  // The event carries the state the native toggle would have after the click, here on. The model
  // must end up with the closure's false all the same.
  qor_core::toolbar_activate(command, qor_core::ToolbarEvent(true));
  settle();
  EXPECT_EQ(*runs, 1);
  EXPECT_FALSE(std::get<qor_core::item::Toggle>(bar().at(0).kind).on);
  showing.set(true);
  settle();
  EXPECT_TRUE(std::get<qor_core::item::Toggle>(bar().at(0).kind).on);
}

TEST_F(Toolbars, AChoiceClickWritesItsBindingThenRunsTheHandler) {
  auto selected = qor_reactive::Signal<std::uint64_t>::create(0);
  // 99 is no index of the three options, so the final value tells the cases apart: 99 if the
  // handler did not run, 0 if it ran before the binding was written, 2 if it ran after.
  auto seen_in_handler = std::make_shared<std::uint64_t>(99);
  ToolbarItem item = ToolbarItem::make(
      eid("pick"), kind::Choice{std::vector<ChoiceOption>(3),
                                qor_reactive::Binding<std::uint64_t>::from_signal(selected)});
  item.handler = qor::share_fn<void()>(
      [selected, seen_in_handler] { *seen_in_handler = selected.get_untracked(); });
  declare(ToolbarItems::single(std::move(item)));
  // The picked index travels as a floating-point number and is written to the binding as the
  // integer 2.
  qor_core::toolbar_activate(bar().at(0).command, qor_core::ToolbarEvent(2.0));
  settle();
  EXPECT_EQ(selected.get_untracked(), 2U);
  EXPECT_EQ(*seen_in_handler, 2U);
}

}  // namespace
}  // namespace qor_pieces_test::toolbar_test

namespace qor_pieces_test::toolbar_test {
namespace {

// A window scope's predicate decides which declarations the bars show, and what it reads when
// they are rebuilt. A rebuild that finds nothing new sends nothing, so each count first makes the
// model forget what the backend shows: a rebuild then re-sends the whole bar, one backend call per
// rebuild.
TEST_F(Toolbars, TheScopePredicateShowsItsItemsAndRebuildsTheBarsOncePerChangeAndPerBatch) {
  auto selected = qor_reactive::Signal<int>::create(1);
  auto unrelated = qor_reactive::Signal<int>::create(0);
  auto reads = std::make_shared<int>(0);
  // Counts its own runs, so the end of the test can tell whether anything still evaluates it. Only
  // `selected` is read here, which makes it the only signal that may cause a rebuild.
  qor_core::ScopeHandle guard = qor::share_fn<bool()>([selected, reads] {
    ++*reads;
    return selected.get() != 0;
  });
  // A weak reference does not keep the predicate alive, and the strong one is moved into the scope
  // below. Once the scope is popped and the page disposed, expiry proves that the declaration let
  // go of it.
  const std::weak_ptr<const std::function<bool()>> weak_guard = guard;
  const qor_reactive::OwnerKey page = qor_reactive::create_child_owner();
  qor_core::push_window_scope(root(), root(), std::move(guard), qor_core::ToolbarPane::Content);
  qor_reactive::with_owner(page, [&] {
    Toolbar::build(qor_core::current_window_id(),
                   ToolbarItems::single(ToolbarItem::with_text(eid("p"), "P")));
  });
  qor_core::pop_window_scope();
  settle();
  ASSERT_EQ(bar().size(), 1U);

  const auto rebuilds_after = [&](const auto& change) {
    // The order matters: forgetting comes before the change so that the rebuild has something to
    // send, and the log is cleared before the change so that only its calls are counted.
    qor_core::forget_sent_items(root());
    clear_calls();
    change();
    settle();
    return calls_starting("header-items ").size();
  };
  // The predicate answers true for both 1 and 2, yet the bar is rebuilt: the rebuild follows the
  // signal that was read, not the answer.
  EXPECT_EQ(rebuilds_after([&] { selected.set(2); }), 1U);
  EXPECT_EQ(rebuilds_after([&] {
              qor_reactive::batch([&] {
                selected.set(3);
                selected.set(4);
              });
            }),
            1U);
  EXPECT_EQ(rebuilds_after([&] { unrelated.set(1); }), 0U);
  // The batch left the signal at 4, so this writes nothing and no rebuild follows.
  EXPECT_EQ(rebuilds_after([&] { selected.set_if_changed(4); }), 0U);

  // While the predicate answers false its items are out of the bar; they come back with it.
  selected.set(0);
  settle();
  EXPECT_TRUE(bar().empty());
  selected.set(1);
  settle();
  EXPECT_EQ(bar().size(), 1U);

  // Disposing the page withdraws its items and stops following the predicate, which the
  // declaration no longer keeps alive.
  qor_reactive::dispose_owner(page);
  settle();
  EXPECT_TRUE(bar().empty());
  EXPECT_TRUE(weak_guard.expired());
  // The write below would run the predicate again if something still followed it, and the counter
  // would rise above this value.
  const int reads_before = *reads;
  selected.set(5);
  settle();
  EXPECT_EQ(*reads, reads_before);
}

TEST_F(Toolbars, AReactiveListRedeclaresOncePerChangeAndPerBatchUntilItsOwnerGoes) {
  auto label = qor_reactive::Signal<std::string>::create("one");
  auto runs = std::make_shared<int>(0);
  declare(ToolbarItems::reactive(qor::share_fn<std::vector<ToolbarItem>()>([label, runs] {
    // Counts the runs of the list closure separately from the backend calls, since a run could
    // also end without sending anything.
    ++*runs;
    std::vector<ToolbarItem> items;
    items.push_back(ToolbarItem::with_text(eid("r"), label.get()));
    return items;
  })));
  ASSERT_EQ(bar().size(), 1U);
  EXPECT_EQ(*runs, 1);

  clear_calls();
  label.set("two");
  settle();
  EXPECT_EQ(bar().at(0).label, "two");
  EXPECT_EQ(*runs, 2);
  EXPECT_EQ(redeclarations(), 1U);

  clear_calls();
  // Two writes in one batch give a single run, the third, which sees only the last value, "four".
  qor_reactive::batch([&] {
    label.set("three");
    label.set("four");
  });
  settle();
  EXPECT_EQ(bar().at(0).label, "four");
  EXPECT_EQ(*runs, 3);
  EXPECT_EQ(redeclarations(), 1U);

  clear_calls();
  label.set_if_changed("four");
  settle();
  EXPECT_EQ(*runs, 3);
  EXPECT_EQ(redeclarations(), 0U);

  qor_reactive::dispose_owner(owner);
  owner = qor_reactive::create_child_owner();
  settle();
  EXPECT_TRUE(bar().empty());
  // With the owner gone this write must not run the closure again: the count stays at 3 and no
  // item returns to the bar.
  label.set("five");
  settle();
  EXPECT_EQ(*runs, 3);
  EXPECT_TRUE(bar().empty());
}

}  // namespace
}  // namespace qor_pieces_test::toolbar_test
