/*
 * Checks how pictures answer size proposals and which updates the recording backend receives when
 * a source, symbol name or tint changes. For measuring, a picture is built under a layout node
 * that proposes a chosen size during placement and keeps the answer for the test to read after a
 * relayout. For updates, a picture is built under the window, a signal is written and settled, and
 * the calls recorded for that node are compared as text. Recorded calls pile up until they are
 * cleared, so tests clear them between the build and the change they look at.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/layout.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/image/image.hpp"
#include "qor_pieces/image/symbol_image.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::image_test {
namespace {

using qor_core::Color;
using qor_core::ImageBytes;
using qor_core::ImageHandle;
using qor_core::ImageName;
using qor_core::Size;
using qor_core::SizeProposal;
using qor_pieces::Image;
using qor_pieces::ImageSource;
using qor_pieces::Source;
using qor_pieces::SymbolImage;
using qor_pieces::SymbolWeight;

using Buffer = std::shared_ptr<const std::vector<std::uint8_t>>;
// Each call allocates a buffer of its own. Two calls with the same bytes therefore give different
// sources, which the tests on source identity rely on.
Buffer buffer(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// Measures its first child with a fixed proposal when placed, and keeps the answer.
class ProposingLayout final : public qor_core::Layout {
 public:
  explicit ProposingLayout(SizeProposal proposal) : proposal_(proposal) {}
  // Does not measure the child, so the proposal under test is the only one that this layout makes
  // to it.
  Size measure(qor_core::LayoutCtx&, std::span<const NodeId>, SizeProposal) const override {
    return {0, 0};
  }
  void place(qor_core::LayoutCtx& ctx, std::span<const NodeId> children,
             qor_core::Rect) const override {
    // Without a child `measured` stays empty, which the fixture's `measure` turns into a size of
    // -1 by -1.
    if (children.empty()) return;
    measured = ctx.measure_child(children[0], proposal_);
    ctx.place_child(children[0], {0, 0, measured->width, measured->height});
  }
  std::optional<double> baseline(qor_core::LayoutCtx&, std::span<const NodeId>, double,
                                 double) const override {
    return std::nullopt;
  }
  // Written by `place`, which the layout interface declares const, hence mutable. It is empty
  // until the node has been placed.
  mutable std::optional<Size> measured;

 private:
  SizeProposal proposal_;
};

// The column is shared by the measurements of one test, each adding a row to it. It is made on
// first use, so a test that never measures has only its own pictures under the window and can
// expect them at index 0.
class ImagePieces : public PiecesTest {
 protected:
  // The size `image` measures when proposed `proposal`. Each is measured in a row of one
  // column under the window, which lays out its first child only.
  Size measure(Image image, SizeProposal proposal) {
    if (column_ == NodeId{}) {
      column_ =
          qor_pieces::detail::add_linear_node(root(), 0, qor_pieces::CrossAlignment::Start, false);
    }
    // Held here as well as by the tree, so the answer can be read from it after the relayout.
    auto layout = std::make_shared<ProposingLayout>(proposal);
    std::move(image).build(qor_core::add_layout_node(column_, layout, {}, 0));
    qor_core::relayout();
    // No picture measures -1 by -1, so a layout that was never placed shows up as a failed
    // comparison and not as a believable size.
    return layout->measured.value_or(Size{-1, -1});
  }
  NodeId column_;
  // The picture updates sent to `node`.
  Calls updates(NodeId node) const { return calls_starting("update " + name(node) + " "); }
  // The full line as the backend records it, for example `update`, the node's name, then
  // `qor.image source handle 7`.
  std::string update(NodeId node, std::string_view what) const {
    return "update " + name(node) + " qor.image " + std::string(what);
  }
};

TEST_F(ImagePieces, AspectRatioShapesEachProposal) {
  // The picture's own shape is 4 to 3, unlike the ratio of 2 asked for below, so a result taken
  // from the picture cannot pass for one taken from the ratio.
  script().widget_size = {64, 48};
  // With ratio 2, a proposal of 300 by 100 gives 100 × 2 = 200 wide, which fits. For 300 by 200
  // the height would need a width of 400, so the width decides and the height is 300 / 2 = 150.
  struct Case {
    SizeProposal proposal;
    Size expected;
  } const cases[] = {
      {{300.0, 100.0}, {200, 100}},              // wider than the ratio: the height decides
      {{300.0, 200.0}, {300, 150}},              // taller: the width decides
      {{50.0, std::nullopt}, {50, 25}},          // width alone
      {{std::nullopt, 100.0}, {200, 100}},       // height alone
      {{std::nullopt, std::nullopt}, {64, 48}},  // nothing proposed: the picture's own size
  };
  for (const Case& c : cases) {
    EXPECT_EQ(measure(Image(ImageName{"photo"}).aspect_ratio(2.0), c.proposal), c.expected)
        << c.proposal.width.value_or(-1) << " by " << c.proposal.height.value_or(-1);
  }
}

// Zero, negative, infinite and NaN ratios are treated as if none had been given: the answer is 64
// by 48 whatever is proposed, and no division by such a value reaches the layout.
TEST_F(ImagePieces, AnUnusableAspectRatioMeasuresAsThePictureItself) {
  script().widget_size = {64, 48};
  const double inf = std::numeric_limits<double>::infinity();
  for (const double ratio : {0.0, -2.0, inf, -inf, std::nan("")}) {
    for (const SizeProposal proposal :
         {SizeProposal{300.0, 100.0}, SizeProposal{50.0, std::nullopt},
          SizeProposal{std::nullopt, 100.0}}) {
      const Size size = measure(Image(ImageName{"photo"}).aspect_ratio(ratio), proposal);
      EXPECT_EQ(size, (Size{64, 48})) << ratio;
    }
  }
  EXPECT_EQ(qor_pieces::usable_aspect_ratio(0.5), 0.5);
  EXPECT_EQ(qor_pieces::usable_aspect_ratio(-0.5), std::nullopt);
}

// The whole list of calls is compared, which also fixes their order: the node is created,
// attached, and then sent its source once.
TEST_F(ImagePieces, AFixedSourceIsSentOnceMoreRightAfterTheBuildAndNeverAgain) {
  const NodeId image = Image(ImageName{"photo"}).build(root());
  EXPECT_EQ(calls(), (Calls{"create " + name(image) + " qor.image",
                            "attach " + name(image) + " under 1v1 at 0",
                            update(image, "source name \"photo\"")}));
  clear_calls();
  // Reading the frame and settling are occasions on which a source could be sent again; neither
  // may do so.
  frame(image);
  settle();
  EXPECT_EQ(updates(image), Calls{});
}

// Byte buffers are compared by identity and not by content, so a change of picture is noticed
// without comparing the bytes. Handles and names are compared by value.
TEST_F(ImagePieces, ANewBufferWithEqualBytesIsANewSourceWhileTheSameBufferIsNot) {
  const Buffer first = buffer({1, 2, 3});
  const Buffer equal_bytes = buffer({1, 2, 3});
  const std::vector<ImageSource> sources = {
      ImageBytes{first}, ImageBytes{equal_bytes}, ImageBytes{equal_bytes}, ImageHandle{7},
      ImageHandle{7},    ImageName{"a"},          ImageName{"a"}};
  auto at = qor_reactive::Signal<std::size_t>::create(0);
  const NodeId image = Image(Source<ImageSource>::reactive([at, sources] {
                         return sources[at.get()];
                       })).build(root());
  EXPECT_EQ(updates(image), Calls{update(image, "source bytes 3")});

  // Entry i - 1 is what the step from source i - 1 to source i must send; an empty entry means
  // that the two count as the same source.
  const Calls expected_after[] = {
      {update(image, "source bytes 3")},  // equal bytes, another buffer
      {},                                 // the same buffer
      {update(image, "source handle 7")},
      {},
      {update(image, "source name \"a\"")},
      {},
  };
  // Begins at 1 because source 0 was already sent by the build and checked above.
  for (std::size_t i = 1; i < sources.size(); ++i) {
    clear_calls();
    at.set(i);
    settle();
    EXPECT_EQ(updates(image), expected_after[i - 1]) << "source " << i;
  }
}

TEST_F(ImagePieces, SourcesCompareByVariantThenByNameBufferOrHandle) {
  const Buffer bytes = buffer({9});
  EXPECT_TRUE(qor_pieces::image_sources_eq(ImageName{"x"}, ImageName{"x"}));
  EXPECT_FALSE(qor_pieces::image_sources_eq(ImageName{"x"}, ImageName{"X"}));
  EXPECT_TRUE(qor_pieces::image_sources_eq(ImageBytes{bytes}, ImageBytes{bytes}));
  // The bytes are equal but the buffers are two, so the sources differ.
  EXPECT_FALSE(qor_pieces::image_sources_eq(ImageBytes{bytes}, ImageBytes{buffer({9})}));
  EXPECT_FALSE(qor_pieces::image_sources_eq(ImageHandle{0}, ImageName{""}));
  EXPECT_FALSE(qor_pieces::image_sources_eq(ImageHandle{1}, ImageHandle{2}));
}

TEST_F(ImagePieces, SymbolWeightsNameTheirAssets) {
  EXPECT_EQ(qor_pieces::symbol_asset_name("gear", SymbolWeight::Light), "gear__light");
  EXPECT_EQ(qor_pieces::symbol_asset_name("gear", SymbolWeight::Regular), "gear");
  EXPECT_EQ(qor_pieces::symbol_asset_name("gear", SymbolWeight::Bold), "gear__bold");
  // A value cast from 7 also takes the bold name; the function answers for it instead of failing.
  EXPECT_EQ(qor_pieces::symbol_asset_name("gear", static_cast<SymbolWeight>(7)), "gear__bold");
}

// The weight is applied to each new name and not just to the first: at light weight, `gear` and
// then `star` ask for `gear__light` and `star__light`.
TEST_F(ImagePieces, AReactiveSymbolNameSwitchesPictureKeepingItsWeight) {
  for (const auto& [weight, suffix] :
       {std::pair{SymbolWeight::Light, "__light"}, std::pair{SymbolWeight::Regular, ""},
        std::pair{SymbolWeight::Bold, "__bold"}}) {
    auto symbol = qor_reactive::Signal<std::string>::create("gear");
    const NodeId node =
        SymbolImage(Source<std::string>::reactive([symbol] { return symbol.get(); }))
            .weight(weight)
            .build(root());
    const std::string gear = "source name \"gear" + std::string(suffix) + "\"";
    EXPECT_EQ(updates(node), Calls{update(node, gear)});

    clear_calls();
    symbol.set("star");
    settle();
    // Repeats the name just written. The comparison below expects one update for the two writes.
    symbol.set("star");
    settle();
    EXPECT_EQ(updates(node),
              Calls{update(node, "source name \"star" + std::string(suffix) + "\"")});
    clear_calls();
  }
}

// Unlike an `Image` with a fixed source, a symbol with a fixed name sends no source update after
// its creation; only a tint adds one.
TEST_F(ImagePieces, AFixedSymbolSendsNothingButItsTint) {
  const NodeId plain = SymbolImage("gear").build(root());
  const NodeId tinted = SymbolImage("gear").tint(Color{1, 0, 0, 1}).build(root());
  settle();
  EXPECT_EQ(updates(plain), Calls{});
  EXPECT_EQ(updates(tinted), Calls{update(tinted, "tint 1 0 0 1")});
}

TEST_F(ImagePieces, AReactiveTintIsSentWhenItsColourChanges) {
  auto red = qor_reactive::Signal<double>::create(1.0);
  const NodeId node = SymbolImage("gear")
                          .tint(qor::share_fn<Color()>([red] {
                            return Color{red.get(), 0, 0, 1};
                          }))
                          .build(root());
  EXPECT_EQ(updates(node), Calls{update(node, "tint 1 0 0 1")});
  clear_calls();
  // The first write repeats the value in place and must send nothing, so the single update below
  // belongs to 0.5.
  red.set(1.0);
  settle();
  red.set(0.5);
  settle();
  EXPECT_EQ(updates(node), Calls{update(node, "tint 0.5 0 0 1")});
}

TEST_F(ImagePieces, EffectsEndWithTheOwnerOfTheBuild) {
  auto at = qor_reactive::Signal<int>::create(0);
  const qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
  // Effects made during the build belong to this child owner, which lets the test end them without
  // ending the fixture's own.
  const NodeId node = qor_reactive::with_owner(owner, [&] {
    return Image(Source<ImageSource>::reactive(
                     [at] { return ImageSource{ImageHandle{std::uint64_t(at.get())}}; }))
        .build(root());
  });
  // Only the owner is disposed; the test does not detach the node. That no update follows is
  // therefore due to the ended effect.
  qor_reactive::dispose_owner(owner);
  clear_calls();
  at.set(1);
  settle();
  EXPECT_EQ(updates(node), Calls{});
}

}  // namespace
}  // namespace qor_pieces_test::image_test
