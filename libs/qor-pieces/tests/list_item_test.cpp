/*
 * Exercises ListItem in the two forms it can take, chosen by the capability level the fixture
 * scripts before any item is built. With the capability supported, the item is one "qor.list_item"
 * node: the build fills a ListItemProps, and later changes arrive as ListItemUpdate values. With
 * it unsupported, the item becomes a small tree of layouts, labels and images, which the tests
 * inspect through node kinds, child counts and frames. Most tests follow one path: build under the
 * root, set a signal, call settle, then compare what the scripted hooks or the tree show.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/capabilities.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/structure/list_item.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::list_item_test {
namespace {

using qor_core::ListItemIcon;
using qor_core::ListItemProps;
using qor_core::ListItemUpdate;
using qor_core::Rgba;
using qor_pieces::ListItem;
using qor_pieces::Source;
using U = ListItemUpdate;

// Records what the item hands to the backend, so a test can tell values given at creation (built)
// from changes sent afterwards (sent). Both hooks ignore other node kinds, which lets a test put
// the item inside another node without disturbing the counts.
class NativeListItem : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    // Must be in place before a test body builds an item, because the same ListItem calls give a
    // single native node or a composed tree depending on this level.
    script().capabilities[qor_core::Cap::ListItem] = qor_core::SupportLevel::Supported;
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view kind, qor::AnyRef props) {
          if (kind != "qor.list_item") return;
          // The props are copied, so a test can still inspect them after the hook has returned.
          if (const auto* p = props.get_if<ListItemProps>()) built.push_back(*p);
        });
    script().on_update = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view kind, qor::AnyRef update) {
          if (kind != "qor.list_item") return;
          if (const auto* u = update.get_if<ListItemUpdate>()) sent.push_back(*u);
        });
  }
  void TearDown() override {
    // Both hooks capture this fixture, so they are dropped before the base teardown and nothing
    // that runs there can reach the vectors through them.
    script().on_props = nullptr;
    script().on_update = nullptr;
    PiecesTest::TearDown();
  }
  // The updates of one variant, in order.
  template <class V>
  std::vector<V> sent_of() const {
    std::vector<V> out;
    for (const U& u : sent) {
      // Updates holding another alternative are skipped, not reported. A test that must rule out
      // extra updates therefore also checks the size of sent itself.
      if (const V* v = std::get_if<V>(&u.change)) out.push_back(*v);
    }
    return out;
  }

  // One entry per native item in build order, so the second item built in a test is built[1].
  std::vector<ListItemProps> built;
  // Grows for the whole test and is never cleared, so each expected count includes updates sent
  // during the build and by earlier steps.
  std::vector<ListItemUpdate> sent;
};

TEST_F(NativeListItem, AStaticTitleAloneIsOneNodeWithEmptyOptions) {
  const NodeId item = ListItem("Groceries").build(root());
  EXPECT_EQ(calls_starting("create "), (Calls{"create " + name(item) + " qor.list_item"}));
  ASSERT_EQ(built.size(), 1U);
  EXPECT_EQ(built[0].title, "Groceries");
  EXPECT_EQ(built[0].subtitle, "");
  EXPECT_EQ(built[0].detail, "");
  EXPECT_FALSE(built[0].icon.has_value());
  // The tint has a separate numeric flag beside the colour, unlike the icon, whose absence is an
  // empty optional.
  EXPECT_EQ(built[0].has_tint, 0U);
  EXPECT_FALSE(built[0].check_mark);
  EXPECT_EQ(child_count(item), 0U);
}

TEST_F(NativeListItem, PropsCarryTheCurrentValuesOfEveryOption) {
  auto checked = qor_reactive::Signal<bool>::create(true);
  ListItem("Note")
      .subtitle(Source<std::string>::reactive([] { return std::string("sub"); }))
      .detail(std::string("3"))
      .icon(qor_core::Symbol::Check)
      .tint(Rgba{1, 0, 0, 1})
      .check_mark(Source<bool>::reactive([checked] { return checked.get(); }))
      .build(root());
  ASSERT_EQ(built.size(), 1U);
  EXPECT_EQ(built[0].subtitle, "sub");
  EXPECT_EQ(built[0].detail, "3");
  // A symbol travels as a number and a named icon as text. Symbol::Check must arrive here as 43 in
  // the numeric form.
  EXPECT_EQ(built[0].icon, std::optional<ListItemIcon>(ListItemIcon{std::uint8_t{43}}));
  EXPECT_EQ(built[0].has_tint, 1U);
  EXPECT_EQ(built[0].tint, (Rgba{1, 0, 0, 1}));
  EXPECT_TRUE(built[0].check_mark);
  // Gives the reactive subtitle and check mark a chance to run after the build; their values
  // already match the props, so no update may follow.
  settle();
  EXPECT_TRUE(sent.empty()) << "values equal to the props send nothing";
}

TEST_F(NativeListItem, TextsSendOnlyRealChanges) {
  auto title = qor_reactive::Signal<std::string>::create("a");
  auto detail = qor_reactive::Signal<std::string>::create("1");
  ListItem(Source<std::string>::reactive([title] { return title.get(); }))
      .detail(Source<std::string>::reactive([detail] { return detail.get(); }))
      .build(root());
  // Sets the value the title already has. It must not produce an update, even though the signal
  // was written.
  title.set("a");
  settle();
  EXPECT_TRUE(sent.empty());
  title.set("b");
  detail.set("2");
  // Both signals are written before a single settle, and each field still gets its own update.
  settle();
  ASSERT_EQ(sent_of<U::Title>().size(), 1U);
  EXPECT_EQ(sent_of<U::Title>()[0].text, "b");
  ASSERT_EQ(sent_of<U::Detail>().size(), 1U);
  EXPECT_EQ(sent_of<U::Detail>()[0].text, "2");
  // Two updates in total: one title and one detail, with nothing else beside them.
  EXPECT_EQ(sent.size(), 2U);
}

TEST_F(NativeListItem, ATintWithANaNComponentIsSentOnEveryRun) {
  auto tick = qor_reactive::Signal<int>::create(0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ListItem("t")
      .tint(Source<Rgba>::reactive([tick, nan] {
        // The value is thrown away; the read only makes the tint depend on tick, so that each new
        // tick runs the function again.
        tick.get();
        return Rgba{nan, 0, 0, 1};
      }))
      .build(root());
  // No settle comes before this check, so the first update is already sent during the build.
  EXPECT_EQ(sent_of<U::TintColor>().size(), 1U) << "NaN never equals the props colour";
  tick.set(1);
  settle();
  tick.set(2);
  settle();
  // One update from the build plus one for each of the two ticks makes three. A NaN compares
  // unequal even to itself, so the comparison with the last colour never suppresses a send.
  EXPECT_EQ(sent_of<U::TintColor>().size(), 3U);
}

TEST_F(NativeListItem, AReactiveIconSendsOnlyANewName) {
  auto text = qor_reactive::Signal<std::string>::create("kind_note");
  ListItem("i").icon(Source<std::string>::reactive([text] { return text.get(); })).build(root());
  text.set("kind_note");
  settle();
  EXPECT_TRUE(sent.empty()) << "the same text again sends nothing";
  text.set("kind_idea");
  settle();
  ASSERT_EQ(sent_of<U::Icon>().size(), 1U);
  EXPECT_EQ(sent_of<U::Icon>()[0].icon, std::optional<ListItemIcon>(ListItemIcon{"kind_idea"}));
}

TEST_F(NativeListItem, AnIconSwitchingFromASymbolToANameIsSent) {
  auto named = qor_reactive::Signal<bool>::create(false);
  ListItem("i")
      .icon(Source<ListItemIcon>::reactive([named] {
        // Switches between the two forms of an icon, so the comparison must notice a change of
        // form as well as a change of value within one form.
        return named.get() ? ListItemIcon{"kind_todo"} : ListItemIcon{std::uint8_t{43}};
      }))
      .build(root());
  ASSERT_EQ(built.size(), 1U);
  EXPECT_EQ(built[0].icon, std::optional<ListItemIcon>(ListItemIcon{std::uint8_t{43}}));
  named.set(true);
  settle();
  // Repeats the value just set; the count of one below shows that the name is not sent twice.
  named.set(true);
  settle();
  ASSERT_EQ(sent_of<U::Icon>().size(), 1U);
  EXPECT_EQ(sent_of<U::Icon>()[0].icon, std::optional<ListItemIcon>(ListItemIcon{"kind_todo"}));
}

TEST_F(NativeListItem, TextChangesRemeasureIconAndTintChangesDoNot) {
  auto title = qor_reactive::Signal<std::string>::create("a");
  auto look = qor_reactive::Signal<int>::create(0);
  // The probe is the layout of the item's parent and records the proposals it is measured with, so
  // an entry there means that the row's change caused a new measurement.
  auto probe = std::make_shared<ProbeLayout>(qor_core::Size{300, 44});
  const NodeId holder = Probe(probe).build(root());
  ListItem(Source<std::string>::reactive([title] { return title.get(); }))
      .icon(Source<std::string>::reactive([look] { return std::to_string(look.get()); }))
      .tint(Source<Rgba>::reactive([look] {
        return Rgba{0, 0, look.get() * 0.1, 1};
      }))
      .build(holder);
  // Finishes the layout work left by the build. Only then is the record cleared, so that later
  // entries can come only from the changes below.
  qor_core::relayout();
  probe->proposals.clear();
  look.set(1);
  settle();
  qor_core::relayout();
  // One write to look changes two fields: the icon text goes from "0" to "1" and the tint's blue
  // from 0 to 0.1, giving two updates.
  EXPECT_EQ(sent.size(), 2U);
  EXPECT_TRUE(probe->proposals.empty()) << "icon and tint keep the row's size";
  title.set("b");
  settle();
  qor_core::relayout();
  // The two earlier updates plus the new title.
  EXPECT_EQ(sent.size(), 3U);
  EXPECT_FALSE(probe->proposals.empty()) << "a new title asks for a re-measure";
}

TEST_F(NativeListItem, ACheckMarkTurningTrueIsSent) {
  auto checked = qor_reactive::Signal<bool>::create(false);
  ListItem("c")
      .check_mark(Source<bool>::reactive([checked] { return checked.get(); }))
      .build(root());
  EXPECT_TRUE(sent.empty());
  checked.set(true);
  settle();
  checked.set(true);
  settle();
  ASSERT_EQ(sent_of<U::CheckMark>().size(), 1U);
  EXPECT_TRUE(sent_of<U::CheckMark>()[0].checked);
}

TEST_F(NativeListItem, AnAccessoryFillsTheTrailingPlaceAndAChangeFromTextToFlagIsSent) {
  using qor_core::ListItemAccessory;
  // One source supplies either a text or a flag. At the build it is split over the detail and
  // check_mark props, while later changes travel as a single Accessory update.
  auto accessory = qor_reactive::Signal<ListItemAccessory>::create(std::string("3"));
  ListItem("a")
      .accessory(Source<ListItemAccessory>::reactive([accessory] { return accessory.get(); }))
      .build(root());
  ASSERT_EQ(built.size(), 1U);
  EXPECT_EQ(built[0].detail, "3");
  EXPECT_FALSE(built[0].check_mark);
  accessory.set(std::string("3"));
  settle();
  EXPECT_TRUE(sent.empty()) << "the same text sends nothing";
  accessory.set(true);
  settle();
  accessory.set(true);
  settle();
  accessory.set(std::string("4"));
  settle();
  const std::vector<U::Accessory> changes = sent_of<U::Accessory>();
  // After the build with "3" the writes are "3", true, true, "4". Only the step from "3" to true
  // and the step from true to "4" are changes, hence two updates.
  ASSERT_EQ(changes.size(), 2U);
  EXPECT_EQ(changes[0].accessory, ListItemAccessory{true});
  EXPECT_EQ(changes[1].accessory, ListItemAccessory{std::string("4")});

  ListItem("b").accessory(ListItemAccessory{true}).build(root());
  ASSERT_EQ(built.size(), 2U);
  // A flag leaves the detail text empty, the mirror of the text case above, where check_mark
  // stayed false.
  EXPECT_EQ(built[1].detail, "");
  EXPECT_TRUE(built[1].check_mark);
}

TEST_F(NativeListItem, InsetsHoldingANaNAreSentOnEveryRun) {
  using qor_core::ListItemInsets;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto insets = qor_reactive::Signal<ListItemInsets>::create(ListItemInsets{5, 12, 5, 12});
  ListItem("i")
      .insets(Source<ListItemInsets>::reactive([insets] { return insets.get(); }))
      .build(root());
  ASSERT_EQ(built.size(), 1U);
  EXPECT_EQ(built[0].insets, (ListItemInsets{5, 12, 5, 12}));
  // Equal finite insets are compared by value and send nothing, which sets the baseline for the
  // NaN case.
  insets.set(ListItemInsets{5, 12, 5, 12});
  settle();
  EXPECT_TRUE(sent.empty());
  // The same insets are written three times. The NaN makes each write differ from the one before,
  // so all three are sent.
  for (int run = 0; run < 3; ++run) {
    insets.set(ListItemInsets{5, nan, 5, 12});
    settle();
  }
  EXPECT_EQ(sent_of<U::Insets>().size(), 3U);
  ListItem("d").build(root());
  ASSERT_EQ(built.size(), 2U);
  EXPECT_EQ(built[1].insets, ListItemInsets{}) << "without insets the row keeps its own";
}

}  // namespace
}  // namespace qor_pieces_test::list_item_test

namespace qor_pieces_test::list_item_test {
namespace {

// Forces the composed form of the item and supplies helpers that find its parts by walking the
// tree, since the number of wrapper nodes around the row is not fixed by the tests.
class CompositeListItem : public PiecesTest {
 protected:
  void SetUp() override {
    PiecesTest::SetUp();
    script().capabilities[qor_core::Cap::ListItem] = qor_core::SupportLevel::Unsupported;
  }
  // The children of `node` in order: nodes are numbered as they are made, children appended.
  std::vector<NodeId> children(NodeId node) {
    std::vector<NodeId> out;
    // Tries each id of version 1 with an index from 1 to 399 and keeps those whose parent matches.
    // A node outside that range is not found, so a test's tree has to stay within it.
    for (std::uint32_t i = 1; i < 400; ++i) {
      const NodeId candidate{1, i};  // version, index
      if (parent(candidate) == node) out.push_back(candidate);
    }
    return out;
  }
  std::string kind(NodeId node) {
    return qor_core::with_tree([&](qor_core::Tree& t) {
      // Copies the kind into an owned string before with_tree returns; a node without a kind gives
      // an empty string.
      return std::string(qor_core::TreeStructure(t).kind(node).value_or(""));
    });
  }
  // The row: the first node below `item` with four children.
  NodeId row(NodeId item) {
    // Steps down through wrappers with exactly one child and stops at the first node with none or
    // several. The count of four is not checked here, so tests that rely on it assert it
    // themselves.
    NodeId node = item;
    while (child_count(node) == 1 && children(node).size() == 1) node = children(node)[0];
    return node;
  }
  // An unused part is a layout node without children. It keeps its place in the row, so the
  // indexes of the other parts do not shift.
  bool empty_slot(NodeId node) { return kind(node) == "qor.layout" && child_count(node) == 0; }
};

TEST_F(CompositeListItem, AnItemWithATitleAloneStillHasFourParts) {
  const NodeId item = ListItem("Groceries").build(root());
  EXPECT_TRUE(calls_starting("create " + name(item) + " qor.list_item").empty());
  // The order is fixed: icon, text column, detail, check mark.
  const std::vector<NodeId> parts = children(row(item));
  ASSERT_EQ(parts.size(), 4U);
  EXPECT_TRUE(empty_slot(parts[0]));
  EXPECT_TRUE(empty_slot(parts[2]));
  EXPECT_TRUE(empty_slot(parts[3]));
  // The text column: the title label and the subtitle's empty slot.
  NodeId column = parts[1];
  while (child_count(column) == 1 && children(column).size() == 1) column = children(column)[0];
  // The column may sit inside single-child wrappers, so it is reached by the same descent as the
  // row.
  const std::vector<NodeId> texts = children(column);
  ASSERT_EQ(texts.size(), 2U);
  EXPECT_EQ(kind(texts[0]), "qor.label");
  EXPECT_TRUE(empty_slot(texts[1]));
}

TEST_F(CompositeListItem, ASymbolWithoutADrawingLeavesAnEmptySpaceAndSymbolsAreNeverTinted) {
  std::vector<qor_core::ImageProps> images;
  script().on_props =
      qor::share_fn<void(std::string_view, qor::AnyRef)>([&](std::string_view, qor::AnyRef props) {
        if (const auto* p = props.get_if<qor_core::ImageProps>()) images.push_back(*p);
      });
  const NodeId blank = ListItem("a").icon(qor_core::Symbol::Text).build(root());
  const NodeId icon = children(row(blank))[0];
  // This symbol creates no image at all, yet its slot still takes up 20 by 20.
  EXPECT_TRUE(images.empty());
  const qor_core::Rect space = frame(icon);
  EXPECT_EQ(space.width, 20);
  EXPECT_EQ(space.height, 20);

  ListItem("b").icon(qor_core::Symbol::Check).tint(Rgba{1, 0, 0, 1}).build(root());
  ASSERT_EQ(images.size(), 1U);
  // The item was given a red tint, but the image made for a symbol must carry none.
  EXPECT_FALSE(images[0].tint.has_value());
  // The hook refers to the local vector, so it is removed before that vector goes out of scope.
  script().on_props = nullptr;
}

TEST_F(CompositeListItem, TheCheckImageFollowsTheCheckMark) {
  auto checked = qor_reactive::Signal<bool>::create(true);
  ListItem("c")
      .check_mark(Source<bool>::reactive([checked] { return checked.get(); }))
      .build(root());
  // Counts image creations in the recorded calls since the last clear_calls, not the images
  // currently in the tree.
  auto images = [this] {
    std::size_t n = 0;
    for (const std::string& line : calls_starting("create ")) {
      if (line.ends_with(" qor.image")) ++n;
    }
    return n;
  };
  EXPECT_EQ(images(), 1U);
  // Drops the creation from the build, so the count of one at the end can only come from switching
  // the mark on again.
  clear_calls();
  checked.set(false);
  settle();
  // Unchecking removes a node from the tree instead of merely hiding the image.
  EXPECT_EQ(calls_starting("detach ").size(), 1U);
  checked.set(true);
  settle();
  EXPECT_EQ(images(), 1U) << "built again";
}

TEST_F(CompositeListItem, ANamedIconFollowsAReactiveTint) {
  std::vector<qor_core::ImageUpdate> tints;
  script().on_update =
      qor::share_fn<void(std::string_view, qor::AnyRef)>([&](std::string_view, qor::AnyRef update) {
        const auto* u = update.get_if<qor_core::ImageUpdate>();
        // An ImageUpdate can hold other kinds of change; only tint changes are kept for counting.
        if (u != nullptr && std::holds_alternative<qor_core::ImageTintUpdate>(*u)) {
          tints.push_back(*u);
        }
      });
  auto blue = qor_reactive::Signal<double>::create(0.5);
  ListItem("n")
      .icon(Source<std::string>(std::string("kind_note")))
      .tint(Source<Rgba>::reactive([blue] {
        return Rgba{0, 0, blue.get(), 1};
      }))
      .build(root());
  settle();
  // The build may itself send tint updates, so the test counts from here and expects exactly one
  // more after the change.
  const std::size_t at_build = tints.size();
  blue.set(1.0);
  settle();
  ASSERT_EQ(tints.size(), at_build + 1);
  EXPECT_EQ(std::get<qor_core::ImageTintUpdate>(tints.back()).tint,
            std::optional<qor_core::Color>(Rgba{0, 0, 1.0, 1}));
  script().on_update = nullptr;
}

TEST_F(CompositeListItem, AnAccessoryShowsAsTheDetailTextOrTheCheckImage) {
  using qor_core::ListItemAccessory;
  auto accessory = qor_reactive::Signal<ListItemAccessory>::create(std::string("7"));
  const NodeId item =
      ListItem("a")
          .accessory(Source<ListItemAccessory>::reactive([accessory] { return accessory.get(); }))
          .build(root());
  // The parts are looked up once and used again after the accessory changes, so the detail label
  // and the check slot must survive the switch and only their contents may change.
  const std::vector<NodeId> parts = children(row(item));
  ASSERT_EQ(parts.size(), 4U);
  EXPECT_EQ(kind(parts[2]), "qor.label");
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& t) {
              return qor_core::TreeStructure(t).node_snapshot(parts[2]);
            })->text,
            "7");
  EXPECT_EQ(child_count(parts[3]), 0U) << "no check image for a text";
  accessory.set(true);
  settle();
  // The label stays in place with an empty text when the accessory turns into a flag.
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& t) {
              return qor_core::TreeStructure(t).node_snapshot(parts[2]);
            })->text,
            "");
  EXPECT_EQ(child_count(parts[3]), 1U) << "the check image for a set flag";
}

TEST_F(CompositeListItem, TheRowIsAccessiblySelectedWhileChecked) {
  auto checked = qor_reactive::Signal<bool>::create(false);
  const NodeId item = ListItem("c")
                          .check_mark(Source<bool>::reactive([checked] { return checked.get(); }))
                          .build(root());
  // Reads the state afresh from the tree on each call; an item without accessibility information
  // falls back to a default AccessibilityInfo.
  auto selected = [&] {
    return qor_core::with_tree([&](qor_core::Tree& t) {
      return qor_core::TreeAccessibility(t)
          .accessibility(item)
          .value_or(qor_core::AccessibilityInfo{})
          .selected;
    });
  };
  // An unchecked item reports NotSelected, which differs from the Unset of an item that was never
  // given a check mark.
  EXPECT_EQ(selected(), qor_core::SelectedState::NotSelected);
  checked.set(true);
  settle();
  EXPECT_EQ(selected(), qor_core::SelectedState::Selected);
  const NodeId plain = ListItem("p").build(root());
  EXPECT_EQ(qor_core::with_tree([&](qor_core::Tree& t) {
              return qor_core::TreeAccessibility(t)
                  .accessibility(plain)
                  .value_or(qor_core::AccessibilityInfo{})
                  .selected;
            }),
            qor_core::SelectedState::Unset)
      << "an item without a check mark has no selected state";
}

// The insets of a composite row used to be read once at the build: later changes were lost.
TEST_F(CompositeListItem, TheRowFollowsReactiveInsets) {
  using qor_core::ListItemInsets;
  // The values run top, leading, bottom, trailing: 4 and 10 place the content at (10, 4), and 4 +
  // 6 adds 10 to the height.
  auto insets = qor_reactive::Signal<ListItemInsets>::create(ListItemInsets{4, 10, 6, 2});
  const NodeId item =
      ListItem("Groceries")
          .insets(Source<ListItemInsets>::reactive([insets] { return insets.get(); }))
          .build(root());
  // Collects every node from the item down to the row, because the padded node can be at any depth
  // between them.
  std::vector<NodeId> chain{item};
  while (children(chain.back()).size() == 1) chain.push_back(children(chain.back())[0]);
  ASSERT_EQ(children(chain.back()).size(), 4U) << "the row";
  // The node the padding places: the one sitting at (leading, top) in its parent.
  auto origin = [&](NodeId node) { return std::pair{frame(node).x, frame(node).y}; };
  const auto padded = std::find_if(chain.begin(), chain.end(), [&](NodeId node) {
    return origin(node) == std::pair{10.0, 4.0};
  });
  // The iterator is dereferenced from here on, so the test must stop if no node sits at that
  // position.
  ASSERT_NE(padded, chain.end());
  // The height without padding, used as the base for all the later height checks.
  const double inner = frame(*padded).height;
  EXPECT_EQ(frame(item).height, inner + 10);

  insets.set(ListItemInsets{1, 3, 5, 7});
  settle();
  // Checks the same node id as before, so the new insets must move the existing node. With top 1
  // and bottom 5 the item is 6 taller than its content.
  EXPECT_EQ(origin(*padded), (std::pair{3.0, 1.0}));
  EXPECT_EQ(frame(item).height, inner + 6);

  // An inset that is not a finite number above zero counts as none.
  insets.set(ListItemInsets{-2, std::nan(""), 0, 7});
  settle();
  // Top -2 and leading NaN both count as zero, which puts the node at (0, 0). With bottom 0 as
  // well, nothing is added to the height.
  EXPECT_EQ(origin(*padded), (std::pair{0.0, 0.0}));
  EXPECT_EQ(frame(item).height, inner);
}

}  // namespace
}  // namespace qor_pieces_test::list_item_test
