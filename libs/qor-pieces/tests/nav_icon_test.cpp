/*
 * Exercises the small icons used in navigation, and the check mark, against the recording backend.
 * A fixture supplies an entry made of two functions, one from a slot byte to an image source and
 * one to an optional tint, both reading signals the fixture owns. Each test builds a piece under
 * the root and then checks the node tree, the backend's call log and the image props captured at
 * build time. Later tests write to the signals and settle, so the log shows which changes reach an
 * image that is already built.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/symbols.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/image/check_mark.hpp"
#include "qor_pieces/image/nav_icon.hpp"
#include "qor_reactive/signal.hpp"
#include "tree_queries.hpp"

namespace qor_pieces_test::nav_icon_test {
namespace {

using qor_core::Color;
using qor_core::ImageName;
using qor_core::ImageProps;
using qor_core::Rect;
using qor_pieces::ImageSource;
using qor_pieces::NavIconRef;

class NavIcons : public PiecesTest {
 protected:
  // The hook sees the props of every kind of piece; get_if gives null for those that are not
  // ImageProps, so images gets image props alone, in build order.
  void SetUp() override {
    PiecesTest::SetUp();
    script().on_props = qor::share_fn<void(std::string_view, qor::AnyRef)>(
        [this](std::string_view, qor::AnyRef props) {
          if (const auto* p = props.get_if<ImageProps>()) images.push_back(*p);
        });
  }
  void TearDown() override {
    // The hook captures this and writes to images, so it is dropped while the fixture still
    // exists.
    script().on_props = nullptr;
    PiecesTest::TearDown();
  }

  // An entry with a leading and a trailing icon, each picked by the carried slot byte.
  NavIconRef entry() {
    // The lambdas hold copies of the signal handles, so a later set on names or tint reaches icons
    // built from any earlier entry. The slot indexes names without a range check: a test must use
    // a slot below the list's size, and a replacement list must still cover the slots in use. The
    // tint ignores the slot, so leading and trailing icons share one colour.
    return NavIconRef{
        qor::share_fn<ImageSource(std::uint8_t)>([names = names](std::uint8_t slot) -> ImageSource {
          return ImageName{names.get()[slot]};
        }),
        qor::share_fn<std::optional<Color>(std::uint8_t)>(
            [tint = tint](std::uint8_t) { return tint.get(); })};
  }
  std::string update(NodeId node, std::string_view what) const {
    return "update " + name(node) + " qor.image " + std::string(what);
  }
  // The space after the name keeps out nodes whose names merely begin with this one.
  Calls updates(NodeId node) const { return calls_starting("update " + name(node) + " "); }

  // The position is the slot: 0 gives "star", 1 gives "/tmp/badge.png".
  qor_reactive::Signal<std::vector<std::string>> names =
      qor_reactive::Signal<std::vector<std::string>>::create({"star", "/tmp/badge.png"});
  qor_reactive::Signal<std::optional<Color>> tint =
      qor_reactive::Signal<std::optional<Color>>::create(std::nullopt);
  // Clearing the call log does not empty this, so indexes count from the start of the test.
  std::vector<ImageProps> images;
};

TEST_F(NavIcons, TheIconIsATwentyByTwentyFrameWhoseOnlyChildIsTheImage) {
  const NodeId outer = qor_core::build_any(qor_pieces::nav_icon_piece(entry(), 0, 1), root());
  // Stops the test before the first child is dereferenced below.
  ASSERT_EQ(child_count(outer), 1u);
  const NodeId image = *qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).first_child(outer); });
  EXPECT_EQ(kind_of(outer), "qor.layout");
  EXPECT_EQ(kind_of(image), "qor.image");
  EXPECT_EQ(parent(outer), root());
  // The log fixes the order too: the image is created before it is attached to its frame.
  EXPECT_LT(index_of("create " + name(image) + " qor.image"),
            index_of("attach " + name(image) + " under " + name(outer) + " at 0"));
  EXPECT_EQ(frame(outer), (Rect{0, 0, 20, 20}));
  EXPECT_EQ(frame(image), (Rect{0, 0, 20, 20}));
}

TEST_F(NavIcons, TheTwoFactoryVariantsDifferOnlyInTheTemplateFlag) {
  // Set before the builds, so both logs carry a real colour instead of "tint none".
  tint.set(Color{0.5, 0.25, 0.0, 1.0});
  const auto templated = qor_pieces::template_icon_factory(entry(), 1);
  const auto own_colours = qor_pieces::own_colours_icon_factory(entry(), 1);
  EXPECT_EQ(templated.variant(), 1);
  EXPECT_EQ(own_colours.variant(), 0);

  std::vector<Calls> logs;
  for (const auto* factory : {&templated, &own_colours}) {
    // Each log holds one build, while images keeps collecting: index 0 is the templated icon,
    // index 1 the one with its own colours.
    clear_calls();
    const NodeId outer = qor_core::build_any((*factory)(), root());
    const NodeId image = *qor_core::with_tree(
        [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).first_child(outer); });
    // The node names differ between the two builds; the rest of each log is compared.
    Calls log = updates(image);
    // Cuts everything before " qor.image", node name included. A line without that text would
    // become empty and fail the comparison with the expected calls below.
    for (std::string& line : log) line.erase(0, line.find(" qor.image"));
    logs.push_back(log);
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_EQ(logs[0],
            (Calls{" qor.image source name \"/tmp/badge.png\"", " qor.image tint 0.5 0.25 0 1"}));

  ASSERT_EQ(images.size(), 2u);
  EXPECT_TRUE(images[0].follow_theme);
  EXPECT_FALSE(images[1].follow_theme);
  EXPECT_EQ(images[0].tint, images[1].tint);
  EXPECT_EQ(std::get<ImageName>(images[0].source).name, "/tmp/badge.png");
  EXPECT_EQ(std::get<ImageName>(images[1].source).name, "/tmp/badge.png");
  EXPECT_EQ(images[0].fit, images[1].fit);
  EXPECT_EQ(images[0].aspect_ratio, images[1].aspect_ratio);
}

TEST_F(NavIcons, EachFactoryCallBuildsItsOwnFrameAndImage) {
  const auto factory = qor_pieces::template_icon_factory(entry(), 0);
  const NodeId first = qor_core::build_any(factory(), root());
  const NodeId second = qor_core::build_any(factory(), root());
  EXPECT_NE(first, second);
  // The inner images are compared as well, since two distinct frames alone would not show that
  // each has its own.
  EXPECT_NE(*qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeStructure(tree).first_child(first);
  }),
            *qor_core::with_tree([&](qor_core::Tree& tree) {
              return qor_core::TreeStructure(tree).first_child(second);
            }));
  EXPECT_EQ(child_count(root()), 2u);
  EXPECT_EQ(images.size(), 2u);
}

TEST_F(NavIcons, TheTintIsSentAtOnceThenOnlyWhenItChanges) {
  const NodeId image_wrap = qor_core::build_any(qor_pieces::nav_icon_piece(entry(), 0, 1), root());
  const NodeId image = *qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).first_child(image_wrap); });
  // No tint is still sent once, right after the build.
  EXPECT_EQ(updates(image),
            (Calls{update(image, "source name \"star\""), update(image, "tint none")}));
  EXPECT_EQ(images.at(0).tint, std::nullopt);

  // The steps run in order on one image, and each expectation depends on the tint left by the step
  // before: red after none is sent, red after red is not.
  struct Step {
    std::optional<Color> tint;
    Calls expected;
  } const steps[] = {
      {Color{1, 0, 0, 1}, {update(image, "tint 1 0 0 1")}},
      {Color{1, 0, 0, 1}, {}},  // an equal colour
      {std::nullopt, {update(image, "tint none")}},
      {std::nullopt, {}},
      // Components compare as floating-point numbers: a NaN never equals, so it is sent again.
      {Color{std::nan(""), 0, 0, 1}, {update(image, "tint NaN 0 0 1")}},
      {Color{std::nan(""), 0, 0, 1}, {update(image, "tint NaN 0 0 1")}},
  };
  for (const Step& step : steps) {
    clear_calls();
    tint.set(step.tint);
    settle();
    EXPECT_EQ(updates(image), step.expected);
  }
}

TEST_F(NavIcons, ThePictureFollowsTheEntryForTheCarriedSlot) {
  const NodeId leading_wrap =
      qor_core::build_any(qor_pieces::nav_icon_piece(entry(), 0, 1), root());
  const NodeId leading = *qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeStructure(tree).first_child(leading_wrap);
  });
  const NodeId trailing_wrap =
      qor_core::build_any(qor_pieces::nav_icon_piece(entry(), 1, 0), root());
  const NodeId trailing = *qor_core::with_tree([&](qor_core::Tree& tree) {
    return qor_core::TreeStructure(tree).first_child(trailing_wrap);
  });
  // Drops the source and tint lines logged by the two builds.
  clear_calls();
  // Both icons read this one list, but only slot 0 changes, from "star" to "gear". The trailing
  // icon's source stays equal, so nothing is sent for it.
  names.set({"gear", "/tmp/badge.png"});
  settle();
  EXPECT_EQ(updates(leading), Calls{update(leading, "source name \"gear\"")});
  EXPECT_EQ(updates(trailing), Calls{});
}

TEST_F(NavIcons, TheCheckMarkIsTheCheckSymbolFramedSixteenBySixteen) {
  const NodeId outer = qor_core::build_any(qor_pieces::check_mark_image(), root());
  ASSERT_EQ(child_count(outer), 1u);
  const NodeId image = *qor_core::with_tree(
      [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).first_child(outer); });
  EXPECT_EQ(kind_of(image), "qor.image");
  EXPECT_EQ(frame(outer), (Rect{0, 0, 16, 16}));

  // The check mark carries its picture as bytes, not as a name, and they must match the symbol's
  // SVG markup exactly.
  const std::string markup = *qor_core::symbol_svg_markup(qor_core::Symbol::Check);
  ASSERT_EQ(images.size(), 1u);
  const auto& bytes = std::get<qor_core::ImageBytes>(images[0].source).bytes;
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), markup);
  EXPECT_FALSE(images[0].follow_theme);
}

}  // namespace
}  // namespace qor_pieces_test::nav_icon_test
