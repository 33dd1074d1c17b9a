// Per-widget CSS: the generated rule, one provider and one class per widget, and overflow.
#include "widgets/widget_css.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qor_core/gobject.hpp"
#include "widgets/leaf_records.hpp"

namespace qor_toolkit_gtk::widget_css_gui_test {
namespace {

using qor_core::GRef;
using qor_core::Rgba;

TEST(SurfaceCss, RuleTextTable) {
  struct Case {
    std::optional<Rgba> colour;
    double radius;
    std::string css;
  };
  for (const Case& c : {
           Case{Rgba{1, 0, 0, 0.5}, 8,
                ".c { background-color: rgba(255,0,0,0.5);border-radius: 8px; }"},
           Case{std::nullopt, 0, ".c {  }"},
           Case{std::nullopt, 0.5, ".c { border-radius: 0.5px; }"},
           Case{std::nullopt, -2, ".c {  }"},
           Case{Rgba{0.5, -0.2, 2, 1}, 0, ".c { background-color: rgba(128,0,510,1); }"},
           Case{Rgba{std::nan(""), 0.1, 0.999, 0.25}, 0,
                ".c { background-color: rgba(0,26,255,0.25); }"},
       }) {
    SCOPED_TRACE(c.css);
    EXPECT_EQ(surface_css("c", c.colour, c.radius), c.css);
  }
}

class WidgetCss : public testing::Test {
 protected:
  GtkWidget* widget() { return widget_.get(); }

  std::vector<std::string> surface_classes() {
    std::vector<std::string> found;
    const qor_core::GOwned<gchar*> classes(gtk_widget_get_css_classes(widget()));
    for (char** c = classes.get(); *c != nullptr; ++c) {
      if (std::string_view(*c).starts_with("qor-surface-")) found.emplace_back(*c);
    }
    return found;
  }

  std::string provider_text() {
    auto provider = leaf_records().css_providers.lookup(widget());
    if (!provider) return "<none>";
    return qor_core::GOwned<gchar>(gtk_css_provider_to_string(provider->get())).get();
  }

  GRef<GtkWidget> widget_ = GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
};

TEST_F(WidgetCss, TheClassIsNamedAfterTheWidgetsAddress) {
  apply_css(widget(), Rgba{1, 0, 0, 0.5}, false, 8);
  const std::string expected =
      "qor-surface-" + std::to_string(reinterpret_cast<std::uintptr_t>(widget()));
  EXPECT_EQ(surface_class_name(widget()), expected);
  EXPECT_EQ(surface_classes(), std::vector<std::string>{expected});
  EXPECT_NE(provider_text().find("." + expected), std::string::npos) << provider_text();
  EXPECT_NE(provider_text().find("border-top-left-radius: 8px"), std::string::npos)
      << provider_text();
}

TEST_F(WidgetCss, ASecondCallRewritesTheSameProvider) {
  apply_css(widget(), Rgba{1, 0, 0, 1}, false, 8);
  const auto first = leaf_records().css_providers.lookup(widget());
  apply_css(widget(), Rgba{0, 1, 0, 1}, false, 0);
  const auto second = leaf_records().css_providers.lookup(widget());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(surface_classes().size(), 1u);
  EXPECT_NE(provider_text().find("rgb(0,255,0)"), std::string::npos) << provider_text();
  EXPECT_EQ(provider_text().find("radius"), std::string::npos) << provider_text();
}

// A provider on the display restyles every widget shown as it comes or changes: a widget with
// nothing to style gets none, and one that had a rule keeps its provider to take the rule back.
TEST_F(WidgetCss, OnlyAWidgetWithSomethingToStyleGetsAProvider) {
  apply_css(widget(), std::nullopt, true, 0);
  EXPECT_EQ(provider_text(), "<none>");
  EXPECT_TRUE(surface_classes().empty());
  EXPECT_EQ(gtk_widget_get_overflow(widget()), GTK_OVERFLOW_HIDDEN) << "clipped all the same";

  apply_css(widget(), Rgba{1, 0, 0, 1}, false, 0);
  EXPECT_NE(provider_text().find("rgb(255,0,0)"), std::string::npos) << provider_text();
  apply_css(widget(), Rgba{1, 0, 0, 1}, false, 0);
  EXPECT_NE(provider_text().find("rgb(255,0,0)"), std::string::npos) << "the same rule kept";

  apply_css(widget(), std::nullopt, false, 0);
  EXPECT_EQ(provider_text().find("background"), std::string::npos) << provider_text();
  EXPECT_EQ(surface_classes().size(), 1u);
}

TEST_F(WidgetCss, OverflowIsHiddenForClippingOrARadiusAndOtherwiseLeftAlone) {
  struct Case {
    bool clip;
    double radius;
    GtkOverflow overflow;
  };
  for (const Case& c : {Case{false, 0, GTK_OVERFLOW_VISIBLE}, Case{true, 0, GTK_OVERFLOW_HIDDEN},
                        Case{false, 0.5, GTK_OVERFLOW_HIDDEN}}) {
    GRef<GObject> box = GRef<GObject>::retain(G_OBJECT(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)));
    apply_css(GTK_WIDGET(box.get()), std::nullopt, c.clip, c.radius);
    EXPECT_EQ(gtk_widget_get_overflow(GTK_WIDGET(box.get())), c.overflow)
        << c.clip << " " << c.radius;
  }
  gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
  apply_css(widget(), std::nullopt, false, 0);
  EXPECT_EQ(gtk_widget_get_overflow(widget()), GTK_OVERFLOW_HIDDEN) << "never set back";
}

}  // namespace
}  // namespace qor_toolkit_gtk::widget_css_gui_test
