// Plain GTK still keeps a widget's style while a style made afresh for it has equal values, and
// compares the two again at every later restyle of the widget (StyleComparison): a label keeps
// the style made from the first of the style sheets that give it the same margin.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "gtk_behaviour_fixture.hpp"
#include "style_compare_fixture.hpp"

namespace qor_toolkit_gtk::gtk_behaviour_style_gui_test {
namespace {

using GtkBehaviourStyle = PlainGtkTest;

constexpr const char* kMargin = "label.qor-behaviour-style { margin-left: 3px; }";

// Where the label's margin comes from: "<data>:<line>:", or empty.
std::string margin_source(GtkWidget* label) {
  const std::string style = style_sources(label);
  const std::size_t at = style.find("margin-left: 3px; /* <data>:");
  if (at == std::string::npos) return {};
  const std::size_t from = style.find("<data>", at);
  return style.substr(from, style.find(':', from + 7) + 1 - from);
}

TEST_F(GtkBehaviourStyle, AWidgetKeepsItsStyleWhenTheOneMadeAfreshHasEqualValues) {
  if (fixed_here(GtkCorrection::StyleComparison)) GTEST_SKIP() << "not needed on this GTK";
  if (!style_sources_kept()) return expect_passes_with_style_sources();
  std::vector<std::unique_ptr<DisplayCss>> sheets;
  sheets.push_back(std::make_unique<DisplayCss>(kMargin));
  GtkWidget* label = gtk_label_new("Styled");
  gtk_widget_add_css_class(label, "qor-behaviour-style");
  GtkWidget* window = show_in_window(label);
  ASSERT_EQ(margin_source(label), "<data>:1:") << style_sources(label);

  // The same rule, further down a sheet that comes before the others: every widget is restyled
  // for it. Another sheet changing meanwhile (libadwaita takes one back as it starts) gives the
  // label a style with other values, which it takes: the rule comes again until it comes alone.
  std::string kept;
  for (unsigned line = 3; line <= 11 && kept.empty(); line += 2) {
    const std::string before = margin_source(label);
    sheets.push_back(std::make_unique<DisplayCss>(std::string(line - 1, '\n') + kMargin,
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + line));
    ASSERT_TRUE(wait_for_frames(window, 2));
    if (margin_source(label) == before) kept = before;
  }
  EXPECT_FALSE(kept.empty()) << no_longer_message("StyleComparison",
                                                  "keeps a widget's style when the one made "
                                                  "afresh for it has equal values")
                             << "\n"
                             << style_sources(label);

  // Those frames restyled the label: a sheet that changes the margin reaches it in as many.
  sheets.push_back(std::make_unique<DisplayCss>("label.qor-behaviour-style { margin-left: 4px; }",
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 20));
  ASSERT_TRUE(wait_for_frames(window, 2));
  EXPECT_NE(style_sources(label).find("margin-left: 4px;"), std::string::npos)
      << style_sources(label);
}

}  // namespace
}  // namespace qor_toolkit_gtk::gtk_behaviour_style_gui_test
