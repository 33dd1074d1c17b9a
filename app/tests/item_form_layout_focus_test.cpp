// Loom's item form as a user first brings it up, with real clicks and keys: whichever way it
// appears, its controls are laid out one below the other, each where the pointer finds it.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::item_form_layout_focus_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

// The form's controls, top to bottom.
constexpr std::string_view kFields[] = {"field_name", "field_done", "field_kind", "field_tint"};

// How the form first comes up.
enum class Appearance { RowClicked, NewItemKeys, ChosenAtStart };

struct AppearanceCase {
  std::string_view way;
  Appearance appearance;
  friend void PrintTo(const AppearanceCase& c, std::ostream* out) { *out << c.way; }
};

class LoomFormAppearance : public LoomKeyboardTest,
                           public ::testing::WithParamInterface<AppearanceCase> {
 protected:
  LoomFormAppearance() : LoomKeyboardTest("dev.qor.loom.FormLayoutTest") {}

  // Brings the form up the case's way, from Loom's items with `bread` among them.
  bool bring_up() {
    switch (GetParam().appearance) {
      case Appearance::RowClicked:
        return qor_testing::click_with_pointer(focusable_row(window(), "bread"));
      case Appearance::NewItemKeys:
        return press("ctrl+n");
      case Appearance::ChosenAtStart:
        return true;
    }
    return false;
  }

  // Whether the form's controls are shown one below the other, each with room of its own, as
  // GTK allocated them within the window.
  ::testing::AssertionResult controls_stacked() const {
    std::ostringstream seen;
    double bottom = -1.0;
    bool stacked = true;
    for (std::string_view id : kFields) {
      GtkWidget* widget = native_of(id);
      graphene_rect_t bounds;
      if (widget == nullptr || !gtk_widget_get_mapped(widget) ||
          !gtk_widget_compute_bounds(widget, window(), &bounds)) {
        return ::testing::AssertionFailure() << id << " is not shown";
      }
      seen << " " << id << " at y " << bounds.origin.y << " height " << bounds.size.height << ";";
      if (bounds.size.height < 1.0 || bounds.origin.y < bottom) stacked = false;
      bottom = bounds.origin.y + bounds.size.height;
    }
    if (!stacked) return ::testing::AssertionFailure() << "laid out as" << seen.str();
    return ::testing::AssertionSuccess();
  }
};

// With nothing chosen at start the form is built hidden, and a pick shows it; chosen at start,
// it is laid out with the window.
TEST_P(LoomFormAppearance, TheControlsStandOneBelowTheOtherWhereThePointerFindsThem) {
  const bool chosen_at_start = GetParam().appearance == Appearance::ChosenAtStart;
  const RootContent content =
      show_focused_items(chosen_at_start ? std::optional<std::uint64_t>(1) : std::nullopt);
  ASSERT_TRUE(bring_up());
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.selected.get_untracked().has_value(); }, 3s));
  settle();
  ASSERT_TRUE(painted_frame());
  EXPECT_TRUE(controls_stacked());
  // A click meant for the name field lands in it, and opens no list.
  const std::vector<GtkWidget*> texts = widgets_of_type(native_of("field_name"), GTK_TYPE_TEXT);
  ASSERT_FALSE(texts.empty());
  ASSERT_TRUE(qor_testing::click_with_pointer(texts.front()));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focus_in(native_of("field_name")); }, 3s))
      << focus_text();
  settle();
  EXPECT_EQ(shown_popover(window()), nullptr) << "the click opened a list";
}

INSTANTIATE_TEST_SUITE_P(Ways, LoomFormAppearance,
                         ::testing::Values(AppearanceCase{"RowClicked", Appearance::RowClicked},
                                           AppearanceCase{"NewItemKeys", Appearance::NewItemKeys},
                                           AppearanceCase{"ChosenAtStart",
                                                          Appearance::ChosenAtStart}),
                         [](const ::testing::TestParamInfo<AppearanceCase>& info) {
                           return std::string(info.param.way);
                         });

}  // namespace
}  // namespace qorapp::item_form_layout_focus_test
