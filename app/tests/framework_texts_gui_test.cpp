// In every language the framework's catalog ships, the menus, the About window and the
// Preferences window show no text left in English, as read from the real widgets: when the
// program starts in that language, and when the language is switched while they are in use. Nor
// does the accessibility tree read any (the names and descriptions of every widget of the main
// window and of the Preferences window, its search that finds nothing included) after the
// language is picked in Preferences, in the open windows and in a Preferences window opened
// again.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_root.hpp"
#include "loom_window_fixture.hpp"
#include "qor_core/standard_windows.hpp"
#include "qor_localization/bundle.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/typed_prefs.hpp"
#include "qor_piece_settings/preferences.hpp"
#include "qor_reactive/drain.hpp"

namespace qorapp::framework_texts_gui_test {
namespace {

using namespace std::chrono_literals;
using Texts = std::set<std::string>;

// Texts nothing translates: the application's name and its web address.
const Texts kSameInEveryLanguage = {"Qor Loom", std::string(kWebsite)};

// Whether the text says anything a translation would change: it holds a letter.
bool has_letters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

void add_text(const char* text, Texts& out) {
  if (text != nullptr && has_letters(text)) out.insert(text);
}

// Every text on screen in `top`: labels, placeholders and tooltips of the widgets shown, and
// window titles.
void collect_texts(GtkWidget* top, Texts& out) {
  if (!gtk_widget_get_mapped(top)) return;
  if (GTK_IS_WINDOW(top)) add_text(gtk_window_get_title(GTK_WINDOW(top)), out);
  if (GTK_IS_LABEL(top)) add_text(gtk_label_get_text(GTK_LABEL(top)), out);
  if (GTK_IS_TEXT(top)) add_text(gtk_text_get_placeholder_text(GTK_TEXT(top)), out);
  if (GTK_IS_POPOVER_MENU_BAR(top)) return;  // read from its model
  add_text(gtk_widget_get_tooltip_text(top), out);
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    collect_texts(child, out);
  }
}

// The value of an accessible property as a screen reader reads it; none when it is not set. The
// check answers the value it found when it differs from the one asked for.
void add_accessible_property(GtkAccessible* accessible, GtkAccessibleProperty property,
                             Texts& out) {
  if (!gtk_test_accessible_has_property(accessible, property)) return;
  qor_core::GOwned<gchar> value(
      gtk_test_accessible_check_property(accessible, property, "\x01 no such text"));
  add_text(value.get(), out);
}

void add_accessible_texts(GtkAccessible* accessible, Texts& out) {
  add_accessible_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, out);
  add_accessible_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, out);
  add_accessible_property(accessible, GTK_ACCESSIBLE_PROPERTY_PLACEHOLDER, out);
}

// What the accessibility tree reads under `top`: the names, descriptions and placeholders of
// every widget GTK exposes (shown or waiting on a stack's other page), of a stack's pages, and
// the texts of its labels; window titles.
void collect_accessible_texts(GtkWidget* top, Texts& out) {
  if (!gtk_widget_get_visible(top)) return;
  add_accessible_texts(GTK_ACCESSIBLE(top), out);
  if (GTK_IS_WINDOW(top)) add_text(gtk_window_get_title(GTK_WINDOW(top)), out);
  if (GTK_IS_LABEL(top)) add_text(gtk_label_get_text(GTK_LABEL(top)), out);
  if (GTK_IS_POPOVER_MENU_BAR(top)) return;  // read from its model
  for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_STACK(top)) {
      if (GtkStackPage* page = gtk_stack_get_page(GTK_STACK(top), child)) {
        add_accessible_texts(GTK_ACCESSIBLE(page), out);
      }
    }
    collect_accessible_texts(child, out);
  }
}

// The labels of a menu model's items and submenus, at any depth.
void collect_menu_texts(GMenuModel* model, Texts& out) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    gchar* label = nullptr;
    if (g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label)) {
      add_text(label, out);
      g_free(label);
    }
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      if (GMenuModel* linked = g_menu_model_get_item_link(model, i, link)) {
        collect_menu_texts(linked, out);
        g_object_unref(linked);
      }
    }
  }
}

// The keys an FTL text defines.
std::vector<std::string> ftl_keys(std::string_view ftl) {
  std::vector<std::string> keys;
  static const std::regex kKeyLine(R"(^([A-Za-z][A-Za-z0-9_-]*)[ \t]*=)");
  std::size_t start = 0;
  while (start < ftl.size()) {
    std::size_t end = ftl.find('\n', start);
    if (end == std::string_view::npos) end = ftl.size();
    const std::string line(ftl.substr(start, end - start));
    std::smatch match;
    if (std::regex_search(line, match, kKeyLine)) keys.push_back(match[1]);
    start = end + 1;
  }
  return keys;
}

std::string_view ftl_of(std::span<const qor_localization::CatalogPair> pairs,
                        std::string_view tag) {
  for (const auto& pair : pairs) {
    if (pair.tag == tag) return pair.ftl;
  }
  return {};
}

// The texts that are English in `tag` by nature, as the catalogs say: a message whose text in
// that language's own catalog is its English text ("Menu", "Type" in French), and every text of
// a catalog that has no text in that language at all (the application's, in German).
Texts same_as_english(std::string_view tag) {
  Texts same = kSameInEveryLanguage;
  const std::vector<qor_localization::CatalogPair> app = app_catalogs();
  for (const std::span<const qor_localization::CatalogPair> pairs :
       {std::span<const qor_localization::CatalogPair>(app),
        qor_localization::core_catalog_pairs()}) {
    const std::string_view english_ftl = ftl_of(pairs, "en");
    const std::string_view own_ftl = ftl_of(pairs, tag);
    qor_localization::Bundle english("en");
    english.add_resource(english_ftl);
    qor_localization::Bundle own(tag);
    own.add_resource(own_ftl);
    for (const std::string& key : ftl_keys(english_ftl)) {
      const std::optional<std::string> text = english.format(key, std::nullopt, {});
      if (!text) continue;
      if (own_ftl.empty() || own.format(key, std::nullopt, {}) == text) same.insert(*text);
    }
  }
  return same;
}

// Every English text of the catalogs, the framework's and the application's: what a reader may
// meet in English, as opposed to the user's own words (an item's name).
Texts catalog_english() {
  Texts texts;
  const std::vector<qor_localization::CatalogPair> app = app_catalogs();
  for (const std::span<const qor_localization::CatalogPair> pairs :
       {std::span<const qor_localization::CatalogPair>(app),
        qor_localization::core_catalog_pairs()}) {
    const std::string_view english_ftl = ftl_of(pairs, "en");
    qor_localization::Bundle english("en");
    english.add_resource(english_ftl);
    for (const std::string& key : ftl_keys(english_ftl)) {
      if (std::optional<std::string> text = english.format(key, std::nullopt, {})) {
        texts.insert(std::move(*text));
      }
    }
  }
  return texts;
}

std::vector<std::string> core_tags() {
  std::vector<std::string> tags;
  for (const auto& pair : qor_localization::core_catalog_pairs()) {
    if (pair.tag != "en") tags.emplace_back(pair.tag);
  }
  return tags;
}

GtkWindow* shown_window_of_type(GType type) {
  GListModel* toplevels = gtk_window_get_toplevels();
  for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
    auto item = qor_core::GRef<GObject>::adopt(G_OBJECT(g_list_model_get_item(toplevels, i)));
    if (G_TYPE_CHECK_INSTANCE_TYPE(item.get(), type) &&
        gtk_widget_get_visible(GTK_WIDGET(item.get()))) {
      return GTK_WINDOW(item.get());
    }
  }
  return nullptr;
}

class FrameworkTexts : public test_support::LoomWindowTest,
                       public testing::WithParamInterface<std::string> {
 protected:
  // GTK keeps accessible attributes only in a context, which it makes only when GTK_A11Y allows
  // it; the variable is read at the process's first context (each case runs alone), so it is set
  // before the window is made.
  FrameworkTexts() : LoomWindowTest("dev.qor.loom.FrameworkTextsTest") {
    a11y_.set("GTK_A11Y", "test");
  }

  // Loom as it starts: its settings installed, its window and menus shown.
  void start() {
    prefs_ = qor_reactive::with_owner(owner_, [] { return app_preferences().install(); });
    content_ = show_items(std::nullopt);
    qor_reactive::drain_effects();
  }
  static void settle() {
    qor_reactive::drain_effects();
    qor_testing::pump_until([] { return false; }, 50ms);
    qor_reactive::drain_effects();
  }
  // Picks the menu item of the command, as the menu bar does.
  bool pick(qor_core::CommandId command) {
    const std::string action = "qormenu.a" + std::to_string(command);
    const bool done = gtk_widget_activate_action(main_.content, action.c_str(), nullptr) != FALSE;
    settle();
    return done;
  }
  Texts menu_texts() const {
    Texts texts;
    const std::vector<GtkWidget*> bars =
        test_support::widgets_of_type(main_.window, GTK_TYPE_POPOVER_MENU_BAR);
    EXPECT_EQ(bars.size(), 1u);
    for (GtkWidget* bar : bars) {
      collect_menu_texts(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar)), texts);
    }
    return texts;
  }
  // The texts of the About window, opened from the menu and closed again; with `accessible`,
  // what its accessibility tree reads, its pages not shown included.
  Texts about_texts(bool accessible = false) {
    EXPECT_TRUE(pick(qor_core::standard_command_ids().about));
    Texts texts;
    GtkWindow* about = nullptr;
    EXPECT_TRUE(qor_testing::pump_until(
        [&] { return (about = shown_window_of_type(ADW_TYPE_ABOUT_WINDOW)) != nullptr; }, 3s));
    if (about == nullptr) return texts;
    EXPECT_TRUE(
        qor_testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(about)); }, 3s));
    settle();
    if (accessible) {
      collect_accessible_texts(GTK_WIDGET(about), texts);
    } else {
      collect_texts(GTK_WIDGET(about), texts);
    }
    // The name it shows is a name.
    texts.erase(adw_about_window_get_application_name(ADW_ABOUT_WINDOW(about)));
    gtk_window_destroy(about);
    settle();
    return texts;
  }
  // The texts of the Preferences window, opened from the menu (or already open).
  Texts preferences_texts() {
    if (shown_window_of_type(ADW_TYPE_PREFERENCES_WINDOW) == nullptr) {
      EXPECT_TRUE(pick(qor_core::standard_command_ids().preferences));
    }
    GtkWindow* window = nullptr;
    EXPECT_TRUE(qor_testing::pump_until(
        [&] { return (window = shown_window_of_type(ADW_TYPE_PREFERENCES_WINDOW)) != nullptr; },
        3s));
    Texts texts;
    if (window == nullptr) return texts;
    EXPECT_TRUE(
        qor_testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 3s));
    settle();
    collect_texts(GTK_WIDGET(window), texts);
    return texts;
  }
  // The Preferences window that is shown; none when it is not.
  static GtkWindow* preferences_window() {
    GtkWindow* window = shown_window_of_type(ADW_TYPE_PREFERENCES_WINDOW);
    if (window == nullptr) return nullptr;
    EXPECT_TRUE(
        qor_testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }, 3s));
    return window;
  }
  // What the accessibility tree reads in the Preferences window (opened from the menu when it is
  // not open), then in its search for a text nothing matches, which is left empty again.
  Texts preferences_accessible_texts() {
    if (preferences_window() == nullptr) {
      EXPECT_TRUE(pick(qor_core::standard_command_ids().preferences));
    }
    GtkWindow* window = nullptr;
    EXPECT_TRUE(
        qor_testing::pump_until([&] { return (window = preferences_window()) != nullptr; }, 3s));
    Texts texts;
    if (window == nullptr) return texts;
    settle();
    collect_accessible_texts(GTK_WIDGET(window), texts);
    // The window's search button (the one with the search icon: the page switcher's tabs are
    // toggle buttons too) opens its search field.
    GtkWidget* search_button = nullptr;
    for (GtkWidget* button :
         test_support::widgets_of_type(GTK_WIDGET(window), GTK_TYPE_TOGGLE_BUTTON)) {
      const char* icon = gtk_button_get_icon_name(GTK_BUTTON(button));
      if (gtk_widget_get_mapped(button) && icon != nullptr &&
          std::string_view(icon) == "edit-find-symbolic") {
        search_button = button;
      }
    }
    EXPECT_NE(search_button, nullptr);
    if (search_button == nullptr) return texts;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(search_button), TRUE);
    GtkWidget* entry = nullptr;
    EXPECT_TRUE(qor_testing::pump_until(
        [&] {
          for (GtkWidget* field :
               test_support::widgets_of_type(GTK_WIDGET(window), GTK_TYPE_SEARCH_ENTRY)) {
            if (gtk_widget_get_mapped(field)) entry = field;
          }
          return entry != nullptr;
        },
        3s));
    if (entry == nullptr) return texts;
    gtk_editable_set_text(GTK_EDITABLE(entry), "zzqqxx");
    const auto no_match_shown = [&] {
      for (GtkWidget* page :
           test_support::widgets_of_type(GTK_WIDGET(window), ADW_TYPE_STATUS_PAGE)) {
        if (gtk_widget_get_mapped(page)) return true;
      }
      return false;
    };
    EXPECT_TRUE(qor_testing::pump_until(no_match_shown, 3s)) << "no page says nothing matched";
    settle();
    collect_accessible_texts(GTK_WIDGET(window), texts);
    gtk_editable_set_text(GTK_EDITABLE(entry), "");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(search_button), FALSE);
    settle();
    return texts;
  }
  Texts main_accessible_texts() const {
    Texts texts;
    collect_accessible_texts(GTK_WIDGET(main_.window), texts);
    return texts;
  }
  // Picks the language as the Language row of the Preferences window does: its preference
  // changes.
  static void pick_language(std::string_view code) {
    qor_part_preferences::typed_pref_locale(qor_part_preferences::kLanguagePref)
        .set(std::string(code));
    settle();
  }

  struct Shown {
    Texts menus;
    Texts about;
    Texts preferences;
  };
  Shown shown() {
    settle();
    return {menu_texts(), about_texts(), preferences_texts()};
  }

  qor_testing::ScopedEnv a11y_;
  qor_piece_settings::SharedPreferences prefs_;
  std::optional<RootContent> content_;
};

// The texts of `shown` that are English texts of `english` and not English in `tag` by nature.
std::vector<std::string> left_in_english(const Texts& shown, const Texts& english,
                                         const Texts& same) {
  std::vector<std::string> left;
  for (const std::string& text : shown) {
    if (english.contains(text) && !same.contains(text)) left.push_back(text);
  }
  return left;
}

TEST_P(FrameworkTexts, NoTextIsLeftInEnglish) {
  const std::string tag = GetParam();
  // Started in the language, as after a restart with it chosen: nothing was shown before.
  qor_localization::set_locale(tag);
  start();
  const Shown started = shown();
  // Switched to English and back while the Preferences window stays open, as its Language row
  // does; the About window is opened after each switch.
  qor_localization::set_locale("en");
  const Shown english = shown();
  qor_localization::set_locale(tag);
  const Shown switched = shown();

  for (const auto& [part, texts] :
       {std::pair{"menus", &Shown::menus}, std::pair{"About window", &Shown::about},
        std::pair{"Preferences window", &Shown::preferences}}) {
    SCOPED_TRACE(part);
    EXPECT_FALSE((english.*texts).empty());
    const Texts same = same_as_english(tag);
    EXPECT_EQ(left_in_english(started.*texts, english.*texts, same), std::vector<std::string>{})
        << "started in " << tag;
    EXPECT_EQ(left_in_english(switched.*texts, english.*texts, same), std::vector<std::string>{})
        << "switched to " << tag;
  }
}

TEST_P(FrameworkTexts, NothingTheAccessibilityTreeReadsIsLeftInEnglish) {
  const std::string tag = GetParam();
  // Started in English, the Preferences window open.
  start();
  settle();
  const Texts english_main = main_accessible_texts();
  const Texts english_preferences = preferences_accessible_texts();
  const Texts english_about = about_texts(true);
  ASSERT_FALSE(english_main.empty());
  ASSERT_FALSE(english_preferences.empty());
  // What the catalogs say in English, as read there; texts GTK and libadwaita write in English
  // of their own are among them wherever the framework's catalog has them.
  Texts catalog = catalog_english();
  // And what GTK and libadwaita write of their own, should the catalogs lack it: the window's
  // buttons, the Preferences window's search that finds nothing.
  catalog.insert({"Close", "Minimize", "Maximize", "No Results Found", "Try a different search."});
  Texts english;
  for (const Texts* read : {&english_main, &english_preferences, &english_about}) {
    for (const std::string& text : *read) {
      if (catalog.contains(text)) english.insert(text);
    }
  }

  // The language picked in the Preferences window: the open windows follow it, as soon as the
  // widgets have caught up with the language (a busy machine may take a few frames).
  pick_language(tag);
  const Texts same = same_as_english(tag);
  qor_testing::pump_until(
      [&] {
        qor_reactive::drain_effects();
        Texts shown = main_accessible_texts();
        if (GtkWindow* open = preferences_window()) {
          collect_accessible_texts(GTK_WIDGET(open), shown);
        }
        return left_in_english(shown, english, same).empty();
      },
      5s);
  const Texts main_after = main_accessible_texts();
  const Texts preferences_after = preferences_accessible_texts();
  // The Preferences window closed and opened again.
  GtkWindow* window = preferences_window();
  ASSERT_NE(window, nullptr);
  gtk_window_close(window);
  ASSERT_TRUE(qor_testing::pump_until([] { return preferences_window() == nullptr; }, 3s));
  settle();
  const Texts reopened = preferences_accessible_texts();
  const Texts about_after = about_texts(true);

  EXPECT_EQ(left_in_english(main_after, english, same), std::vector<std::string>{})
      << "the main window, switched to " << tag;
  EXPECT_EQ(left_in_english(preferences_after, english, same), std::vector<std::string>{})
      << "the Preferences window, switched to " << tag;
  EXPECT_EQ(left_in_english(reopened, english, same), std::vector<std::string>{})
      << "the Preferences window opened again in " << tag;
  EXPECT_EQ(left_in_english(about_after, english, same), std::vector<std::string>{})
      << "the About window opened in " << tag;
}

INSTANTIATE_TEST_SUITE_P(EveryShippedLanguage, FrameworkTexts, testing::ValuesIn(core_tags()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace qorapp::framework_texts_gui_test
