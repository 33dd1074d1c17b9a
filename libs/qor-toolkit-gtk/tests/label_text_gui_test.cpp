// A label's plain and styled modes through creation, updates and the text-state operations.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qor_core/gobject.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "text/label_record.hpp"
#include "text/label_text.hpp"

namespace qor_toolkit_gtk::label_text_gui_test {
namespace {

using qor_core::GRef;

qor_core::LabelRun bold_run(std::size_t start, std::size_t end) {
  qor_core::LabelRun run;
  run.start = start;
  run.end = end;
  run.style.weight = qor_core::FontWeight::Bold;
  return run;
}

// Holds one label at a time: update() and record() act on the widget that the last make() stored.
class LabelText : public testing::Test {
 protected:
  // Creates the label through the backend and then starts counting label changes. The handler is
  // connected after creation, so the first text is not in `sets`.
  GtkLabel* make(qor_core::LabelProps props) {
    widget = backend.create_node_widgets("qor.label", std::move(props), 1);
    GtkLabel* label = GTK_LABEL(widget.get());
    qor_core::connect(widget.get(), "notify::label", [this](GObject*, GParamSpec*) { ++sets; });
    return label;
  }
  void update(qor_core::LabelUpdate::Change change) {
    backend.update_node_widgets(widget.get(), qor_core::NativeKind::Label, "qor.label",
                                qor_core::LabelUpdate{std::move(change)}, nullptr);
  }
  // The label's record, or null when the registry has none, so a test can tell a missing record
  // from an empty one.
  std::shared_ptr<LabelRecord> record() {
    return text_records().label_texts.lookup(widget.get()).value_or(nullptr);
  }
  static bool markup(GtkLabel* label) { return gtk_label_get_use_markup(label) != FALSE; }

  GtkBackend backend;
  GRef<GObject> widget;
  int sets = 0;
};

TEST_F(LabelText, SamePlainTextTwiceSetsTheLabelOnce) {
  GtkLabel* label = make({"a"});
  set_label_text(label, "b", {});
  set_label_text(label, "b", {});
  EXPECT_EQ(sets, 1);
  EXPECT_STREQ(gtk_label_get_text(label), "b");
  // A plain label shows its style through an attribute list, so the list exists even when no style
  // was asked for.
  EXPECT_NE(gtk_label_get_attributes(label), nullptr);
}

TEST_F(LabelText, RunsMakeMarkupAndTheSameTextWithoutRunsIsPlainAgain) {
  qor_core::LabelProps props{"hello world"};
  props.runs = {bold_run(0, 5)};
  GtkLabel* label = make(props);
  EXPECT_TRUE(markup(label));
  // gtk_label_get_text returns the text with the tags stripped, gtk_label_get_label the string as
  // it was set. The tests read both to tell the two modes apart.
  EXPECT_STREQ(gtk_label_get_text(label), "hello world");
  ASSERT_NE(record(), nullptr);
  // The record keeps the source text while the label is styled, since markup has to be built again
  // from it. In plain mode the field is empty.
  EXPECT_EQ(record()->text, "hello world");

  // The same text without runs: plain again, without the run's markup.
  update(qor_core::LabelUpdate::TextAndRuns{"hello world", {}});
  EXPECT_FALSE(markup(label));
  EXPECT_STREQ(gtk_label_get_label(label), "hello world");
  EXPECT_STREQ(gtk_label_get_text(label), "hello world");
  EXPECT_NE(gtk_label_get_attributes(label), nullptr);
  EXPECT_EQ(record()->text, std::nullopt);
  EXPECT_TRUE(record()->runs.empty());
}

TEST_F(LabelText, StyleChangeRebuildsMarkupOnlyForStyledLabels) {
  GtkLabel* plain = make({"plain"});
  qor_core::LabelTextStyle title;
  title.kind = qor_core::TextStyleKind::Display;
  // On a plain label the style goes into the attributes, so the label string is not set again and
  // no notification comes.
  update(qor_core::LabelUpdate::Style{title});
  EXPECT_FALSE(markup(plain));
  EXPECT_EQ(sets, 0);  // the text itself is left alone
  EXPECT_EQ(record()->style.text_style, qor_core::TextStyleKind::Display);

  update(qor_core::LabelUpdate::TextAndRuns{"ab", {bold_run(0, 1)}});
  // Copied, because the returned pointer belongs to the label and the next update replaces the
  // string.
  const std::string before = gtk_label_get_label(plain);
  qor_core::LabelTextStyle mono;
  mono.monospace = true;
  update(qor_core::LabelUpdate::Style{mono});
  const std::string after = gtk_label_get_label(plain);
  EXPECT_TRUE(markup(plain));
  EXPECT_NE(before, after);
  EXPECT_NE(after.find("monospace"), std::string::npos);
  // A styled label carries its style in the outer span of the markup, so the attribute list is
  // cleared.
  EXPECT_EQ(gtk_label_get_attributes(plain), nullptr);
  EXPECT_EQ(record()->runs.size(), 1u);  // the stored runs are kept
}

// A plain text after a styled one replaces the styled record: the next style change renders the
// new plain text, not the styled text from before.
TEST_F(LabelText, PlainTextAfterStyledTextSurvivesAStyleChange) {
  GtkLabel* label = make({"first"});
  // The run covers the first six bytes, "**styl". The asterisks are part of the text.
  update(qor_core::LabelUpdate::TextAndRuns{"**styled**", {bold_run(0, 6)}});
  ASSERT_TRUE(markup(label));

  update(qor_core::LabelUpdate::Text{"plain again"});
  EXPECT_FALSE(markup(label));
  EXPECT_STREQ(gtk_label_get_label(label), "plain again");
  EXPECT_EQ(record()->text, std::nullopt);
  EXPECT_TRUE(record()->runs.empty());

  qor_core::LabelTextStyle mono;
  mono.monospace = true;
  // With the old text or runs still in the record, this change would bring the styled label back.
  update(qor_core::LabelUpdate::Style{mono});
  EXPECT_FALSE(markup(label));
  EXPECT_STREQ(gtk_label_get_label(label), "plain again");
  EXPECT_STREQ(gtk_label_get_text(label), "plain again");
  EXPECT_NE(gtk_label_get_attributes(label), nullptr);  // the style is shown as attributes
  EXPECT_TRUE(record()->style.monospace);

  // The same plain text again leaves the label alone.
  const int before = sets;
  update(qor_core::LabelUpdate::Text{"plain again"});
  EXPECT_EQ(sets, before);
}

TEST_F(LabelText, ColourChangesKeepDropOrReplace) {
  make({"c"});
  const qor_core::Rgba red{1, 0, 0, 1};
  struct Step {
    qor_core::ColorChange change;
    std::optional<qor_core::Rgba> expected;
  };
  // The steps build on each other: KeepColor gives red after red, but no colour once NoColor has
  // dropped it.
  for (const Step& step :
       {Step{red, red}, Step{qor_core::KeepColor{}, red}, Step{qor_core::NoColor{}, std::nullopt},
        Step{qor_core::KeepColor{}, std::nullopt}}) {
    update(qor_core::LabelUpdate::Color{step.change});
    EXPECT_EQ(record()->style.color, step.expected) << step.change.index();
  }
  // A new text style keeps the colour.
  update(qor_core::LabelUpdate::Color{red});
  // The style record carries no colour of its own, so the one set just before has to come through.
  update(qor_core::LabelUpdate::Style{qor_core::LabelTextStyle{}});
  EXPECT_EQ(record()->style.color, red);
}

TEST_F(LabelText, CreationAppliesStyleAndColourBeforeTheText) {
  qor_core::LabelProps props{"styled"};
  qor_core::LabelTextStyle headline;
  headline.kind = qor_core::TextStyleKind::BodyStrong;
  props.text_style = headline;
  props.color = qor_core::Rgba{0, 0, 1, 1};
  props.runs = {bold_run(0, 2)};
  GtkLabel* label = make(props);
  // The runs make this label styled, so the colour is looked for in the markup and not in the
  // attributes.
  const std::string shown = gtk_label_get_label(label);
  EXPECT_NE(shown.find("#0000ff"), std::string::npos) << shown;
  EXPECT_EQ(record()->style.text_style, qor_core::TextStyleKind::BodyStrong);
}

TEST_F(LabelText, UnmountForgetsTheRecord) {
  make({"gone"});
  ASSERT_NE(record(), nullptr);
  // Serves only as the lookup key afterwards. The fixture's reference keeps the widget alive, so
  // the record has to go with the unmount and not with finalization.
  GtkWidget* raw = GTK_WIDGET(widget.get());
  backend.unmount_node(widget);
  EXPECT_FALSE(text_records().label_texts.contains(raw));
}

}  // namespace
}  // namespace qor_toolkit_gtk::label_text_gui_test
