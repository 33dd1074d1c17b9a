// Loom's main window at the least width it declares, 320, driven with real clicks and keys as a
// user drives it: one pane at a time (the item list, an item's form, the sections), every control
// whole inside the window and wide enough to use, a way back from each pane, and the panes side by
// side again as they were once the window is wide.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app.hpp"
#include "element_ids.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/posters.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::narrow_window_focus_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr int kLeastWidth = 320;  // Loom's declared minimum
constexpr int kWideWidth = 960;
// The least widths that leave a control usable: an icon button's own width, the search field's
// icon and a few letters, a picker's least width, a name seen whole as it is typed, a row across
// the window.
constexpr int kButtonWidth = 24;
constexpr int kSearchWidth = 50;
constexpr int kPickerWidth = 60;
constexpr int kFieldWidth = 200;
constexpr int kRowWidth = 280;
// The caret's room after the last letter typed.
constexpr int kCaretRoom = 2;

constexpr std::string_view kItems =
    R"json([[1,"milk",false,"Note","Blue"],[2,"bread",false,"Note","Blue"]])json";

class LoomNarrowWindow : public LoomKeyboardTest {
 protected:
  LoomNarrowWindow() : LoomKeyboardTest("dev.qor.loom.NarrowWindowTest") {}

  // Loom's items, nothing chosen, under a root that follows the window's size.
  RootContent show_following_size() {
    root_following_window_size();
    // As the running program does, each drain of the effects ends by laying out what it changed.
    qor_core::push_drain_hook();
    return show_focused(kItems, std::nullopt);
  }

  // Whether `widget` shows whole inside the window and at least `least` pixels wide.
  ::testing::AssertionResult usable(std::string_view what, GtkWidget* widget, int least) const {
    if (widget == nullptr || !gtk_widget_get_mapped(widget)) {
      return ::testing::AssertionFailure() << what << " is not shown";
    }
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(widget, window(), &bounds)) {
      return ::testing::AssertionFailure() << what << " has no place in the window";
    }
    // The header bar of a window without a window manager reaches a pixel into the frame.
    constexpr float kSlack = 1.5f;
    const float right = bounds.origin.x + bounds.size.width;
    const float bottom = bounds.origin.y + bounds.size.height;
    if (bounds.origin.x < -kSlack || bounds.origin.y < -kSlack ||
        right > static_cast<float>(content_width()) + kSlack ||
        bottom > static_cast<float>(gtk_widget_get_height(window())) + kSlack) {
      return ::testing::AssertionFailure()
             << what << " reaches past the window: x " << bounds.origin.x << " to " << right
             << ", y " << bounds.origin.y << " to " << bottom << " in a window " << content_width()
             << " wide";
    }
    if (gtk_widget_get_width(widget) < least) {
      return ::testing::AssertionFailure()
             << what << " is " << gtk_widget_get_width(widget) << " wide, less than " << least;
    }
    return ::testing::AssertionSuccess();
  }
  static bool shown(GtkWidget* widget) {
    return widget != nullptr && gtk_widget_get_mapped(widget);
  }
  GtkWidget* back_button() const { return shown_button("Back"); }
  static GtkWidget* name_field() { return element_widget(ids::field_name()); }
  GtkWidget* row(std::string_view title) const { return focusable_row(window(), title); }
  // What the header bar shows as the window's title.
  std::string header_title() const {
    GtkWidget* title = adw_header_bar_get_title_widget(ADW_HEADER_BAR(main_.header_bar));
    return title != nullptr && GTK_IS_LABEL(title) ? gtk_label_get_text(GTK_LABEL(title)) : "";
  }

  // The width in pixels of `text` in `widget`'s font.
  static int pixel_width(GtkWidget* widget, const std::string& text) {
    const auto layout =
        qor_core::GRef<PangoLayout>::adopt(gtk_widget_create_pango_layout(widget, text.c_str()));
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    return width;
  }

  // Clicks `widget` with the pointer, as a mouse does, and waits for `done`.
  ::testing::AssertionResult click(std::string_view what, GtkWidget* widget,
                                   const std::function<bool()>& done) {
    if (!painted_frame() || !qor_testing::click_with_pointer(widget)) {
      return ::testing::AssertionFailure() << "no " << what << " to click";
    }
    if (!qor_testing::pump_until(done, 3s)) {
      return ::testing::AssertionFailure()
             << "nothing came of clicking " << what << "; the focus is on " << focus_text();
    }
    settle();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(LoomNarrowWindow, AtTheLeastWidthEachPaneComesInFrontWithEveryControlUsable) {
  const RootContent content = show_following_size();
  ASSERT_TRUE(shown(shown_sidebar()) && shown(shown_list())) << "side by side at first";
  const std::vector<int> wide_dividers = divider_positions();

  // Past the compact width the panes stack, and the window may go on to Loom's least width.
  ASSERT_TRUE(resize_content(kLeastWidth));
  ASSERT_LE(least_content_width(), kLeastWidth);

  // The list in front, with its search and the New Item button, and a way back to the sections.
  EXPECT_EQ(shown_sidebar(), nullptr);
  EXPECT_FALSE(shown(name_field()));
  EXPECT_TRUE(usable("the item list", shown_list(), kRowWidth));
  EXPECT_TRUE(usable("the milk row", row("milk"), kRowWidth));
  EXPECT_TRUE(usable("the bread row", row("bread"), kRowWidth));
  EXPECT_TRUE(usable("the search field", shown_search(), kSearchWidth));
  EXPECT_TRUE(usable("the New Item button", shown_button("New Item"), kButtonWidth));
  EXPECT_TRUE(usable("the Back button", back_button(), kButtonWidth));

  // Choosing an item brings its form in front in the list's place.
  ASSERT_TRUE(click("the milk row", row("milk"), [&] { return shown(name_field()); }));
  EXPECT_EQ(content.scene.selected.get_untracked(), std::optional<std::uint64_t>(1));
  EXPECT_FALSE(shown(shown_list()));
  EXPECT_EQ(shown_search(), nullptr) << "the list's search stays with the list";
  EXPECT_TRUE(usable("the Name field", name_field(), kFieldWidth));
  EXPECT_TRUE(usable("the Done switch", element_widget(ids::field_done()), kButtonWidth));
  EXPECT_TRUE(usable("the Type picker", element_widget(ids::field_kind()), kPickerWidth));
  EXPECT_TRUE(usable("the Color picker", element_widget(ids::field_tint()), kPickerWidth));
  EXPECT_TRUE(usable("the Delete button", shown_button("Delete"), kButtonWidth));
  EXPECT_TRUE(usable("the Back button", back_button(), kButtonWidth));
  EXPECT_EQ(header_title(), "milk") << "the form in front titles the window";

  ASSERT_TRUE(click("the Name field", name_field(), [&] { return focus_in(name_field()); }));
  ASSERT_TRUE(press("ctrl+a"));
  ASSERT_TRUE(type_text("oat milk"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.name(1).get_untracked() == "oat milk"; }, 3s))
      << "the name reads \"" << content.scene.name(1).get_untracked() << "\"";
  settle();
  EXPECT_EQ(header_title(), "oat milk");

  // Back to the list, which shows the new name; back again to the sections.
  ASSERT_TRUE(click("the Back button", back_button(), [&] { return shown(row("oat milk")); }));
  EXPECT_FALSE(shown(name_field()));
  EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
  EXPECT_TRUE(usable("the oat milk row", row("oat milk"), kRowWidth));
  EXPECT_EQ(header_title(), gtk_window_get_title(GTK_WINDOW(window())));
  ASSERT_TRUE(click("the Back button", back_button(), [&] { return shown(shown_sidebar()); }));
  EXPECT_FALSE(shown(shown_list()));
  EXPECT_EQ(back_button(), nullptr) << "the sections are the first pane";
  EXPECT_TRUE(usable("the sections", shown_sidebar(), kRowWidth));
  GtkWidget* items = label_reading(shown_sidebar(), "Items");
  EXPECT_TRUE(usable("the Items section", items, kButtonWidth));
  EXPECT_TRUE(focus_in(gtk_widget_get_ancestor(items, GTK_TYPE_LIST_BOX_ROW)))
      << "the keys go on from the open section, not from " << focus_text();
  ASSERT_TRUE(click("the Items section", items, [&] { return shown(shown_list()); }));
  EXPECT_TRUE(usable("the bread row", row("bread"), kRowWidth));

  // Wide again: the sections and the list side by side, the dividers where they were.
  ASSERT_TRUE(resize_content(kWideWidth));
  EXPECT_TRUE(shown(shown_sidebar()));
  EXPECT_TRUE(shown(shown_list()));
  EXPECT_EQ(back_button(), nullptr);
  EXPECT_TRUE(usable("the sidebar toggle", shown_button("Toggle Sidebar"), kButtonWidth));
  EXPECT_EQ(divider_positions(), wide_dividers);
}

// Primary+F with an item's form in front brings the list and its search field in front, as the
// wide window shows them: what is typed next searches and leaves the item's name alone.
TEST_F(LoomNarrowWindow, PrimaryFOverAnItemsFormBringsTheListsSearchInFront) {
  const RootContent content = show_following_size();
  ASSERT_TRUE(resize_content(kLeastWidth));
  ASSERT_TRUE(click("the milk row", row("milk"), [&] { return shown(name_field()); }));
  ASSERT_TRUE(click("the Name field", name_field(), [&] { return focus_in(name_field()); }));

  ASSERT_TRUE(press("ctrl+f"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return focus_in(shown_search()); }, 3s))
      << "the focus is on " << focus_text();
  settle();
  EXPECT_FALSE(shown(name_field()));
  EXPECT_TRUE(usable("the item list", shown_list(), kRowWidth));
  EXPECT_TRUE(usable("the search field", shown_search(), kSearchWidth));
  EXPECT_EQ(header_title(), gtk_window_get_title(GTK_WINDOW(window())));

  ASSERT_TRUE(type_text("ma"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return content.scene.search.get_untracked() == "ma"; },
                                      3s))
      << "the search reads \"" << content.scene.search.get_untracked() << "\"";
  settle();
  EXPECT_EQ(content.scene.name(1).get_untracked(), "milk");
  qor_app::flush_saves();
  const std::string stored = qor_part_preferences::prefs_get(model::kItemsKey).value_or("");
  EXPECT_NE(stored.find("\"milk\""), std::string::npos) << stored;
  EXPECT_EQ(stored.find("ma\""), std::string::npos) << stored;
}

// One request for the least width from a wide window reaches it: what the wide window shows
// (the header's items of a wide window, the panes side by side) does not hold it at that
// layout's least width once the narrow one needs less.
TEST_F(LoomNarrowWindow, OneResizeFromWideReachesTheLeastWidth) {
  const RootContent content = show_following_size();
  ASSERT_TRUE(resize_content(kWideWidth));
  ASSERT_GT(least_content_width(), kLeastWidth) << "the wide layout no longer needs more";
  EXPECT_TRUE(resize_content(kLeastWidth));
}

// A user's resize reaches the window through the window manager, which gives no less than the
// least width the window tells it at that moment, here the least width of the wide layout: one
// resize from a wide window to Loom's least width reaches it in every section, with the sidebar
// shown or hidden, without a second try.
TEST_F(LoomNarrowWindow, OneResizeThroughAWindowManagerReachesTheLeastWidthInEverySection) {
  // Loom's declared least width, as its main window is given it.
  const std::optional<std::pair<double, double>> declared = build_app_description().min_size;
  ASSERT_TRUE(declared.has_value());
  gtk_widget_set_size_request(window(), static_cast<int>(declared->first), -1);
  const RootContent content = show_following_size();
  struct Place {
    std::string_view name;
    model::Section section;
    std::optional<std::uint64_t> selected;
  };
  const std::vector<Place> places = {
      {"Welcome", model::Section::Welcome, std::nullopt},
      {"Items", model::Section::Items, std::nullopt},
      {"an item's form", model::Section::Items, 1},
  };
  for (const bool sidebar : {true, false}) {
    for (const Place& place : places) {
      SCOPED_TRACE(std::string(place.name) + (sidebar ? ", sidebar shown" : ", sidebar hidden"));
      ASSERT_TRUE(resize_content(kWideWidth));
      content.scene.open(place.section);
      content.scene.selected.set(place.selected);
      settle();
      if (shown(shown_sidebar()) != sidebar) {
        ASSERT_TRUE(click("the sidebar toggle", shown_button("Toggle Sidebar"),
                          [&] { return shown(shown_sidebar()) == sidebar; }));
      }
      ASSERT_TRUE(painted_frame());
      settle();
      const int given = std::max(kLeastWidth, least_content_width());
      EXPECT_EQ(given, kLeastWidth) << "the window manager gives no less than " << given;
      ASSERT_TRUE(resize_content(given));
      EXPECT_LE(least_content_width(), kLeastWidth);
    }
  }
}

// At the least width what is typed in the search field stays readable, and the window's title
// either shows whole or gives its place to the search, whichever way the window got there (one
// resize from wide, or back from a wider narrow width); wide again, the title shows whole.
TEST_F(LoomNarrowWindow, AtTheLeastWidthTheSearchTypedStaysReadableBesideTheTitle) {
  const RootContent content = show_following_size();
  ASSERT_TRUE(resize_content(kLeastWidth));
  ASSERT_TRUE(click("the search field", shown_search(), [&] { return focus_in(shown_search()); }));
  ASSERT_TRUE(type_text("an"));
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return content.scene.search.get_untracked() == "an"; }, 3s));
  for (const int width : {kLeastWidth, 400, kLeastWidth, kWideWidth}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(resize_content(width));
    ASSERT_TRUE(painted_frame());
    GtkWidget* const search = shown_search();
    ASSERT_TRUE(usable("the search field", search, kSearchWidth));
    GtkWidget* const text = widgets_of_type(search, GTK_TYPE_TEXT).front();
    const int typed_width = pixel_width(text, "an");
    EXPECT_GE(gtk_widget_get_width(text), typed_width + kCaretRoom)
        << "the search shows " << gtk_widget_get_width(text) << " px of \"an\"";
    GtkWidget* const title = adw_header_bar_get_title_widget(ADW_HEADER_BAR(main_.header_bar));
    const int title_width = pixel_width(title, header_title());
    if (width == kWideWidth) {
      EXPECT_TRUE(shown(title)) << "the title shows when wide";
    }
    if (shown(title)) {
      EXPECT_GE(gtk_widget_get_width(title), title_width)
          << "the title \"" << header_title() << "\" is cut";
    }
  }
}

// On Welcome no search field belongs to the window: Primary+F leaves the page, the section and the
// focus as they are, wide and narrow.
TEST_F(LoomNarrowWindow, PrimaryFOnWelcomeDoesNothing) {
  const RootContent content = show_following_size();
  content.scene.open(model::Section::Welcome);
  for (const int width : {kWideWidth, kLeastWidth}) {
    SCOPED_TRACE(width);
    ASSERT_TRUE(resize_content(width));
    GtkWidget* const title = element_widget(ids::welcome_title());
    ASSERT_TRUE(qor_testing::pump_until([&] { return shown(element_widget(ids::welcome_title())); },
                                        3s));
    GtkWidget* const before = focus();
    ASSERT_TRUE(press("ctrl+f"));
    settle();
    EXPECT_EQ(content.scene.open_section(), model::Section::Welcome);
    EXPECT_TRUE(shown(title));
    EXPECT_EQ(shown_search(), nullptr);
    EXPECT_EQ(focus(), before) << "the focus went to " << focus_text();
  }
}

}  // namespace
}  // namespace qorapp::narrow_window_focus_test
