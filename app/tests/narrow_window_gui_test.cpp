// Loom's main window at every width it allows: no widget lies outside the window, and the
// Welcome title breaks its lines between words only.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_window_fixture.hpp"
#include "model/scene.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::narrow_window_gui_test {
namespace {

constexpr int kHeight = 640;
// A wide window, the width of the report, the minimum Loom asks for, and wide again.
constexpr int kWidths[] = {800, 400, 320, 800};

struct Clipped {
  std::string widget;
  graphene_rect_t bounds;
};

std::string describe(const std::vector<Clipped>& clipped) {
  std::string out;
  for (const Clipped& c : clipped) {
    out += c.widget + " at " + std::to_string(std::lround(c.bounds.origin.x)) + "," +
           std::to_string(std::lround(c.bounds.origin.y)) + " size " +
           std::to_string(std::lround(c.bounds.size.width)) + "x" +
           std::to_string(std::lround(c.bounds.size.height)) + "; ";
  }
  return out;
}

// The shown widgets under `widget` that reach past what shows of them: the window's edges, or the
// edges of an ancestor that hides what overflows it. A scrolled view clips what it holds on
// purpose, so its content is judged by the view; popovers are windows of their own.
void collect_clipped(GtkWidget* window, GtkWidget* widget, const graphene_rect_t& shown,
                     std::vector<Clipped>& out) {
  // The header bar of a window without a window manager reaches a pixel into the border.
  constexpr float kSlack = 1.5f;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_mapped(child) || GTK_IS_NATIVE(child)) continue;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(child, window, &bounds)) continue;
    if (bounds.size.width > 0 && bounds.size.height > 0) {
      const bool outside =
          bounds.origin.x < shown.origin.x - kSlack || bounds.origin.y < shown.origin.y - kSlack ||
          bounds.origin.x + bounds.size.width > shown.origin.x + shown.size.width + kSlack ||
          bounds.origin.y + bounds.size.height > shown.origin.y + shown.size.height + kSlack;
      if (outside) out.push_back({G_OBJECT_TYPE_NAME(child), bounds});
    }
    if (GTK_IS_SCROLLED_WINDOW(child) || GTK_IS_VIEWPORT(child)) continue;
    graphene_rect_t inner = shown;
    if (gtk_widget_get_overflow(child) == GTK_OVERFLOW_HIDDEN) {
      graphene_rect_intersection(&shown, &bounds, &inner);
    }
    collect_clipped(window, child, inner, out);
  }
}

// Whether every line of `label` after the first starts right after a space: no word is broken.
bool breaks_between_words_only(GtkLabel* label, std::string& lines) {
  PangoLayout* layout = gtk_label_get_layout(label);
  const std::string text = pango_layout_get_text(layout);
  bool between_words = true;
  for (int i = 0; i < pango_layout_get_line_count(layout); ++i) {
    const PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
    const auto start = static_cast<std::size_t>(line->start_index);
    lines += "[" + text.substr(start, static_cast<std::size_t>(line->length)) + "]";
    if (i > 0 && (start == 0 || start > text.size() || text[start - 1] != ' ')) {
      between_words = false;
    }
  }
  return between_words;
}

class NarrowWindow : public test_support::LoomWindowTest {
 protected:
  NarrowWindow() : LoomWindowTest("dev.qor.loom.NarrowTest") {}

  // Loom's real root content open on `section`, with `selected` chosen, under a root that
  // follows the window's size as the running program's does.
  void show(model::Section section, std::optional<std::uint64_t> selected) {
    const qor_core::NodeId root = root_following_window_size();
    qor_reactive::with_owner(owner_, [&] {
      const RootContent content = prepare_root_content();
      content.scene.section.set(model::section_value(section));
      content.scene.selected.set(selected);
      loom_nav(content.scene, app_preferences().install()).build(root);
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(main_.window));
  }
  void settle_at(int width) {
    // A window manager keeps the window at least as wide as its minimum (the header bar's): the
    // checks are at the width the window can have.
    int minimum = 0;
    gtk_widget_measure(GTK_WIDGET(main_.window), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr,
                       nullptr, nullptr);
    gtk_window_set_default_size(GTK_WINDOW(main_.window), std::max(width, minimum), kHeight);
    // The collapse rule runs from an idle source after the allocation; the layout is committed
    // after the effects, as the running program's drain hook does.
    for (int i = 0; i < 10; ++i) {
      qor_reactive::drain_effects();
      qor_core::relayout();
      qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(60));
    }
  }
  std::vector<Clipped> clipped() const {
    GtkWidget* window = GTK_WIDGET(main_.window);
    graphene_rect_t whole;
    graphene_rect_init(&whole, 0, 0, static_cast<float>(gtk_widget_get_width(window)),
                       static_cast<float>(gtk_widget_get_height(window)));
    std::vector<Clipped> out;
    collect_clipped(window, window, whole, out);
    return out;
  }
  static GtkWidget* native_of(const qor_core::ElementIdDecl& id) {
    return test_support::element_widget(id);
  }
};

TEST_F(NarrowWindow, TheItemFormStaysInsideTheWindowAtEveryWidth) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(
      model::kItemsKey, R"json([[1,"Buy a longer garden hose",false,"Idea","Green"]])json"));
  show(model::Section::Items, 1);
  // The dividers' places, which the wide window gets back after the narrow ones.
  const auto divider_places = [&] {
    std::vector<int> places;
    for (GtkWidget* paned :
         test_support::widgets_of_type(GTK_WIDGET(main_.window), GTK_TYPE_PANED)) {
      places.push_back(gtk_paned_get_position(GTK_PANED(paned)));
    }
    return places;
  };
  std::optional<std::vector<int>> wide_places;
  for (const int width : kWidths) {
    settle_at(width);
    ASSERT_NE(native_of(ids::field_name()), nullptr) << "the form shows at " << width;
    EXPECT_TRUE(gtk_widget_get_mapped(native_of(ids::field_name())))
        << "the name field is shown at " << width;
    const std::vector<Clipped> out = clipped();
    EXPECT_TRUE(out.empty()) << "at " << width << ": " << describe(out);
    if (width == kWidths[0]) {
      if (wide_places) {
        EXPECT_EQ(divider_places(), *wide_places);
      }
      wide_places = divider_places();
    }
  }
}

TEST_F(NarrowWindow, WelcomeStaysInsideTheWindowAndBreaksItsTitleBetweenWords) {
  show(model::Section::Welcome, std::nullopt);
  for (const int width : kWidths) {
    settle_at(width);
    GtkWidget* title = native_of(ids::welcome_title());
    ASSERT_TRUE(title != nullptr && GTK_IS_LABEL(title));
    std::string lines;
    EXPECT_TRUE(breaks_between_words_only(GTK_LABEL(title), lines))
        << "at " << width << ": " << lines;
    int drawn_width = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(title)), &drawn_width, nullptr);
    EXPECT_LE(drawn_width, gtk_widget_get_width(title)) << "at " << width << ": " << lines;
    const std::vector<Clipped> out = clipped();
    EXPECT_TRUE(out.empty()) << "at " << width << ": " << describe(out) << " window "
                             << gtk_widget_get_width(GTK_WIDGET(main_.window)) << "x"
                             << gtk_widget_get_height(GTK_WIDGET(main_.window));
  }
}

}  // namespace
}  // namespace qorapp::narrow_window_gui_test
