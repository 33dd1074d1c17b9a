// Loom driven with real keys and clicks around an item renamed under a search to a name the search
// does not find (Banana to Kiwi under "an"): its row is held, and stays a whole row whatever the
// user does next. It is deleted by every way of deleting, its menu opens, the narrow window's Back
// shows it in the list, a new item, the next control or another window take the focus and give it
// back, and it leaves the list only when another item is selected or the search changes. Each
// path ends with the window still answering a click.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_keyboard_fixture.hpp"
#include "model/scene.hpp"
#include "qor_app/save_writer.hpp"
#include "qor_core/posters.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"

namespace qorapp::held_row_focus_test {
namespace {

using namespace std::chrono_literals;
using namespace test_support;
using ::testing::AssertionFailure;
using ::testing::AssertionResult;
using ::testing::AssertionSuccess;

constexpr std::string_view kFruit =
    R"json([[1,"Apple",false,"Note","Blue"],[2,"Banana",false,"Note","Blue"],)json"
    R"json([3,"Mango",false,"Note","Blue"]])json";
constexpr std::uint64_t kHeld = 2;
constexpr std::uint64_t kMango = 3;
constexpr int kLeastWidth = 320;

class LoomHeldRow;

// One path the user takes from the held row, and what it must leave: `run` acts and checks.
struct HeldPath {
  std::string_view key;
  std::function<AssertionResult(LoomHeldRow&, const RootContent&)> run;
};

class LoomHeldRow : public LoomKeyboardTest, public testing::WithParamInterface<HeldPath> {
 public:
  LoomHeldRow() : LoomKeyboardTest("dev.qor.loom.HeldRowTest") {}

  using LoomKeyboardTest::focus;
  using LoomKeyboardTest::focus_in;
  using LoomKeyboardTest::focus_on_row;
  using LoomKeyboardTest::focus_text;
  using LoomKeyboardTest::label_reading;
  using LoomKeyboardTest::painted_frame;
  using LoomKeyboardTest::pick_from_menu_bar;
  using LoomKeyboardTest::resize_content;
  using LoomKeyboardTest::shown_button;
  using LoomKeyboardTest::shown_list;
  using LoomKeyboardTest::shown_menu;
  using LoomKeyboardTest::window;

  void SetUp() override {
    LoomKeyboardTest::SetUp();
    // Installed before the menus are built, as the program does: Primary+, opens Preferences.
    prefs_ = app_preferences().install();
  }
  void TearDown() override {
    for (GtkWindow* own : other_windows()) gtk_window_destroy(own);
    LoomKeyboardTest::TearDown();
  }

  // Apple, Banana and Mango, Banana chosen, under a root that follows the window's size as the
  // running program's does.
  RootContent show_fruit() {
    root_following_window_size();
    qor_core::push_drain_hook();
    return show_focused(kFruit, kHeld);
  }

  // The search "an", Banana clicked, its name replaced by "Kiwi" with real keys: the held row.
  AssertionResult hold_kiwi(const RootContent& content) {
    if (!press("ctrl+f") || !qor_testing::pump_until([&] { return focus_in(shown_search()); }, 3s)) {
      return AssertionFailure() << "Primary+F left the focus on " << focus_text();
    }
    settle();
    if (!type_text("an") || !qor_testing::pump_until(
                                [&] { return content.scene.search.get_untracked() == "an"; }, 3s)) {
      return AssertionFailure() << "the search reads " << content.scene.search.get_untracked();
    }
    if (!qor_testing::pump_until([&] { return row_shown("Banana") && !row_shown("Apple"); }, 3s)) {
      return AssertionFailure() << "the list does not follow the search";
    }
    settle();
    if (AssertionResult clicked = click(row("Banana"), [&] {
          return content.scene.selected.get_untracked() == kHeld && focus_on_row("Banana");
        });
        !clicked) {
      return clicked;
    }
    if (!qor_testing::pump_until([&] { return form_shown(); }, 3s)) {
      return AssertionFailure() << "no form";
    }
    if (AssertionResult clicked = click(name_field(), [&] { return focus_in(name_field()); });
        !clicked) {
      return clicked;
    }
    if (!press("ctrl+a") || !type_text("Kiwi") ||
        !qor_testing::pump_until([&] { return name(content, kHeld) == "Kiwi"; }, 3s)) {
      return AssertionFailure() << "the name reads " << name(content, kHeld);
    }
    settle();
    return held(content);
  }

  // Whether Kiwi is still held as the user left it: its row, selected, its form with the focus in
  // the Name field, and its name (`typed`) in the store.
  AssertionResult held(const RootContent& content, std::string_view typed = "Kiwi") const {
    if (name(content, kHeld) != typed) {
      return AssertionFailure() << "the store holds " << name(content, kHeld);
    }
    if (content.scene.selected.get_untracked() != kHeld) {
      return AssertionFailure() << "the selection is gone";
    }
    if (!form_shown()) return AssertionFailure() << "the form is gone";
    if (!focus_in(name_field())) return AssertionFailure() << "the focus is on " << focus_text();
    if (!row_shown(typed)) return AssertionFailure() << "the row is gone";
    return AssertionSuccess();
  }

  // Kiwi deleted by `act`: gone from the store and the list, the focus on Mango's row in its
  // place; one undo brings Kiwi back, not Banana.
  AssertionResult deleted_by(const RootContent& content, const std::function<bool()>& act) {
    if (!act()) return AssertionFailure() << "the delete was not given";
    if (!qor_testing::pump_until([&] { return !content.scene.store.contains(kHeld); }, 3s)) {
      return AssertionFailure() << "the store still holds " << name(content, kHeld);
    }
    settle();
    if (row_shown("Kiwi")) return AssertionFailure() << "the row stays";
    if (content.scene.selected.get_untracked() != std::nullopt) {
      return AssertionFailure() << "an item stays selected";
    }
    if (!qor_testing::pump_until([&] { return focus_on_row("Mango"); }, 3s)) {
      return AssertionFailure() << "after the delete the focus is on " << focus_text();
    }
    if (stored().find("Kiwi") != std::string::npos) return AssertionFailure() << stored();
    if (!press("ctrl+z") ||
        !qor_testing::pump_until([&] { return content.scene.store.contains(kHeld); }, 3s)) {
      return AssertionFailure() << "the undo brings nothing back";
    }
    settle();
    if (name(content, kHeld) != "Kiwi") {
      return AssertionFailure() << "the undo brought back " << name(content, kHeld);
    }
    // Back in the store under a search that does not find it: not in the list.
    if (row_shown("Kiwi")) return AssertionFailure() << "Kiwi shows under \"an\"";
    return AssertionSuccess();
  }

  // A new item added with Primary+N and named "Date" with the keys: the focus goes to its Name
  // field, where the typing lands.
  AssertionResult add_date(const RootContent& content) {
    const std::uint64_t added = content.scene.store.next_id();
    if (!press("ctrl+n") || !qor_testing::pump_until(
                                [&] {
                                  return content.scene.selected.get_untracked() == added &&
                                         focus_in(name_field());
                                },
                                3s)) {
      return AssertionFailure() << "the focus is on " << focus_text();
    }
    settle();
    if (!type_text("Date") ||
        !qor_testing::pump_until([&] { return name(content, added) == "Date"; }, 3s)) {
      return AssertionFailure() << "the new item reads " << name(content, added)
                                << "; the focus is on " << focus_text();
    }
    settle();
    return AssertionSuccess();
  }

  // Clicks `widget` with the pointer and waits for `done`.
  AssertionResult click(GtkWidget* widget, const std::function<bool()>& done) {
    if (!painted_frame() || !qor_testing::click_with_pointer(widget)) {
      return AssertionFailure() << "nothing to click";
    }
    if (!qor_testing::pump_until(done, 3s)) {
      return AssertionFailure() << "after the click the focus is on " << focus_text();
    }
    settle();
    return AssertionSuccess();
  }
  // Opens the row's menu with the secondary button, as a mouse does, and waits for it.
  GtkWidget* open_row_menu(std::string_view title) {
    if (!painted_frame() || !right_click(row(title))) return nullptr;
    GtkWidget* menu = nullptr;
    qor_testing::pump_until([&] { return (menu = shown_menu()) != nullptr; }, 3s);
    settle();
    return menu;
  }
  // Presses the secondary button on `from`, moves to `to` and lets it go there, as a hand does.
  static bool right_drag(GtkWidget* from, GtkWidget* to) {
    const std::optional<qor_testing::XPoint> start = qor_testing::x_point_of(from);
    const std::optional<qor_testing::XPoint> end = qor_testing::x_point_of(to);
    if (!start || !end || start->window != end->window) return false;
    const std::string window = std::to_string(start->window);
    const auto move_to = [&](int x, int y) {
      return " mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y);
    };
    std::string command = "xdotool" + move_to(start->x, start->y) + " mousedown 3";
    constexpr int kSteps = 4;
    for (int step = 1; step <= kSteps; ++step) {
      command += move_to(start->x + (end->x - start->x) * step / kSteps,
                         start->y + (end->y - start->y) * step / kSteps) +
                 " sleep 0.05";
    }
    return std::system((command + " mouseup 3").c_str()) == 0;
  }
  // Opens the menu bar with F10 and goes with the arrow keys to `item` of the Edit menu, whose
  // focused entry then reads it.
  AssertionResult pick_edit_item_by_keys(std::string_view item) {
    const std::vector<GtkWidget*> bars = widgets_of_type(window(), GTK_TYPE_POPOVER_MENU_BAR);
    if (bars.size() != 1) return AssertionFailure() << bars.size() << " menu bars";
    if (!press("F10") || !qor_testing::pump_until([&] { return menu_open(bars[0]); }, 3s)) {
      return AssertionFailure() << "F10 opens no menu";
    }
    settle();
    const auto open_menu = [&]() -> GtkWidget* {
      for (GtkWidget* popover : widgets_of_type(bars[0], GTK_TYPE_POPOVER)) {
        if (gtk_widget_get_visible(popover)) return popover;
      }
      return nullptr;
    };
    const auto focused_reads = [&](std::string_view text) {
      // A popover's focus is its window's.
      GtkWidget* menu = open_menu();
      GtkWidget* focused = gtk_root_get_focus(GTK_ROOT(window()));
      if (menu == nullptr || focused == nullptr || !gtk_widget_is_ancestor(focused, menu)) {
        return false;
      }
      for (GtkWidget* label : widgets_of_type(focused, GTK_TYPE_LABEL)) {
        if (gtk_label_get_text(GTK_LABEL(label)) == text) return true;
      }
      return false;
    };
    // The menus open on File; Edit is the next.
    if (!press("Right") || !qor_testing::pump_until(
                               [&] { return open_menu() != nullptr && label_reading(open_menu(),
                                                                                    "Redo"); },
                               3s)) {
      return AssertionFailure() << "Right opens no Edit menu";
    }
    settle();
    constexpr int kEntries = 12;
    for (int i = 0; i < kEntries && !focused_reads(item); ++i) {
      if (!press("Down")) return AssertionFailure() << "xdotool failed";
      settle();
    }
    if (!focused_reads(item)) return AssertionFailure() << "no entry " << item << " in Edit";
    return press("Return") ? AssertionSuccess() : AssertionFailure() << "xdotool failed";
  }

  // The shown windows other than the main one.
  std::vector<GtkWindow*> other_windows() const {
    std::vector<GtkWindow*> windows;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      const auto each =
          qor_core::GRef<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
      if (each.get() != GTK_WINDOW(main_.window) && gtk_widget_get_visible(GTK_WIDGET(each.get())))
        windows.push_back(each.get());
    }
    return windows;
  }
  GtkWindow* preferences_window() const {
    for (GtkWindow* each : other_windows()) {
      if (ADW_IS_PREFERENCES_WINDOW(each)) return each;
    }
    return nullptr;
  }

  static std::string name(const RootContent& content, std::uint64_t id) {
    return content.scene.name(id).get_untracked();
  }
  static GtkWidget* name_field() { return element_widget(ids::field_name()); }
  static bool shown(GtkWidget* widget) {
    return widget != nullptr && gtk_widget_get_mapped(widget);
  }
  static bool form_shown() { return shown(name_field()); }
  GtkWidget* row(std::string_view title) const { return focusable_row(window(), title); }
  bool row_shown(std::string_view title) const { return shown(row(title)); }
  // What the items' preference holds once every save is written.
  static std::string stored() {
    qor_app::flush_saves();
    return qor_part_preferences::prefs_get(model::kItemsKey).value_or("");
  }

 private:
  qor_piece_settings::SharedPreferences prefs_;
};

TEST_P(LoomHeldRow, StaysAWholeRowUntilAnotherIsChosenOrTheSearchChanges) {
  const RootContent content = show_fruit();
  ASSERT_TRUE(hold_kiwi(content));
  ASSERT_TRUE(GetParam().run(*this, content));
  // Whatever came before, the window still answers: a click picks Mango.
  ASSERT_TRUE(qor_testing::pump_until([&] { return row_shown("Mango"); }, 3s));
  EXPECT_TRUE(click(row("Mango"), [&] {
    return content.scene.selected.get_untracked() == kMango && form_shown();
  }));
}

using Fixture = LoomHeldRow;
using Content = const RootContent&;

INSTANTIATE_TEST_SUITE_P(
    Paths, LoomHeldRow,
    testing::Values(
        // At the least width the form is in front; Back shows the list with the row still in it
        // and the focus there, and the edit kept.
        HeldPath{"BackAtTheLeastWidth",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (AssertionResult narrow = t.resize_content(kLeastWidth); !narrow) {
                     return narrow;
                   }
                   if (!t.form_shown()) return AssertionFailure() << "the form is not in front";
                   if (AssertionResult back = t.click(t.shown_button("Back"),
                                                      [&] { return t.row_shown("Kiwi"); });
                       !back) {
                     return back;
                   }
                   if (t.form_shown()) return AssertionFailure() << "the form stays in front";
                   // The clicked Back stays, now taking the user up to the sections, and keeps
                   // the focus; it is left somewhere the keys go on from.
                   GtkWidget* focus = t.focus();
                   if (focus == nullptr || !gtk_widget_is_drawable(focus)) {
                     return AssertionFailure() << "the focus is on " << t.focus_text();
                   }
                   if (t.name(content, kHeld) != "Kiwi") return AssertionFailure() << "renamed";
                   if (t.stored().find("\"Kiwi\"") == std::string::npos) {
                     return AssertionFailure() << t.stored();
                   }
                   return AssertionSuccess();
                 }},
        // At the least width the rows go while the list is behind the form: deleted there, or
        // let go by a new item, Kiwi's row is gone when the list comes back in front.
        HeldPath{"DeleteAtTheLeastWidth",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (AssertionResult narrow = t.resize_content(kLeastWidth); !narrow) {
                     return narrow;
                   }
                   if (!qor_testing::click_with_pointer(t.shown_button("Delete")) ||
                       !qor_testing::pump_until(
                           [&] { return !content.scene.store.contains(kHeld); }, 3s)) {
                     return AssertionFailure() << "the store still holds " << t.name(content, kHeld);
                   }
                   settle();
                   if (!qor_testing::pump_until([&] { return t.row_shown("Mango"); }, 3s)) {
                     if (AssertionResult back = t.click(t.shown_button("Back"),
                                                        [&] { return t.row_shown("Mango"); });
                         !back) {
                       return back;
                     }
                   }
                   if (t.row_shown("Kiwi")) return AssertionFailure() << "the row stays";
                   if (t.focus() == nullptr || !gtk_widget_is_drawable(t.focus())) {
                     return AssertionFailure() << "the focus is on " << t.focus_text();
                   }
                   return AssertionSuccess();
                 }},
        HeldPath{"NewItemAtTheLeastWidthThenBack",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (AssertionResult narrow = t.resize_content(kLeastWidth); !narrow) {
                     return narrow;
                   }
                   if (AssertionResult added = t.add_date(content); !added) return added;
                   if (AssertionResult back = t.click(t.shown_button("Back"),
                                                      [&] { return t.row_shown("Date"); });
                       !back) {
                     return back;
                   }
                   if (!t.row_shown("Kiwi") || !t.row_shown("Apple")) {
                     return AssertionFailure() << "the cleared search does not list every item";
                   }
                   return t.name(content, kHeld) == "Kiwi" ? AssertionSuccess()
                                                           : AssertionFailure() << "renamed";
                 }},
        HeldPath{"DeleteByTheTrashButton",
                 [](Fixture& t, Content content) {
                   return t.deleted_by(content, [&] {
                     return qor_testing::click_with_pointer(t.shown_button("Delete"));
                   });
                 }},
        HeldPath{"DeleteByPrimaryDelete",
                 [](Fixture& t, Content content) {
                   return t.deleted_by(content, [] { return press("ctrl+Delete"); });
                 }},
        HeldPath{"DeleteFromTheEditMenu",
                 [](Fixture& t, Content content) {
                   return t.deleted_by(content, [&] {
                     return static_cast<bool>(t.pick_from_menu_bar("Edit", "Delete"));
                   });
                 }},
        HeldPath{"DeleteFromTheEditMenuByF10",
                 [](Fixture& t, Content content) {
                   return t.deleted_by(content, [&] {
                     return static_cast<bool>(t.pick_edit_item_by_keys("Delete"));
                   });
                 }},
        HeldPath{"DeleteFromTheRowsMenu",
                 [](Fixture& t, Content content) {
                   return t.deleted_by(content, [&] {
                     GtkWidget* menu = t.open_row_menu("Kiwi");
                     return menu != nullptr &&
                            qor_testing::click_with_pointer(t.label_reading(menu, "Delete"));
                   });
                 }},
        // The secondary button opens the row's menu whether on its press or its release; the
        // row, the selection and the name stay, and Escape closes the menu.
        HeldPath{"RightClick",
                 [](Fixture& t, Content content) -> AssertionResult {
                   GtkWidget* menu = t.open_row_menu("Kiwi");
                   if (menu == nullptr) return AssertionFailure() << "no menu opens";
                   if (t.label_reading(menu, "Delete") == nullptr) {
                     return AssertionFailure() << "the menu has no Delete";
                   }
                   if (!t.row_shown("Kiwi")) return AssertionFailure() << "the row went";
                   if (content.scene.selected.get_untracked() != kHeld) {
                     return AssertionFailure() << "the selection went";
                   }
                   if (!press("Escape") ||
                       !qor_testing::pump_until([&] { return t.shown_menu() == nullptr; }, 3s)) {
                     return AssertionFailure() << "the menu stays";
                   }
                   settle();
                   if (!t.row_shown("Kiwi") || !t.form_shown()) {
                     return AssertionFailure() << "the row or the form went with the menu";
                   }
                   return t.name(content, kHeld) == "Kiwi"
                              ? AssertionSuccess()
                              : AssertionFailure() << "renamed " << t.name(content, kHeld);
                 }},
        // The secondary button pressed on the row and let go over Mango's: whatever menu it
        // opened closes with Escape, and Kiwi keeps its row, its selection and its name.
        HeldPath{"RightPressDraggedToAnotherRow",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (!t.painted_frame() || !t.right_drag(t.row("Kiwi"), t.row("Mango"))) {
                     return AssertionFailure() << "no rows to drag between";
                   }
                   settle();
                   if (t.shown_menu() != nullptr &&
                       (!press("Escape") ||
                        !qor_testing::pump_until([&] { return t.shown_menu() == nullptr; }, 3s))) {
                     return AssertionFailure() << "the menu stays";
                   }
                   settle();
                   if (!t.row_shown("Kiwi") || !t.form_shown() ||
                       content.scene.selected.get_untracked() != kHeld) {
                     return AssertionFailure() << "Kiwi's row, form or selection went";
                   }
                   return t.name(content, kHeld) == "Kiwi"
                              ? AssertionSuccess()
                              : AssertionFailure() << "renamed " << t.name(content, kHeld);
                 }},
        // What is typed after Primary+N names the new item; Kiwi keeps its name.
        HeldPath{"NewItemThenTyping",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (AssertionResult added = t.add_date(content); !added) return added;
                   if (!t.row_shown("Date") || !t.row_shown("Kiwi")) {
                     return AssertionFailure() << "Date and Kiwi are not both listed";
                   }
                   if (t.stored().find("\"Date\"") == std::string::npos ||
                       t.stored().find("\"Kiwi\"") == std::string::npos) {
                     return AssertionFailure() << t.stored();
                   }
                   return AssertionSuccess();
                 }},
        // Tab goes on to the Done switch of Kiwi's form, which Space then turns on in view.
        HeldPath{"TabThenSpace",
                 [](Fixture& t, Content content) -> AssertionResult {
                   GtkWidget* done = element_widget(ids::field_done());
                   if (!press("Tab") ||
                       !qor_testing::pump_until([&] { return t.focus_in(done); }, 3s)) {
                     return AssertionFailure() << "the focus is on " << t.focus_text();
                   }
                   settle();
                   if (!t.form_shown() || !t.row_shown("Kiwi") ||
                       content.scene.selected.get_untracked() != kHeld) {
                     return AssertionFailure() << "Kiwi's row, form or selection went";
                   }
                   if (!press("space") ||
                       !qor_testing::pump_until(
                           [&] { return content.scene.done(kHeld).get_untracked(); }, 3s)) {
                     return AssertionFailure() << "Space did not mark Kiwi done";
                   }
                   settle();
                   if (!Fixture::shown(done) || !t.focus_in(done)) {
                     return AssertionFailure() << "the switch went; the focus is on "
                                               << t.focus_text();
                   }
                   return t.name(content, kHeld) == "Kiwi" ? AssertionSuccess()
                                                           : AssertionFailure() << "renamed";
                 }},
        // Preferences opened over the edit and closed: the focus is back in the Name field, where
        // the typing goes on.
        HeldPath{"PreferencesAndBack",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (!press("ctrl+comma") || !qor_testing::pump_until(
                                                   [&] {
                                                     GtkWindow* prefs = t.preferences_window();
                                                     return prefs != nullptr &&
                                                            gtk_widget_get_mapped(
                                                                GTK_WIDGET(prefs));
                                                   },
                                                   3s)) {
                     return AssertionFailure() << "no Preferences";
                   }
                   GtkWindow* prefs = t.preferences_window();
                   if (!qor_testing::request_x_input_focus(GTK_WIDGET(prefs)) ||
                       !qor_testing::pump_until([&] { return gtk_window_is_active(prefs); }, 3s)) {
                     return AssertionFailure() << "Preferences takes no focus";
                   }
                   settle();
                   if (!press("Escape") ||
                       !qor_testing::pump_until([&] { return t.preferences_window() == nullptr; },
                                                3s)) {
                     return AssertionFailure() << "Escape leaves Preferences open";
                   }
                   if (!qor_testing::request_x_input_focus(t.window()) ||
                       !qor_testing::pump_until(
                           [&] { return gtk_window_is_active(GTK_WINDOW(t.window())); }, 3s)) {
                     return AssertionFailure() << "the main window takes no focus";
                   }
                   settle();
                   if (AssertionResult kept = t.held(content); !kept) return kept;
                   if (!type_text("s") ||
                       !qor_testing::pump_until([&] { return t.name(content, kHeld) == "Kiwis"; },
                                                3s)) {
                     return AssertionFailure() << "the typing went to " << t.focus_text();
                   }
                   settle();
                   return t.held(content, "Kiwis");
                 }},
        // Return and Escape end nothing the user sees: the row, the form and the focus stay.
        HeldPath{"Return",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (!press("Return")) return AssertionFailure() << "xdotool failed";
                   settle();
                   if (AssertionResult kept = t.held(content); !kept) return kept;
                   return t.stored().find("\"Kiwi\"") != std::string::npos
                              ? AssertionSuccess()
                              : AssertionFailure() << t.stored();
                 }},
        HeldPath{"Escape",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (!press("Escape")) return AssertionFailure() << "xdotool failed";
                   settle();
                   return t.held(content);
                 }},
        // Another row clicked is chosen, and Kiwi's row leaves the list then.
        HeldPath{"ClickOnAnotherRow",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (AssertionResult clicked = t.click(t.row("Mango"),
                                                         [&] {
                                                           return content.scene.selected
                                                                          .get_untracked() ==
                                                                      kMango &&
                                                                  t.focus_on_row("Mango");
                                                         });
                       !clicked) {
                     return clicked;
                   }
                   if (!qor_testing::pump_until([&] { return !t.row_shown("Kiwi"); }, 3s)) {
                     return AssertionFailure() << "Kiwi's row stays";
                   }
                   return t.name(content, kHeld) == "Kiwi" ? AssertionSuccess()
                                                           : AssertionFailure() << "renamed";
                 }},
        // One undo takes the whole replacement back in place: Banana, still chosen, its form and
        // focus kept.
        HeldPath{"Undo",
                 [](Fixture& t, Content content) -> AssertionResult {
                   if (!press("ctrl+z") ||
                       !qor_testing::pump_until(
                           [&] { return t.name(content, kHeld) != "Kiwi"; }, 3s)) {
                     return AssertionFailure() << "the undo left Kiwi";
                   }
                   settle();
                   if (t.name(content, kHeld) != "Banana") {
                     return AssertionFailure() << "one undo gave " << t.name(content, kHeld);
                   }
                   if (!t.row_shown("Banana") || !t.form_shown() ||
                       content.scene.selected.get_untracked() != kHeld) {
                     return AssertionFailure() << "Banana's row, form or selection went";
                   }
                   if (!t.focus_in(t.name_field())) {
                     return AssertionFailure() << "the focus is on " << t.focus_text();
                   }
                   const std::string stored = t.stored();
                   if (stored.find("\"Banana\"") == std::string::npos ||
                       stored.find("\"Kiwi\"") != std::string::npos) {
                     return AssertionFailure() << stored;
                   }
                   return AssertionSuccess();
                 }}),
    [](const testing::TestParamInfo<HeldPath>& info) { return std::string(info.param.key); });

}  // namespace
}  // namespace qorapp::held_row_focus_test
