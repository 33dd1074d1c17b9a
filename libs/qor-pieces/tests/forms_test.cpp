// Form rows: labels and fields lined up across the rows of one form, rows that stack when they
// are too narrow, the accessible label that a row gives its field, and the width-filling layout.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pieces_test_support.hpp"
#include "qor_core/tree_accessibility.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_localization/localization.hpp"
#include "qor_localization_ui/localized_text.hpp"
#include "qor_pieces/containers/stack.hpp"
#include "qor_pieces/decorators/event_modifiers.hpp"
#include "qor_pieces/forms/form_field.hpp"
#include "qor_pieces/forms/form_layouts.hpp"
#include "qor_pieces/forms/form_row.hpp"
#include "qor_reactive/signal.hpp"

namespace qor_pieces_test::forms_test {
namespace {

using qor_core::Rect;
using qor_core::Size;
using qor_pieces::CrossAlignment;
using qor_pieces::FormRow;
using qor_pieces::NodeModifier;
using qor_pieces::Source;

// A field hands out its node while the form is built, and the rest is reached from there: the row
// is the field's parent and the label is the row's first child. Tests therefore depend on the
// field standing directly in its row.
class Forms : public PiecesTest {
 protected:
  // A field of a fixed size that records the widths it is offered; `out` gets its node.
  auto field(std::shared_ptr<ProbeLayout> layout, NodeId& out) {
    // `out` is captured by reference and written during the build, so it must still be alive when
    // the form is built, not merely when this returns. The modifier is pushed as an inner one to
    // catch the field's own node.
    return Probe(std::move(layout)).push_inner(NodeModifier([&out](NodeId n) { out = n; }));
  }
  static std::shared_ptr<ProbeLayout> probe(double width, double height) {
    return std::make_shared<ProbeLayout>(Size{width, height});
  }
  // The row's label: its first child.
  NodeId label_of(NodeId row) {
    // A row without children gives a default `NodeId` instead of failing here.
    return qor_core::with_tree(
               [&](qor_core::Tree& tree) { return qor_core::TreeStructure(tree).first_child(row); })
        .value_or(NodeId{});
  }
  std::optional<qor_core::AccessibilityInfo> accessibility(NodeId node) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeAccessibility(t).accessibility(node); });
  }
};

// Labels are aligned at their ends. With the widest at 90, the label of 40 starts at 50 and the
// one of 60 at 30, while the three fields share the start 90 + 12 = 102.
TEST_F(Forms, RowsLineUpOnTheWidestLabel) {
  script().text_sizes = {{"Name", {40, 20}}, {"Description", {90, 20}}, {"Kind", {60, 20}}};
  // The one cell is passed to the three rows and is what ties them together: each row's label
  // width counts towards its `widest`. Rows given separate cells would not line up.
  auto column = qor_pieces::make_form_label_cell(0);
  NodeId a, b, c;
  const NodeId form =
      qor_pieces::vstack(8.0, CrossAlignment::Start,
                         FormRow(column, std::string("Name"), field(probe(150, 20), a)),
                         FormRow(column, std::string("Description"), field(probe(150, 20), b)),
                         FormRow(column, std::string("Kind"), field(probe(150, 20), c)))
          .build(root());
  ASSERT_EQ(child_count(form), 3U);
  const double label_widths[] = {40, 90, 60};
  const NodeId fields[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const NodeId row = *parent(fields[i]);
    EXPECT_EQ(parent(row), form);
    const Rect label = frame(label_of(row));
    EXPECT_EQ(label.x + label.width, 90.0) << "every label ends on the column";
    EXPECT_EQ(label.width, label_widths[i]);
    EXPECT_EQ(frame(fields[i]).x, 102.0) << "every field starts 12 after it";
  }
  EXPECT_EQ(column->borrow()->widest, 90.0);
}

// The label is 40 wide but the column begins at 70, so the label starts at 70 - 40 = 30 and the
// field at 70 + 12 = 82. A narrower label leaves `widest` at 70.
TEST_F(Forms, TheColumnStartsAtTheFormsMinimumAndNeverShrinks) {
  script().text_sizes = {{"Name", {40, 20}}};
  auto column = qor_pieces::make_form_label_cell(70);
  NodeId a;
  qor_pieces::vstack(0.0, CrossAlignment::Start,
                     FormRow(column, std::string("Name"), field(probe(150, 20), a)))
      .build(root());
  EXPECT_EQ(frame(a).x, 82.0);
  EXPECT_EQ(frame(label_of(*parent(a))).x, 30.0);
  EXPECT_EQ(column->borrow()->widest, 70.0);
}

TEST_F(Forms, ARowTooNarrowForLabelAndFieldStacksThem) {
  // Label 90 wide, field 150: side by side needs 252, with half a pixel of tolerance.
  script().text_sizes = {{"Description", {90, 20}}};
  // The limit is 90 + 12 + 150 = 252. A width of 251.6 is 0.4 short and still fits; 251.4 is 0.6
  // short, more than the tolerance, and stacks.
  const struct {
    double width;
    bool stacked;
  } cases[] = {{400, false}, {252, false}, {251.6, false}, {251.4, true}, {200, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // A new probe for each case, so that a width recorded in an earlier case cannot satisfy the
    // check on the proposed width.
    auto layout = probe(150, 30);
    NodeId f;
    const NodeId frame_node =
        qor_pieces::vstack(0.0, CrossAlignment::Start,
                           FormRow(qor_pieces::make_form_label_cell(0), std::string("Description"),
                                   field(layout, f))
                               .frame(qor_pieces::FrameSpec{c.width, std::nullopt}))
            .build(root());
    const NodeId row = *parent(f);
    const Rect label = frame(label_of(row));
    const Rect placed = frame(f);
    if (c.stacked) {
      // The stacked row is 20 for the label, 6 for the gap and 30 for the field, 56 in all. The
      // label starts at the left edge here and is not aligned to the column's end.
      EXPECT_EQ(label, (Rect{0, 0, 90, 20}));
      EXPECT_EQ(placed, (Rect{0, 26, 150, 30})) << "6 below the label";
      EXPECT_TRUE(layout->was_proposed_width(c.width)) << "measured for the full width";
      EXPECT_EQ(frame(row).height, 56.0);
    } else {
      EXPECT_EQ(label.x, 0.0);
      EXPECT_EQ(placed.x, 102.0);
      EXPECT_EQ(placed.y, 0.0);
      // Side by side, the row is as high as the taller of the two, the field of 30.
      EXPECT_EQ(frame(row).height, 30.0);
    }
    // The window lays out only its first child, so the form of this case has to go before the next
    // one is built; otherwise the next form would get no layout.
    qor_core::with_tree(
        [&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(frame_node); });
  }
}

TEST_F(Forms, LabelAndFieldShareTheirBaselineElseEachIsCentred) {
  // Both texts report their baseline 15 below their top: the 20-high label and the 30-high field
  // line up on it at the row's top; without baselines the label is centred on its own.
  script().text_sizes = {{"Name", {40, 20}}, {"value", {150, 30}}};
  for (bool baselines : {true, false}) {
    SCOPED_TRACE(baselines);
    script().baseline = baselines ? std::optional<double>(15.0) : std::nullopt;
    NodeId f;
    const NodeId form =
        qor_pieces::vstack(
            0.0, CrossAlignment::Start,
            FormRow(qor_pieces::make_form_label_cell(0), std::string("Name"),
                    TestLabel("value").push_inner(NodeModifier([&f](NodeId n) { f = n; }))))
            .build(root());
    const NodeId row = *parent(f);
    EXPECT_EQ(frame(f), (Rect{52, 0, 150, 30}));
    // Without baselines the label of 20 is centred in the row of 30, at (30 - 20) / 2 = 5. The
    // field fills the row's height and so stays at 0 in both cases.
    EXPECT_EQ(frame(label_of(row)).y, baselines ? 0.0 : 5.0);
    // Makes room for the next form, which must be the window's first child to be laid out.
    qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(form); });
  }
}

// The field `plain` has no label and takes the row's text. The field `own` brings one through its
// accessibility modifier, so the row's `Done` must not replace it, nor disturb its description.
TEST_F(Forms, TheRowLabelsItsFieldUnlessTheFieldHasItsOwnLabel) {
  NodeId plain, own;
  qor_pieces::AccessibilitySpec spec;
  spec.label = Source<std::string>(std::string("Own"));
  spec.description = Source<std::string>(std::string("kept"));
  auto column = qor_pieces::make_form_label_cell(0);
  qor_pieces::vstack(
      0.0, CrossAlignment::Start,
      FormRow(column, std::string("Name"),
              TestLabel("x").push_inner(NodeModifier([&plain](NodeId n) { plain = n; }))),
      FormRow(
          column, std::string("Done"),
          TestLabel("y").accessibility(std::move(spec)).push_outer(NodeModifier([&own](NodeId n) {
            own = n;
          }))))
      .build(root());
  EXPECT_EQ(accessibility(plain)->label, "Name");
  EXPECT_EQ(accessibility(own)->label, "Own");
  EXPECT_EQ(accessibility(own)->description, "kept");

  // Only the label is set: what the field had otherwise stays.
  qor_core::AccessibilityInfo described;
  described.description = "more";
  // Added straight to the tree without a form row, so that what follows shows the work of
  // `label_form_field` alone.
  const NodeId bare = qor_core::add_native_node(root(), "qor.label", qor_core::LabelProps{"z"}, {});
  qor_core::with_tree([&](qor_core::Tree& tree) {
    qor_core::TreeAccessibility(tree).set_accessibility(bare, described);
  });
  qor_pieces::label_form_field(bare, std::string("Tint"));
  EXPECT_EQ(accessibility(bare)->label, "Tint");
  EXPECT_EQ(accessibility(bare)->description, "more");

  // A field that is gone gets nothing, and no effect is left behind.
  qor_core::with_tree([&](qor_core::Tree& tree) { qor_core::TreeStructure(tree).detach(bare); });
  // A reactive source is used on purpose: a fixed text would need no effect, so it could not show
  // whether one is created for a node that is no longer in the tree.
  qor_pieces::label_form_field(bare, Source<std::string>::reactive([] { return std::string(); }));
  EXPECT_FALSE(accessibility(bare));
}

// The row's label source also supplies the field's accessible label. A change of language must
// therefore reach the field without a rebuild, and as a single update.
TEST_F(Forms, AReactiveRowLabelFollowsTheLanguage) {
  // Chosen before the build, because the first expectation is the English text.
  qor_localization::set_locale("en");
  NodeId f;
  qor_pieces::vstack(
      0.0, CrossAlignment::Start,
      FormRow(qor_pieces::make_form_label_cell(0),
              qor_localization_ui::label_from_text(qor_localization_ui::text_key("qor_cancel")),
              TestLabel("x").push_inner(NodeModifier([&f](NodeId n) { f = n; }))))
      .build(root());
  EXPECT_EQ(accessibility(f)->label, "Cancel");
  clear_calls();
  qor_localization::set_locale("fr");
  settle();
  EXPECT_EQ(accessibility(f)->label, "Annuler");
  EXPECT_EQ(calls_starting("accessibility " + name(f)), (Calls{"accessibility " + name(f)}));
}

// What counts is the text and not the signal. Going from 1 to 2 runs the source again but gives
// `Few` both times, so nothing is sent; going to 20 gives `Many` and sends one update.
TEST_F(Forms, AReactiveRowLabelIsSentAgainOnlyWhenItsTextChanged) {
  auto count = qor_reactive::Signal<int>::create(1);
  NodeId f;
  qor_pieces::vstack(
      0.0, CrossAlignment::Start,
      FormRow(qor_pieces::make_form_label_cell(0), Source<std::string>::reactive([count] {
                return std::string(count.get() < 10 ? "Few" : "Many");
              }),
              TestLabel("x").push_inner(NodeModifier([&f](NodeId n) { f = n; }))))
      .build(root());
  clear_calls();
  count.set(2);
  settle();
  EXPECT_TRUE(calls_starting("accessibility " + name(f)).empty());
  count.set(20);
  settle();
  EXPECT_EQ(calls_starting("accessibility " + name(f)), (Calls{"accessibility " + name(f)}));
  EXPECT_EQ(accessibility(f)->label, "Many");
}

TEST_F(Forms, FillWidthStretchesItsChildToTheProposedWidth) {
  auto layout = probe(100, 20);
  NodeId child;
  // A small piece that puts the probe under a node laid out by `FillWidthLayout`. It reports the
  // probe's node through a pointer, which must stay valid until the build has run.
  struct Filled : qor_pieces::Decoratable<Filled> {
    std::shared_ptr<ProbeLayout> layout;
    NodeId* child;
    NodeId build(NodeId parent) && {
      const NodeId node = qor_core::add_layout_node(
          parent, std::make_shared<const qor_pieces::FillWidthLayout>(), {}, 0);
      *child = Probe(layout).build(node);
      return node;
    }
  };
  // The empty braces initialise the `Decoratable` base, which comes before the two members in the
  // aggregate.
  const NodeId node = qor_pieces::vstack(0.0, CrossAlignment::Start, Filled{{}, layout, &child})
                          .frame(qor_pieces::FrameSpec{300.0, std::nullopt})
                          .build(root());
  (void)node;
  EXPECT_EQ(frame(*parent(child)).width, 300.0);
  // The probe asks for 100 by 20, so the width of 300 comes from the layout, while the height
  // stays the probe's own.
  EXPECT_EQ(frame(child), (Rect{0, 0, 300, 20}));
  EXPECT_TRUE(layout->was_proposed_width(300.0));
}

}  // namespace
}  // namespace qor_pieces_test::forms_test
