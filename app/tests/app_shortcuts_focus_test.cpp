// Loom's application shortcuts from every popup and window of the program, pressed as a user
// presses them (xdotool on the window holding the X input focus): Primary+Q quits with what was
// typed kept while a drop-down's list, the name field's own menu or the emoji chooser is open, and
// from the Preferences and About windows, where Primary+N and Primary+, act as in the main window.
// Primary+Z there leaves the items alone: the window does not show them.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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
#include "qor_core/gobject.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/input_focus.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

namespace qorapp::app_shortcuts_focus_test {
namespace {

using namespace std::chrono_literals;

using namespace test_support;

constexpr std::string_view kTwoItems =
    R"json([[1,"Apple",false,"Note","Blue"],[2,"Mango",false,"Note","Blue"]])json";

class LoomAppShortcuts : public LoomKeyboardTest {
 protected:
  LoomAppShortcuts() : LoomKeyboardTest("dev.qor.loom.AppShortcutsTest") {}

  void SetUp() override {
    LoomKeyboardTest::SetUp();
    // The settings are installed before the menus are built, as the program's set-up does, so
    // the menus hold Preferences and About.
    prefs_ = app_preferences().install();
    quit_ = qor_toolkit_gtk::add_quit_action(app_.get());
    qor_core::connect(quit_.get(), "activate", [this](GSimpleAction*, GVariant*) { ++quits_; });
  }
  void TearDown() override {
    // Windows of their own go before the tree that built them.
    for (GtkWindow* window : own_windows()) gtk_window_destroy(window);
    g_action_map_remove_action(G_ACTION_MAP(app_.get()), "quit");
    LoomKeyboardTest::TearDown();
  }

  // Apple chosen, its form shown, the main window holding the X input focus.
  RootContent show_apple() {
    RootContent content = show_focused(kTwoItems, 1);
    EXPECT_TRUE(qor_testing::pump_until([] { return name_field() != nullptr; }));
    settle();
    return content;
  }
  static GtkWidget* name_field() { return element_widget(ids::field_name()); }
  // Types `text` at the end of the name field, with real keys; what is typed stays open as the
  // field's pending edit.
  ::testing::AssertionResult type_into_name(const RootContent& content, std::string_view text) {
    GtkWidget* const field = name_field();
    if (field == nullptr || !gtk_widget_grab_focus(field)) {
      return ::testing::AssertionFailure() << "the name field takes no focus";
    }
    settle();
    const std::string typed = content.scene.name(1).get_untracked() + std::string(text);
    if (!press("End") || !type_text(std::string(text))) {
      return ::testing::AssertionFailure() << "xdotool failed";
    }
    if (!qor_testing::pump_until([&] { return content.scene.name(1).get_untracked() == typed; },
                                 3s)) {
      return ::testing::AssertionFailure()
             << "the name reads " << content.scene.name(1).get_untracked();
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // Presses Primary+Q and waits for the application's quit action.
  ::testing::AssertionResult quit_by_key() {
    const int before = quits_;
    if (!press("ctrl+q")) return ::testing::AssertionFailure() << "xdotool failed";
    if (!qor_testing::pump_until([&] { return quits_ > before; }, 3s)) {
      return ::testing::AssertionFailure() << "Primary+Q did nothing";
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // What the store holds for the items once every queued save is written, as at the exit.
  static std::string saved_items() {
    qor_app::flush_saves();
    return qor_part_preferences::prefs_get(model::kItemsKey).value_or("");
  }

  // The shown windows other than the main one: Preferences, About.
  std::vector<GtkWindow*> own_windows() const {
    std::vector<GtkWindow*> windows;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
      const auto window =
          qor_core::GRef<GtkWindow>::adopt(GTK_WINDOW(g_list_model_get_item(toplevels, i)));
      if (window.get() != GTK_WINDOW(main_.window) &&
          gtk_widget_get_visible(GTK_WIDGET(window.get())))
        windows.push_back(window.get());
    }
    return windows;
  }
  GtkWindow* own_window_of(GType type) const {
    for (GtkWindow* window : own_windows()) {
      if (G_TYPE_CHECK_INSTANCE_TYPE(window, type)) return window;
    }
    return nullptr;
  }
  // Waits for the window of `type` and gives it the X input focus, as a user's click would.
  ::testing::AssertionResult focus_own_window(GType type) {
    GtkWindow* window = nullptr;
    if (!qor_testing::pump_until(
            [&] {
              window = own_window_of(type);
              return window != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window));
            },
            3s)) {
      return ::testing::AssertionFailure() << g_type_name(type) << " is not shown";
    }
    if (!qor_testing::request_x_input_focus(GTK_WIDGET(window)) ||
        !qor_testing::pump_until([&] { return gtk_window_is_active(window) != FALSE; }, 3s)) {
      return ::testing::AssertionFailure() << g_type_name(type) << " takes no input focus";
    }
    settle();
    return ::testing::AssertionSuccess();
  }
  // Opens the Preferences window as a user does, by its shortcut in the main window.
  ::testing::AssertionResult open_preferences() {
    if (!press("ctrl+comma")) return ::testing::AssertionFailure() << "xdotool failed";
    return focus_own_window(ADW_TYPE_PREFERENCES_WINDOW);
  }
  ::testing::AssertionResult open_about() {
    if (::testing::AssertionResult picked = pick_from_menu_bar("Help", "About"); !picked) {
      return picked;
    }
    return focus_own_window(ADW_TYPE_ABOUT_WINDOW);
  }

  qor_piece_settings::SharedPreferences prefs_;
  qor_core::GRef<GSimpleAction> quit_;
  int quits_ = 0;
};

// A popup of the main window open over the typing: Primary+Q closes it and quits, the typing kept.
TEST_F(LoomAppShortcuts, PrimaryQQuitsWithTheTypingKeptWhileAPopupIsOpen) {
  const RootContent content = show_apple();
  struct Popup {
    std::string_view name;
    std::function<bool()> open;
    std::function<GtkWidget*()> shown;
  };
  const auto shown_under = [](const qor_core::ElementIdDecl& id, GType type) {
    return [&id, type]() -> GtkWidget* {
      GtkWidget* host = element_widget(id);
      if (host == nullptr) return nullptr;
      for (GtkWidget* popup : widgets_of_type(host, type)) {
        if (gtk_widget_get_visible(popup)) return popup;
      }
      return nullptr;
    };
  };
  const auto focus_and_press = [](const qor_core::ElementIdDecl& id, std::string keys) {
    return [&id, keys] {
      GtkWidget* widget = element_widget(id);
      if (widget == nullptr || !gtk_widget_grab_focus(widget)) return false;
      settle();
      return press(keys);
    };
  };
  const std::vector<Popup> popups = {
      {"the Type list", focus_and_press(ids::field_kind(), "space"),
       shown_under(ids::field_kind(), GTK_TYPE_POPOVER)},
      {"the Color list", focus_and_press(ids::field_tint(), "space"),
       shown_under(ids::field_tint(), GTK_TYPE_POPOVER)},
      {"the name field's menu", focus_and_press(ids::field_name(), "Menu"),
       shown_under(ids::field_name(), GTK_TYPE_POPOVER_MENU)},
      {"the emoji chooser", focus_and_press(ids::field_name(), "ctrl+period"),
       shown_under(ids::field_name(), GTK_TYPE_EMOJI_CHOOSER)},
  };
  std::string typed = "Apple";
  char letter = 'a';
  for (const Popup& popup : popups) {
    SCOPED_TRACE(popup.name);
    const std::string text(1, letter++);
    ASSERT_TRUE(type_into_name(content, text));
    typed += text;
    ASSERT_TRUE(popup.open());
    ASSERT_TRUE(qor_testing::pump_until([&] { return popup.shown() != nullptr; }, 3s))
        << "it did not open: " << focus_text();
    settle();
    ASSERT_TRUE(quit_by_key());
    EXPECT_TRUE(qor_testing::pump_until([&] { return popup.shown() == nullptr; }, 3s))
        << "it stays open";
    EXPECT_EQ(content.scene.name(1).get_untracked(), typed);
    EXPECT_NE(saved_items().find("\"" + typed + "\""), std::string::npos) << saved_items();
    settle();
  }
}

// Primary+Q, Primary+N and Primary+, from the Preferences window and its Language list, and from
// the About window, act as they do in the main window.
TEST_F(LoomAppShortcuts, TheApplicationsShortcutsWorkInThePreferencesAndAboutWindows) {
  const RootContent content = show_apple();
  ASSERT_TRUE(type_into_name(content, "s"));

  ASSERT_TRUE(open_preferences());
  ASSERT_TRUE(quit_by_key()) << "from the Preferences window";
  EXPECT_NE(saved_items().find("\"Apples\""), std::string::npos) << saved_items();

  ASSERT_TRUE(press("ctrl+comma"));
  settle();
  EXPECT_EQ(own_windows().size(), 1u) << "Primary+, opens the open window again";

  // The Language list of the Preferences window.
  GtkWindow* const preferences = own_window_of(ADW_TYPE_PREFERENCES_WINDOW);
  ASSERT_NE(preferences, nullptr);
  GtkWidget* const language = native_of("language_picker");
  ASSERT_NE(language, nullptr);
  ASSERT_TRUE(gtk_widget_grab_focus(language));
  settle();
  ASSERT_TRUE(press("space"));
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_popover(language) != nullptr; }, 3s))
      << "the Language list did not open";
  settle();
  ASSERT_TRUE(quit_by_key()) << "from the Language list";
  EXPECT_TRUE(qor_testing::pump_until([&] { return shown_popover(language) == nullptr; }, 3s));
  // Primary+N goes on to the main window, which Preferences leaves to it.
  ASSERT_TRUE(press("ctrl+n"));
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return content.scene.visible_items().size() == 3; }, 3s))
      << "Primary+N in the Preferences window adds no item";
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return own_window_of(ADW_TYPE_PREFERENCES_WINDOW) == nullptr; },
                              3s));
  settle();

  ASSERT_TRUE(qor_testing::request_x_input_focus(window()));
  ASSERT_TRUE(open_about());
  ASSERT_TRUE(quit_by_key()) << "from the About window";
  ASSERT_TRUE(press("ctrl+n"));
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return content.scene.visible_items().size() == 4; }, 3s))
      << "Primary+N in the About window adds no item";
  ASSERT_TRUE(press("ctrl+comma"));
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return own_window_of(ADW_TYPE_PREFERENCES_WINDOW) != nullptr; }, 3s))
      << "Primary+, in the About window opens no Preferences";
}

// Primary+N in the Preferences window adds the item in the main window and brings that window in
// front, the focus on the new item's Name: what is typed next names it, not Preferences' search.
// Preferences, which holds the keys of the window under it while open, closes.
TEST_F(LoomAppShortcuts, PrimaryNInThePreferencesWindowBringsTheNewItemsNameInFront) {
  const RootContent content = show_apple();
  ASSERT_TRUE(open_preferences());

  ASSERT_TRUE(press("ctrl+n"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] {
        return content.scene.visible_items().size() == 3 &&
               gtk_window_is_active(GTK_WINDOW(main_.window)) != FALSE &&
               focus_in(name_field());
      },
      3s))
      << "the main window is " << (gtk_window_is_active(GTK_WINDOW(main_.window)) ? "" : "not ")
      << "active, its focus on " << focus_text();
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return own_window_of(ADW_TYPE_PREFERENCES_WINDOW) == nullptr; },
                              3s))
      << "Preferences stays open over the main window";
  settle();
  const std::optional<std::uint64_t> added = content.scene.selected.get_untracked();
  ASSERT_TRUE(added.has_value());
  ASSERT_NE(*added, 1u);

  ASSERT_TRUE(type_text("Date"));
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return content.scene.name(*added).get_untracked() == "Date"; }, 3s))
      << "the new item's name reads \"" << content.scene.name(*added).get_untracked() << "\"";
  settle();
  EXPECT_NE(saved_items().find("\"Date\""), std::string::npos) << saved_items();
}

// Undo acts on the items the main window shows: from a window that does not show them it leaves
// them as they are.
TEST_F(LoomAppShortcuts, PrimaryZInThePreferencesWindowLeavesTheItemsAlone) {
  const RootContent content = show_apple();
  ASSERT_TRUE(type_into_name(content, "s"));
  ASSERT_TRUE(open_preferences());
  ASSERT_TRUE(press("ctrl+z"));
  settle();
  EXPECT_EQ(content.scene.name(1).get_untracked(), "Apples");
  // Back in the main window, the typing is taken back.
  gtk_window_close(own_window_of(ADW_TYPE_PREFERENCES_WINDOW));
  ASSERT_TRUE(qor_testing::request_x_input_focus(window()));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return gtk_window_is_active(GTK_WINDOW(main_.window)) != FALSE; }, 3s));
  settle();
  ASSERT_TRUE(press("ctrl+z"));
  EXPECT_TRUE(
      qor_testing::pump_until([&] { return content.scene.name(1).get_untracked() == "Apple"; }, 3s))
      << content.scene.name(1).get_untracked();
}

}  // namespace
}  // namespace qorapp::app_shortcuts_focus_test
