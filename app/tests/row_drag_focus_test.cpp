// Loom's Items reordered by a drag of the X server's own pointer (xdotool) on the window holding
// the X input focus: Primary+Q pressed while the drag is held quits without the drop the user
// never made, and every row keeps its name for a screen reader through moves, their undo and redo,
// and a delete and its undo.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "app_root.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/gobject.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

namespace qorapp::row_drag_focus_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using Keys = std::vector<std::uint64_t>;
using qor_core::GRef;

constexpr std::string_view kFruit =
    R"json([[1,"Apple",false,"Note","Blue"],[2,"Banana",false,"Idea","Blue"],)json"
    R"json([3,"Mango",false,"Note","Blue"]])json";

// The drag a row's drag source holds now, if any.
GdkDrag* drag_of(GtkWidget* row) {
  for (GtkWidget* widget : widgets_of_type(row, GTK_TYPE_WIDGET)) {
    for (const auto& controller : qor_testing::widget_controllers(widget)) {
      if (!GTK_IS_DRAG_SOURCE(controller.get())) continue;
      if (GdkDrag* drag = gtk_drag_source_get_drag(GTK_DRAG_SOURCE(controller.get()))) return drag;
    }
  }
  return nullptr;
}

// Whether the widget's accessible label is `expected`.
bool has_label(GtkWidget* widget, const std::string& expected) {
  return widget != nullptr &&
         gtk_test_accessible_has_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL) &&
         qor_core::GOwned<gchar>(gtk_test_accessible_check_property(
             GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, expected.c_str())) == nullptr;
}

class LoomRowDrag : public LoomKeyboardTest {
 protected:
  // GTK keeps accessible attributes only in a context, which it makes only when GTK_A11Y allows
  // it; the variable is read at the process's first context (each case runs alone).
  LoomRowDrag() : LoomKeyboardTest("dev.qor.loom.RowDragTest") { a11y_.set("GTK_A11Y", "test"); }
  void TearDown() override {
    (void)std::system("xdotool mouseup 1");  // a drag a failed case left held lets go
    LoomKeyboardTest::TearDown();
  }

  // Presses the primary button on the row titled `from` and moves, as a hand does, onto the lower
  // part of the row titled `over`, holding it there.
  ::testing::AssertionResult hold_drag(std::string_view from, std::string_view over) {
    const std::optional<qor_testing::XPoint> start =
        qor_testing::x_point_of(focusable_row(window(), from));
    const std::optional<qor_testing::XPoint> end =
        qor_testing::x_point_of(focusable_row(window(), over), 0.5, 0.75);
    if (!start || !end) return ::testing::AssertionFailure() << "rows not shown";
    std::string command = qor_testing::pointer_moved_to(*start) + " sleep 0.1 mousedown 1 sleep 0.1";
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
      command += qor_testing::pointer_moved_to({start->window, start->x + (end->x - start->x) * step / kSteps,
                           start->y + (end->y - start->y) * step / kSteps}) +
                 " sleep 0.05";
    }
    if (!qor_testing::run_xdotool(command)) return ::testing::AssertionFailure() << "xdotool failed";
    if (!qor_testing::pump_until([&] { return drag_of(focusable_row(window(), from)); })) {
      return ::testing::AssertionFailure() << "no drag began";
    }
    return ::testing::AssertionSuccess();
  }

  // Every row's name as a screen reader reads it, the names that differ listed.
  std::vector<std::string> misnamed_rows(const RootContent& content) const {
    std::vector<std::string> wrong;
    for (const std::uint64_t id : content.scene.visible_items()) {
      const std::string title = content.scene.name(id).get_untracked();
      const std::string kind = id == 2 ? "Idea" : "Note";
      if (!has_label(focusable_row(window(), title), title + ", " + kind)) wrong.push_back(title);
    }
    return wrong;
  }

  qor_testing::ScopedEnv a11y_;
};

// The quit the user asks for in the middle of a drag keeps the order the store had: nothing is
// moved, saved or added to undo, and the release that follows drops nothing.
TEST_F(LoomRowDrag, PrimaryQDuringAHeldDragSavesNoDrop) {
  const RootContent content = show_focused(kFruit, std::nullopt);
  const GRef<GSimpleAction> quit = qor_toolkit_gtk::add_quit_action(app_.get());
  int quits = 0;
  qor_core::connect(quit.get(), "activate", [&quits](GSimpleAction*, GVariant*) { ++quits; });
  qor_app::flush_saves();
  const std::string stored = qor_part_preferences::prefs_get(model::kItemsKey).value_or("");
  ASSERT_TRUE(hold_drag("Apple", "Mango"));
  // Without --clearmodifiers: xdotool would let the held button go first.
  ASSERT_TRUE(qor_testing::run_xdotool("key ctrl+q"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return quits > 0; }, 5s)) << "Primary+Q did nothing";
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return drag_of(focusable_row(window(), "Apple")) == nullptr; }, 5s))
      << "the drag goes on";
  ASSERT_TRUE(qor_testing::run_xdotool("mouseup 1"));
  settle();
  EXPECT_EQ(content.scene.visible_items(), (Keys{1, 2, 3}));
  EXPECT_FALSE(content.history->can_undo.get_untracked())
      << content.history->undo_label.get_untracked();
  qor_app::flush_saves();
  EXPECT_EQ(qor_part_preferences::prefs_get(model::kItemsKey).value_or(""), stored);
  g_action_map_remove_action(G_ACTION_MAP(app_.get()), "quit");
}

// A moved row reads as every other row, "title, kind", wherever the list's changes put it.
TEST_F(LoomRowDrag, EveryRowKeepsItsNameThroughMovesAndTheirUndo) {
  const RootContent content = show_focused(kFruit, std::nullopt);
  ASSERT_EQ(misnamed_rows(content), std::vector<std::string>{});
  const auto moved_to_order = [&](const Keys& order) {
    return qor_testing::pump_until([&] { return content.scene.visible_items() == order; }, 5s);
  };
  const auto names_kept = [&] {
    settle();
    return qor_testing::pump_until([&] { return misnamed_rows(content).empty(); }, 3s);
  };
  ASSERT_TRUE(qor_testing::start_pointer_drag(focusable_row(window(), "Apple"),
                                              focusable_row(window(), "Mango"), 0.5, 0.75));
  ASSERT_TRUE(moved_to_order({2, 3, 1})) << testing::PrintToString(content.scene.visible_items());
  EXPECT_TRUE(names_kept()) << "after the drag: " << testing::PrintToString(misnamed_rows(content));
  ASSERT_TRUE(press("ctrl+z"));
  ASSERT_TRUE(moved_to_order({1, 2, 3}));
  EXPECT_TRUE(names_kept()) << "after its undo: " << testing::PrintToString(misnamed_rows(content));
  ASSERT_TRUE(press("ctrl+shift+z"));
  ASSERT_TRUE(moved_to_order({2, 3, 1}));
  EXPECT_TRUE(names_kept()) << "after its redo: " << testing::PrintToString(misnamed_rows(content));
  settle();
  ASSERT_TRUE(qor_testing::start_pointer_drag(focusable_row(window(), "Mango"),
                                              focusable_row(window(), "Banana"), 0.5, 0.25));
  ASSERT_TRUE(moved_to_order({3, 2, 1})) << testing::PrintToString(content.scene.visible_items());
  EXPECT_TRUE(names_kept()) << "after a second drag: "
                            << testing::PrintToString(misnamed_rows(content));
  // Apple chosen with a click and deleted with the key, then brought back.
  ASSERT_TRUE(qor_testing::click_with_pointer(focusable_row(window(), "Apple")));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.selected.get_untracked() == std::optional<std::uint64_t>(1); }));
  settle();
  ASSERT_TRUE(press("Delete"));
  ASSERT_TRUE(moved_to_order({3, 2})) << testing::PrintToString(content.scene.visible_items());
  ASSERT_TRUE(press("ctrl+z"));
  ASSERT_TRUE(moved_to_order({3, 2, 1}));
  EXPECT_TRUE(names_kept()) << "after a delete and its undo: "
                            << testing::PrintToString(misnamed_rows(content));
}

}  // namespace
}  // namespace qorapp::row_drag_focus_test
