// A row of Loom's list held down with the mouse, as a hand rests on the button while it aims,
// through the X test extension (xdotool): the press outlasts the long-press time, the pointer
// drifts a few pixels, the button comes up. A mouse has the secondary button for the row menu;
// the release must not choose an entry of a menu the user never opened (Mark as Done, Delete).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "model/scene.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::long_press_focus_test {
namespace {

using namespace std::chrono_literals;

struct HeldPress {
  const char* name;
  int drift_x;  // where the pointer is when the button comes up, from where it went down
  int drift_y;
  int button = 1;
};

// Held longer than GTK's long-press time (0.5 s by default), as in the reports.
constexpr double kHeldSeconds = 0.8;

class LoomLongPress : public test_support::LoomWindowTest {
 protected:
  LoomLongPress() : LoomWindowTest("dev.qor.loom.LongPressTest") {}

  RootContent show_rows() {
    EXPECT_TRUE(qor_part_preferences::prefs_set(
        model::kItemsKey,
        R"json([[1,"milk",false,"Note","Blue"],[2,"bread",false,"Note","Blue"]])json"));
    gtk_window_set_default_size(GTK_WINDOW(main_.window), 960, 640);
    RootContent content = show_items(std::nullopt);
    EXPECT_TRUE(qor_testing::pump_until([&] { return row("bread") != nullptr; }));
    settle();
    return content;
  }
  GtkWidget* row(std::string_view title) const {
    return test_support::list_row_titled(GTK_WIDGET(main_.window), title);
  }
  GtkWidget* shown_menu() const {
    for (GtkWidget* popover :
         test_support::widgets_of_type(GTK_WIDGET(main_.window), GTK_TYPE_POPOVER_MENU)) {
      if (gtk_widget_get_visible(popover)) return popover;
    }
    return nullptr;
  }
  static GtkWidget* label_reading(GtkWidget* top, std::string_view text) {
    for (GtkWidget* label : test_support::widgets_of_type(top, GTK_TYPE_LABEL)) {
      if (gtk_label_get_text(GTK_LABEL(label)) == text) return label;
    }
    return nullptr;
  }
  static void settle() {
    qor_reactive::drain_effects();
    qor_testing::pump_until([] { return false; }, 200ms);
  }

  // Presses the button on the centre of `widget`, holds it, drifts, releases; the main loop runs
  // meanwhile, as it does under a real hand. False when xdotool could not run.
  static bool hold_and_release(GtkWidget* widget, const HeldPress& press) {
    const std::optional<qor_testing::XPoint> at = qor_testing::x_point_of(widget);
    if (!at) return false;
    const std::string window = std::to_string(at->window);
    const auto move = [&](int dx, int dy) {
      return " mousemove --window " + window + " " + std::to_string(at->x + dx) + " " +
             std::to_string(at->y + dy);
    };
    const std::string command =
        "xdotool" + move(0, 0) + " sleep 0.1 mousedown " + std::to_string(press.button) +
        " sleep " + std::to_string(kHeldSeconds) + move(press.drift_x / 2, press.drift_y / 2) +
        " sleep 0.05" + move(press.drift_x, press.drift_y) + " sleep 0.2 mouseup " +
        std::to_string(press.button);
    gchar** argv = nullptr;
    if (!g_shell_parse_argv(command.c_str(), nullptr, &argv, nullptr)) return false;
    GPid pid = 0;
    const bool spawned = g_spawn_async(nullptr, argv, nullptr,
                                       static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH |
                                                                G_SPAWN_DO_NOT_REAP_CHILD),
                                       nullptr, nullptr, &pid, nullptr) != FALSE;
    g_strfreev(argv);
    if (!spawned) return false;
    struct Exit {
      bool ended = false;
      int status = 0;
    } exit;
    g_child_watch_add(
        pid,
        +[](GPid child, gint status, gpointer data) {
          auto* seen = static_cast<Exit*>(data);
          seen->ended = true;
          seen->status = status;
          g_spawn_close_pid(child);
        },
        &exit);
    const bool ended = qor_testing::pump_until([&] { return exit.ended; }, 10s);
    return ended && g_spawn_check_wait_status(exit.status, nullptr) != FALSE;
  }
};

TEST_F(LoomLongPress, AMousePressHeldOnARowChangesNoItem) {
  const RootContent content = show_rows();
  const std::vector<std::uint64_t> before = content.scene.visible_items();
  for (const HeldPress& press : {HeldPress{"held still", 0, 0}, HeldPress{"drifted down", 0, 7},
                                 HeldPress{"drifted right", 7, 0}}) {
    SCOPED_TRACE(press.name);
    // Each press starts from the items as they were, whatever the one before did.
    for (const std::uint64_t id : before) {
      if (content.scene.done(id).get_untracked()) content.scene.toggle_done(id);
    }
    settle();
    GtkWidget* target = row("bread");
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(hold_and_release(target, press));
    settle();
    EXPECT_EQ(content.scene.visible_items(), before);
    EXPECT_FALSE(content.scene.done(1).get_untracked());
    EXPECT_FALSE(content.scene.done(2).get_untracked());
    // Whatever the press left open is closed before the next one.
    for (GtkWidget* popover : test_support::widgets_of_type(GTK_WIDGET(main_.window),
                                                             GTK_TYPE_POPOVER_MENU)) {
      if (gtk_widget_get_visible(popover)) gtk_popover_popdown(GTK_POPOVER(popover));
    }
    settle();
  }
}

// The secondary button held on a row, the pointer drifting, the button coming up: the row's menu
// opens, no entry of it is chosen, and GTK's record of pressed widgets stays whole (it warns of
// a release it never saw pressed when the menu takes the pointer while the button is down).
TEST_F(LoomLongPress, TheSecondaryButtonHeldOnARowOpensItsMenuWithoutAWarning) {
  const RootContent content = show_rows();
  for (const HeldPress& press :
       {HeldPress{"held still", 0, 0, 3}, HeldPress{"drifted right", 3, 0, 3},
        HeldPress{"drifted down", 0, 3, 3}, HeldPress{"drifted far", 12, 12, 3}}) {
    SCOPED_TRACE(press.name);
    GtkWidget* target = row("bread");
    ASSERT_NE(target, nullptr);
    const qor_testing::RecordWarnings warnings;
    ASSERT_TRUE(hold_and_release(target, press));
    settle();
    GtkWidget* menu = nullptr;
    for (GtkWidget* popover :
         test_support::widgets_of_type(GTK_WIDGET(main_.window), GTK_TYPE_POPOVER_MENU)) {
      if (gtk_widget_get_visible(popover)) menu = popover;
    }
    EXPECT_NE(menu, nullptr) << "the row menu stays open once the button is up";
    EXPECT_FALSE(content.scene.done(2).get_untracked()) << "no entry is chosen by the release";
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    if (menu != nullptr) gtk_popover_popdown(GTK_POPOVER(menu));
    settle();
  }
}

// The row's menu opens as the secondary button goes down, while it is still held. The button then
// comes up where it went down or over one of the menu's entries: the menu stays open, no entry is
// chosen, and GTK has nothing to warn about.
TEST_F(LoomLongPress, TheSecondaryButtonOpensARowsMenuAsItGoesDown) {
  struct Release {
    const char* name;
    const char* over;  // the entry the pointer moves onto before the button comes up; none
  };
  const RootContent content = show_rows();
  for (const Release& release : {Release{"where it went down", nullptr},
                                 Release{"over Delete", "Delete"},
                                 Release{"over Mark as Done", "Mark as Done"}}) {
    SCOPED_TRACE(release.name);
    GtkWidget* target = row("bread");
    ASSERT_NE(target, nullptr);
    const std::optional<qor_testing::XPoint> at = qor_testing::x_point_of(target);
    ASSERT_TRUE(at.has_value());
    const qor_testing::RecordWarnings warnings;
    const std::string down = "xdotool mousemove --window " + std::to_string(at->window) + " " +
                             std::to_string(at->x) + " " + std::to_string(at->y) +
                             " sleep 0.1 mousedown 3";
    ASSERT_EQ(std::system(down.c_str()), 0);
    GtkWidget* menu = nullptr;
    EXPECT_TRUE(qor_testing::pump_until([&] { return (menu = shown_menu()) != nullptr; }, 3s))
        << "no menu while the button is down";
    std::string up = "xdotool";
    if (menu != nullptr && release.over != nullptr) {
      GtkWidget* entry = label_reading(menu, release.over);
      EXPECT_NE(entry, nullptr) << "no entry " << release.over;
      const std::optional<qor_testing::XPoint> over =
          entry != nullptr ? qor_testing::x_point_of(entry) : std::nullopt;
      if (over) {
        up += " mousemove --window " + std::to_string(over->window) + " " +
              std::to_string(over->x) + " " + std::to_string(over->y) + " sleep 0.2";
      }
    }
    ASSERT_EQ(std::system((up + " mouseup 3").c_str()), 0);
    settle();
    menu = shown_menu();
    EXPECT_NE(menu, nullptr) << "the menu closed when the button came up";
    EXPECT_FALSE(content.scene.done(2).get_untracked()) << "the release marked bread done";
    EXPECT_EQ(content.scene.visible_items().size(), 2u) << "the release deleted bread";
    EXPECT_EQ(warnings.lines(), std::vector<std::string>{});
    if (menu != nullptr) gtk_popover_popdown(GTK_POPOVER(menu));
    EXPECT_TRUE(qor_testing::pump_until([&] { return shown_menu() == nullptr; }, 3s));
    settle();
  }
}

}  // namespace
}  // namespace qorapp::long_press_focus_test
