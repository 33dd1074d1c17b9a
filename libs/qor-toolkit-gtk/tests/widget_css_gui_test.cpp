// Per-widget CSS: the generated rule, one class per widget and one provider on the display for a
// widget whose rule styles something, and overflow.
#include "widgets/widget_css.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "backend/window_capture.hpp"
#include "capture_fixture.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/scoped_env.hpp"
#include "widgets/leaf_records.hpp"

namespace qor_toolkit_gtk::widget_css_gui_test {
namespace {

using qor_core::GRef;
using qor_core::Rgba;

TEST(SurfaceCss, RuleTextTable) {
  // No colour means that no background declaration is written.
  struct Case {
    std::optional<Rgba> colour;
    double radius;
    std::string css;
  };
  // Channels are scaled by 255 and rounded: 0.5 gives 127.5 and so 128, 0.1 gives 25.5 and so 26,
  // 0.999 gives 255. Negative and NaN channels become 0, but 2 is written as 510, without an upper
  // limit. Alpha is written unscaled. A radius of zero or less writes no declaration.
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
    // GTK returns a newly allocated array ending in null. GOwned frees it on return, so the names
    // are copied into the result.
    const qor_core::GOwned<gchar*> classes(gtk_widget_get_css_classes(widget()));
    for (char** c = classes.get(); *c != nullptr; ++c) {
      // GTK puts classes of its own on widgets; the prefix leaves them out of the counts.
      if (std::string_view(*c).starts_with("qor-surface-")) found.emplace_back(*c);
    }
    return found;
  }

  // Whether the widget's provider is on the display: the display's cascade listens to every
  // provider it holds.
  bool on_the_display() {
    // A widget without a recorded provider cannot have one on the display.
    const auto provider = leaf_records().css_providers.lookup(widget());
    if (!provider) return false;
    // The signal is internal to GTK, so its name may change. The lookup then gives 0, and the
    // expectation reports that cause apart from a provider that is merely not on the display.
    const guint changed = g_signal_lookup("gtk-private-changed", GTK_TYPE_STYLE_PROVIDER);
    EXPECT_NE(changed, 0u) << "GTK's providers tell their changes by another signal";
    return changed != 0 &&
           g_signal_has_handler_pending(provider->get(), changed, 0, FALSE) != FALSE;
  }

  std::string provider_text() {
    auto provider = leaf_records().css_providers.lookup(widget());
    // Tells a widget without a provider from one whose provider holds an empty rule.
    if (!provider) return "<none>";
    // GTK prints the CSS as it parsed it, not as it was written: an opaque rgba() comes back as
    // rgb(), and border-radius as one property per corner. The tests search for those forms.
    return qor_core::GOwned<gchar>(gtk_css_provider_to_string(provider->get())).get();
  }

  GRef<GtkWidget> widget_ = GRef<GtkWidget>::retain(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
};

TEST_F(WidgetCss, TheClassIsNamedAfterTheWidgetsAddress) {
  apply_css(widget(), Rgba{1, 0, 0, 0.5}, false, 8);
  // The address is written in decimal, which keeps the names of live widgets apart.
  const std::string expected =
      "qor-surface-" + std::to_string(reinterpret_cast<std::uintptr_t>(widget()));
  EXPECT_EQ(surface_class_name(widget()), expected);
  EXPECT_EQ(surface_classes(), std::vector<std::string>{expected});
  // The rule's selector has to name the class the widget carries, or the rule would not match it.
  EXPECT_NE(provider_text().find("." + expected), std::string::npos) << provider_text();
  EXPECT_NE(provider_text().find("border-top-left-radius: 8px"), std::string::npos)
      << provider_text();
}

TEST_F(WidgetCss, ASecondCallRewritesTheSameProvider) {
  apply_css(widget(), Rgba{1, 0, 0, 1}, false, 8);
  // Keeps hold of the provider found after the first call, to compare identity and not just
  // content.
  const auto first = leaf_records().css_providers.lookup(widget());
  apply_css(widget(), Rgba{0, 1, 0, 1}, false, 0);
  const auto second = leaf_records().css_providers.lookup(widget());
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(surface_classes().size(), 1u);
  EXPECT_NE(provider_text().find("rgb(0,255,0)"), std::string::npos) << provider_text();
  // The new rule replaces the whole text, so nothing of the earlier 8px radius may remain.
  EXPECT_EQ(provider_text().find("radius"), std::string::npos) << provider_text();
}

// A provider on the display restyles every widget shown as it comes or changes: a rule with nothing
// to style is the widget's all the same, with its class, and goes to the display only to take
// back one that styled something.
TEST_F(WidgetCss, ARuleWithNothingToStyleGivesTheClassAndPutsNothingOnTheDisplay) {
  // Clipping is a property of the widget and not part of the rule, so it asks for no provider.
  apply_css(widget(), std::nullopt, true, 0);
  EXPECT_EQ(surface_classes(), std::vector<std::string>{surface_class_name(widget())});
  EXPECT_EQ(provider_text(), "<none>") << "no provider on the display";
  EXPECT_EQ(gtk_widget_get_overflow(widget()), GTK_OVERFLOW_HIDDEN) << "clipped all the same";

  apply_css(widget(), Rgba{1, 0, 0, 1}, false, 0);
  EXPECT_TRUE(on_the_display()) << provider_text();
  EXPECT_NE(provider_text().find("rgb(255,0,0)"), std::string::npos) << provider_text();
  // Repeating the same arguments must not lose the rule.
  apply_css(widget(), Rgba{1, 0, 0, 1}, false, 0);
  EXPECT_NE(provider_text().find("rgb(255,0,0)"), std::string::npos) << "the same rule kept";

  // The widget has a provider by now, so the empty rule is loaded into it: the red goes away while
  // the provider stays on the display.
  apply_css(widget(), std::nullopt, false, 0);
  EXPECT_TRUE(on_the_display()) << "kept to take the colour back";
  EXPECT_EQ(provider_text().find("background"), std::string::npos) << provider_text();
  EXPECT_EQ(surface_classes().size(), 1u);
}

// The display draws the colour given after an empty rule: the class the colour's rule names is
// the one the widget got with the empty rule.
TEST_F(WidgetCss, AColourGivenAfterAnEmptyRuleIsDrawn) {
  const qor_testing::ScopedEnv own_size("QOR_CAPTURE_SCALE", std::nullopt);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Large enough for the pixel at (10, 10), read below, to lie inside the box.
  gtk_widget_set_size_request(box, 20, 20);
  apply_css(box, std::nullopt, false, 0);
  const capture_testing::ShownWindow shown(box);
  apply_css(box, Rgba{1, 0, 0, 1}, false, 0);
  // Counting starts after the colour is set. A new style reaches the screen with a later frame, so
  // the capture waits for a paint; queue_draw makes sure that one comes.
  const auto paints = capture_testing::count_paints(box);
  gtk_widget_queue_draw(box);
  ASSERT_TRUE(qor_testing::pump_until([&] { return *paints > 0; }));
  const auto png = capture_window_png(box);
  ASSERT_TRUE(png.ok()) << png.error();
  // Opaque red in red, green, blue, alpha order.
  EXPECT_EQ(capture_testing::DecodedPng(png.value()).pixel(10, 10),
            (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(WidgetCss, OverflowIsHiddenForClippingOrARadiusAndOtherwiseLeftAlone) {
  struct Case {
    bool clip;
    double radius;
    GtkOverflow overflow;
  };
  // A radius hides the overflow even without clipping, since children would otherwise draw over
  // the rounded corners.
  for (const Case& c : {Case{false, 0, GTK_OVERFLOW_VISIBLE}, Case{true, 0, GTK_OVERFLOW_HIDDEN},
                        Case{false, 0.5, GTK_OVERFLOW_HIDDEN}}) {
    GRef<GObject> box = GRef<GObject>::retain(G_OBJECT(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)));
    apply_css(GTK_WIDGET(box.get()), std::nullopt, c.clip, c.radius);
    EXPECT_EQ(gtk_widget_get_overflow(GTK_WIDGET(box.get())), c.overflow)
        << c.clip << " " << c.radius;
  }
  // Hidden overflow set beforehand survives a call that asks for neither clipping nor a radius. A
  // widget clipped once therefore stays clipped until something else resets it.
  gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
  apply_css(widget(), std::nullopt, false, 0);
  EXPECT_EQ(gtk_widget_get_overflow(widget()), GTK_OVERFLOW_HIDDEN) << "never set back";
}

}  // namespace
}  // namespace qor_toolkit_gtk::widget_css_gui_test
