// Menus rendered from menu items: sections and actions of the model, accelerator texts, the
// application's menu bar and actions, and context menus.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "delivered_events.hpp"
#include "menus/menu_model.hpp"
#include "menus/menu_records.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::menus_gui_test {
namespace {

using qor_core::GRef;
using qor_core::MenuItem;
using qor_core::TreeEvent;
namespace menu = qor_core::menu;

// Command 0 stands for no command: such an item is shown only if its role has an action GTK can
// run by itself. With any other number the item runs "qormenu.a" followed by that number.
MenuItem action(std::string label, std::uint64_t command,
                std::optional<qor_core::MenuRole> role = {}) {
  menu::Action item;
  item.label = std::move(label);
  item.command = command;
  item.role = role;
  return MenuItem{std::move(item)};
}
MenuItem separator() { return MenuItem{menu::Separator{}}; }
MenuItem submenu(std::string label, std::vector<MenuItem> entries) {
  return MenuItem{menu::Submenu{std::move(label), std::move(entries), std::nullopt}};
}

std::string attribute(GMenuModel* model, int index, const char* name) {
  char* value = nullptr;
  if (!g_menu_model_get_item_attribute(model, index, name, "s", &value)) return "<none>";
  return std::string(qor_core::GOwned<gchar>(value).get());
}

// The labels of each section, and each item's action, as "label=action".
std::vector<std::vector<std::string>> sections_of(GMenuModel* root) {
  std::vector<std::vector<std::string>> sections;
  for (int s = 0; s < g_menu_model_get_n_items(root); ++s) {
    // A top-level item without a section link gives a null section. The loop condition checks for
    // that, so the item shows up as an empty list in the result instead of being passed over.
    const auto section =
        GRef<GMenuModel>::adopt(g_menu_model_get_item_link(root, s, G_MENU_LINK_SECTION));
    std::vector<std::string> items;
    for (int i = 0; section && i < g_menu_model_get_n_items(section.get()); ++i) {
      items.push_back(attribute(section.get(), i, G_MENU_ATTRIBUTE_LABEL) + "=" +
                      attribute(section.get(), i, G_MENU_ATTRIBUTE_ACTION));
    }
    sections.push_back(std::move(items));
  }
  return sections;
}

// Each test gets a fresh event list and action group. Actions are registered in the group while a
// model is built, and activating one puts an event in the list. The group outlives the models that
// render() builds, so find() can look up their actions afterwards, by the bare name such as "a42"
// without the qormenu prefix.
class Menus : public testing::Test {
 protected:
  void SetUp() override { deliver_events_into(events_); }
  // Renders the items and answers the model's sections.
  std::vector<std::vector<std::string>> render(const std::vector<MenuItem>& items) {
    // The model is released when this returns, so only the copied texts and the actions in the
    // group remain for the test to look at.
    const GRef<GMenu> model = build_menu_model(items, G_SIMPLE_ACTION_GROUP(group_.get()));
    return sections_of(G_MENU_MODEL(model.get()));
  }
  GAction* find(const char* name) {
    return g_action_map_lookup_action(G_ACTION_MAP(group_.get()), name);
  }

  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  GRef<GSimpleActionGroup> group_ = GRef<GSimpleActionGroup>::adopt(g_simple_action_group_new());
};

// The leading separator, the doubled one and the trailing one add nothing; only the gap between A
// and B splits the list, giving two sections of one item. Separators alone give a model with no
// sections at all.
TEST_F(Menus, SeparatorsNeverLeaveAnEmptySection) {
  const auto sections =
      render({separator(), action("A", 1), separator(), separator(), action("B", 2), separator()});
  EXPECT_EQ(sections, (std::vector<std::vector<std::string>>{{"A=qormenu.a1"}, {"B=qormenu.a2"}}));
  EXPECT_TRUE(render({separator(), separator()}).empty());
}

TEST_F(Menus, RoleItemsWithoutCommands) {
  struct Case {
    qor_core::MenuRole role;
    std::vector<std::vector<std::string>> expected;
  };
  // The items have an empty label and command 0, so both the text and the action must come from
  // the role. An empty expectation means the item is dropped and leaves no section behind.
  const std::vector<Case> cases = {
      {qor_core::MenuRole::Copy, {{"Copy=clipboard.copy"}}},
      {qor_core::MenuRole::Quit, {{"Quit=app.quit"}}},
      {qor_core::MenuRole::Close, {{"Close=window.close"}}},
      {qor_core::MenuRole::About, {}},            // About needs a command of its own
      {qor_core::MenuRole::CheckForUpdates, {}},  // so does Check for Updates…
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render({action("", 0, c.role)}), c.expected) << int(c.role);
  }
  // No role and no command: nothing to do, so nothing shown.
  EXPECT_TRUE(render({action("Plain", 0)}).empty());
  // A role item's own label wins; it gets no accelerator.
  menu::Action copy;
  // Command 0 is the default left in place here, so the item still runs the role's own action. The
  // shortcut is set only to show that it does not end up in the model.
  copy.label = "Duplicate";
  copy.role = qor_core::MenuRole::Copy;
  copy.shortcut = qor_core::MenuShortcut{"c", true, false, false, false};
  const GRef<GMenu> model = build_menu_model({MenuItem{copy}}, G_SIMPLE_ACTION_GROUP(group_.get()));
  const auto section = GRef<GMenuModel>::adopt(
      g_menu_model_get_item_link(G_MENU_MODEL(model.get()), 0, G_MENU_LINK_SECTION));
  EXPECT_EQ(attribute(section.get(), 0, G_MENU_ATTRIBUTE_LABEL), "Duplicate");
  EXPECT_EQ(attribute(section.get(), 0, "accel"), "<none>");
}

// The first item sets no label, so its text comes from the Preferences role, yet its action is its
// own command and not a role action. The disabled item stays in the menu, and only its action is
// switched off.
TEST_F(Menus, CommandItemsActivateThroughTheirGroup) {
  menu::Action prefs;
  prefs.command = 42;
  prefs.role = qor_core::MenuRole::Preferences;
  prefs.shortcut = qor_core::MenuShortcut{",", true, false, false, false};
  menu::Action off;
  off.label = "Off";
  off.command = 43;
  off.enabled = false;
  const auto sections = render({MenuItem{prefs}, MenuItem{off}});
  EXPECT_EQ(
      sections,
      (std::vector<std::vector<std::string>>{{"Preferences=qormenu.a42", "Off=qormenu.a43"}}));
  ASSERT_NE(find("a42"), nullptr);
  EXPECT_TRUE(g_action_get_enabled(find("a42")));
  EXPECT_FALSE(g_action_get_enabled(find("a43")));

  // Activated by the bare name, since the group itself knows nothing of the prefix it is inserted
  // under. The event goes to the window root and carries the command number, 42.
  g_action_group_activate_action(G_ACTION_GROUP(group_.get()), "a42", nullptr);
  ASSERT_EQ(events_->size(), 1u);
  EXPECT_EQ(events_->at(0).first, qor_core::kWindowRootBits);
  EXPECT_EQ(events_->at(0).second, TreeEvent(TreeEvent::MenuActivated{42}));
}

// The state of a check item comes from the `checked` field it was rendered with. Neither an
// activation nor a direct request to change the state may flip it; a click only reports the
// command.
TEST_F(Menus, CheckMarksFollowTheCoreNotTheClick) {
  menu::Action check;
  check.label = "Show Done";
  check.command = 5;
  check.checked = true;
  render({MenuItem{check}});
  GAction* found = find("a5");
  ASSERT_NE(found, nullptr);
  qor_core::GOwned<GVariant> state(g_action_get_state(found));
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(g_variant_get_boolean(state.get()));

  g_action_group_activate_action(G_ACTION_GROUP(group_.get()), "a5", nullptr);
  g_action_change_state(found, g_variant_new_boolean(FALSE));
  // The state is read again because the variant held so far is an immutable value: it would still
  // say true even if the action had changed.
  state.reset(g_action_get_state(found));
  EXPECT_TRUE(g_variant_get_boolean(state.get()));
  // The one event is from the activation. The refused state change sends none, so a click cannot
  // be reported twice.
  EXPECT_EQ(events_->size(), 1u);
}

// A menu whose items GTK cannot show (the full-screen item has no action here) would open
// empty: the bar leaves it out, and keeps the menus beside it.
TEST_F(Menus, AMenuWithNothingToShowIsLeftOut) {
  // View holds only a role item that is dropped and Empty only a separator, so both end up without
  // sections. File and Help stay together in one section, with no gap where the others were.
  const auto sections = render({submenu("File", {action("New", 7)}),
                                submenu("View", {action("", 0, qor_core::MenuRole::Fullscreen)}),
                                submenu("Empty", {separator()}), submenu("Help", {action("Tips", 9)})});
  EXPECT_EQ(sections, (std::vector<std::vector<std::string>>{{"File=<none>", "Help=<none>"}}));
}

// A submenu is built like a top-level menu: its separator splits it into two sections. Its actions
// land in the same flat group as those of other menus, so command numbers alone tell the items
// apart.
TEST_F(Menus, SubmenusShareTheGroup) {
  const GRef<GMenu> model =
      build_menu_model({submenu("File", {action("New", 7), separator(), action("Open", 8)})},
                       G_SIMPLE_ACTION_GROUP(group_.get()));
  const auto section = GRef<GMenuModel>::adopt(
      g_menu_model_get_item_link(G_MENU_MODEL(model.get()), 0, G_MENU_LINK_SECTION));
  ASSERT_TRUE(section);
  EXPECT_EQ(attribute(section.get(), 0, G_MENU_ATTRIBUTE_LABEL), "File");
  const auto child =
      GRef<GMenuModel>::adopt(g_menu_model_get_item_link(section.get(), 0, G_MENU_LINK_SUBMENU));
  ASSERT_TRUE(child);
  EXPECT_EQ(sections_of(child.get()),
            (std::vector<std::vector<std::string>>{{"New=qormenu.a7"}, {"Open=qormenu.a8"}}));
  EXPECT_NE(find("a7"), nullptr);
  EXPECT_NE(find("a8"), nullptr);
}

TEST(MenuAccelerators, KeyTextsAndModifierOrder) {
  struct Case {
    qor_core::MenuShortcut shortcut;
    std::string expected;
  };
  // The first two flags give Primary and Shift, and the modifiers come out in a fixed order ahead
  // of the key. Punctuation has to go by its GTK key name, so + turns into plus, while letters,
  // digits and F5 pass through. An empty key leaves just the modifiers.
  const std::vector<Case> cases = {
      {{"z", true, true, false, false}, "<Primary><Shift>z"},
      {{"q", true, true, true, true}, "<Primary><Shift><Alt><Control>q"},
      {{"Enter", false, false, false, false}, "Return"},
      {{"Return", true, false, false, false}, "<Primary>Return"},
      {{"Backspace", false, false, false, false}, "Delete"},
      {{"Delete", false, false, false, false}, "Delete"},
      {{"Space", false, false, false, false}, "space"},
      {{"+", true, false, false, false}, "<Primary>plus"},
      {{",", true, false, false, false}, "<Primary>comma"},
      {{"7", false, false, false, false}, "7"},
      {{"F5", false, false, false, false}, "F5"},
      {{"", true, false, false, false}, "<Primary>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_accelerator(c.shortcut), c.expected) << c.shortcut.key;
  }
}

// The application's menu bar: actions in the window, accelerators and the preferences action.
class MenuBar : public Menus {
 protected:
  // The base set-up runs first, so the event list is already in place when a test installs a menu
  // bar.
  void SetUp() override {
    Menus::SetUp();
    app_ = qor_testing::registered_test_application("org.qor.MenusTest");
    window_ = gtk_application_window_new(app_.get());
    // A column of top bars (holding a header bar) above the content.
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Stands in for the place where the bars go. It is kept apart from the content because
    // install_menu_bar_in takes the two separately, and the header bar in it lets a test check
    // that the menu bar is added after what is there.
    bar_box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(bar_box_), gtk_header_bar_new());
    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(column), bar_box_);
    gtk_box_append(GTK_BOX(column), content_);
    gtk_window_set_child(GTK_WINDOW(window_), column);
  }
  // GTK keeps its own reference to a toplevel window, so dropping the pointer would not close it.
  // It is destroyed here, before the fixture's members, the application among them, are released.
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window_)); }
  GtkApplication* app() { return app_.get(); }

  GRef<GtkApplication> app_;
  // These three are plain pointers: the window owns the widgets below it, so they are valid until
  // TearDown destroys it.
  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* bar_box_ = nullptr;
};

// Follows two commands through the ways that lead to them: the accelerator table, the window's
// actions and the application's "preferences" action.
TEST_F(MenuBar, InstallsActionsAcceleratorsAndPreferences) {
  menu::Action undo;
  undo.label = "Undo";
  undo.command = 3;
  undo.shortcut = qor_core::MenuShortcut{"z", true, false, false, false};
  menu::Action prefs;
  prefs.command = 42;
  prefs.role = qor_core::MenuRole::Preferences;
  install_menu_bar_in(content_, bar_box_,
                      {submenu("Edit", {MenuItem{undo}}), submenu("App", {MenuItem{prefs}})});

  // The accelerator names the command's action; the window's muxer runs it.
  const qor_core::GOwned<gchar*> actions(
      gtk_application_get_actions_for_accel(app(), "<Primary>z"));
  // The result is an array ended by a null pointer, so both the array and its first element are
  // checked before the text is compared.
  ASSERT_NE(actions, nullptr);
  ASSERT_NE(actions.get()[0], nullptr);
  EXPECT_STREQ(actions.get()[0], "qormenu.a3");
  // Activated once from the window itself and once from a widget inside it; both must find the
  // group that the install put in place.
  EXPECT_TRUE(gtk_widget_activate_action(window_, "qormenu.a3", nullptr));
  EXPECT_TRUE(gtk_widget_activate_action(content_, "qormenu.a42", nullptr));

  // The application gets an action under a fixed name that runs the command of the item with the
  // Preferences role. That is why 42 appears twice in the events below: once from the menu action
  // and once from here.
  GAction* preferences = g_action_map_lookup_action(G_ACTION_MAP(app()), "preferences");
  ASSERT_NE(preferences, nullptr);
  g_action_activate(preferences, nullptr);
  EXPECT_EQ(*events_, (Delivered{{qor_core::kWindowRootBits, TreeEvent::MenuActivated{3}},
                                 {qor_core::kWindowRootBits, TreeEvent::MenuActivated{42}},
                                 {qor_core::kWindowRootBits, TreeEvent::MenuActivated{42}}}));

  // The bar goes below the bars already there.
  GtkWidget* last = gtk_widget_get_last_child(bar_box_);
  ASSERT_NE(last, nullptr);
  EXPECT_TRUE(GTK_IS_POPOVER_MENU_BAR(last));
  EXPECT_TRUE(GTK_IS_HEADER_BAR(gtk_widget_get_first_child(bar_box_)));
}

// Activates what the window's shortcut controllers bind to the accelerator, as a key press of it
// would; false when nothing is bound.
bool press_accelerator(GtkWidget* window, const char* accelerator) {
  guint key = 0;
  GdkModifierType modifiers{};
  if (!gtk_accelerator_parse(accelerator, &key, &modifiers)) return false;
  // The trigger is built only to be compared: triggers are matched by key and modifiers with
  // gtk_shortcut_trigger_equal, as two equal ones are still separate objects.
  const auto wanted = GRef<GtkShortcutTrigger>::adopt(gtk_keyval_trigger_new(key, modifiers));
  for (const auto& controller : qor_testing::widget_controllers(window)) {
    // A window carries other controllers as well. A shortcut controller is also a list model of
    // its shortcuts, which is how they are walked here.
    if (!GTK_IS_SHORTCUT_CONTROLLER(controller.get())) continue;
    auto* shortcuts = G_LIST_MODEL(controller.get());
    for (guint j = 0; j < g_list_model_get_n_items(shortcuts); ++j) {
      const auto shortcut =
          GRef<GtkShortcut>::adopt(static_cast<GtkShortcut*>(g_list_model_get_item(shortcuts, j)));
      // A matching trigger is not enough: the action must also report that it ran. If it does not,
      // the search goes on with the next shortcut, so a true result means something handled the
      // key.
      if (gtk_shortcut_trigger_equal(gtk_shortcut_get_trigger(shortcut.get()), wanted.get()) &&
          gtk_shortcut_action_activate(gtk_shortcut_get_action(shortcut.get()),
                                       GTK_SHORTCUT_ACTION_EXCLUSIVE, window,
                                       gtk_shortcut_get_arguments(shortcut.get()))) {
        return true;
      }
    }
  }
  return false;
}

// The unbound key is tried as well, so that a helper which said yes to everything would fail here.
// The single event shows that it set nothing off.
TEST_F(MenuBar, AcceleratorsReachTheirCommand) {
  menu::Action redo;
  redo.label = "Redo";
  redo.command = 6;
  redo.shortcut = qor_core::MenuShortcut{"z", true, true, false, false};
  install_menu_bar_in(content_, bar_box_, {submenu("Edit", {MenuItem{redo}})});
  EXPECT_TRUE(press_accelerator(window_, "<Primary><Shift>z"));
  EXPECT_FALSE(press_accelerator(window_, "<Primary>y"));
  EXPECT_EQ(*events_, (Delivered{{qor_core::kWindowRootBits, TreeEvent::MenuActivated{6}}}));
}

// Cut, copy, paste and select all keep no application accelerator: the focused text widget
// serves their keys itself. The items still run their command from the menu.
TEST_F(MenuBar, EditKeysStayWithTheFocusedWidget) {
  struct Case {
    qor_core::MenuRole role;
    const char* key;
    const char* accelerator;
  };
  const std::vector<Case> cases = {{qor_core::MenuRole::Cut, "x", "<Primary>x"},
                                   {qor_core::MenuRole::Copy, "c", "<Primary>c"},
                                   {qor_core::MenuRole::Paste, "v", "<Primary>v"},
                                   {qor_core::MenuRole::SelectAll, "a", "<Primary>a"}};
  std::vector<MenuItem> items;
  // Commands are handed out in the order of the cases: Cut gets 10, Copy 11, Paste 12 and
  // SelectAll 13. The activation at the end uses a11, the Copy item.
  std::uint64_t command = 10;
  for (const Case& c : cases) {
    menu::Action item;
    item.role = c.role;
    item.command = command++;
    item.shortcut = qor_core::MenuShortcut{c.key, true, false, false, false};
    items.push_back(MenuItem{item});
  }
  install_menu_bar_in(content_, bar_box_, {submenu("Edit", std::move(items))});
  for (const Case& c : cases) {
    const char* accelerator = c.accelerator;
    const qor_core::GOwned<gchar*> actions(
        gtk_application_get_actions_for_accel(app(), accelerator));
    // Both a null result and an array with nothing in it count as no action bound to the key.
    EXPECT_TRUE(actions == nullptr || actions.get()[0] == nullptr) << accelerator;
    EXPECT_FALSE(press_accelerator(window_, accelerator)) << accelerator;
  }
  EXPECT_TRUE(gtk_widget_activate_action(content_, "qormenu.a11", nullptr));
  EXPECT_EQ(*events_, (Delivered{{qor_core::kWindowRootBits, TreeEvent::MenuActivated{11}}}));
}

// The Edit menu's commands run the focused text widget's own actions; without a text widget in
// focus they do nothing.
TEST_F(MenuBar, EditCommandsActOnTheFocusedWidget) {
  // activate_edit_on_focus is given only a role, no widget or application, so the test makes its
  // own application the default of the process. The last line of the test takes that back, so
  // later tests do not find it there.
  g_application_set_default(G_APPLICATION(app()));
  GtkWidget* entry = gtk_entry_new();
  gtk_box_append(GTK_BOX(content_), entry);
  gtk_window_present(GTK_WINDOW(window_));
  gtk_editable_set_text(GTK_EDITABLE(entry), "milk");
  gtk_widget_grab_focus(entry);
  // Focusing an entry can select its text. Putting the cursor after the four letters of "milk"
  // clears any selection, so the range from 0 to 4 found below can only come from the SelectAll
  // command.
  gtk_editable_select_region(GTK_EDITABLE(entry), 4, 4);
  EXPECT_TRUE(activate_edit_on_focus(static_cast<std::uint8_t>(qor_core::MenuRole::SelectAll)));
  // Neither start value is a valid position, so the checks below cannot pass on values that were
  // never written.
  int start = -1;
  int end = -1;
  EXPECT_TRUE(gtk_editable_get_selection_bounds(GTK_EDITABLE(entry), &start, &end));
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 4);
  EXPECT_FALSE(activate_edit_on_focus(static_cast<std::uint8_t>(qor_core::MenuRole::Undo)));
  GtkWidget* button = gtk_button_new_with_label("Other");
  gtk_box_append(GTK_BOX(content_), button);
  // With the focus on the button there is no text widget to act on, and the call reports false,
  // even though the entry is still in the window.
  gtk_widget_grab_focus(button);
  EXPECT_FALSE(activate_edit_on_focus(static_cast<std::uint8_t>(qor_core::MenuRole::Copy)));
  g_application_set_default(nullptr);
}

// The second install must take away both what the first one showed and what it could run: one bar
// is left, a1 no longer resolves and a2 does.
TEST_F(MenuBar, ASecondInstallReplacesTheBarAndTheCommands) {
  install_menu_bar_in(content_, bar_box_, {submenu("File", {action("Old", 1)})});
  install_menu_bar_in(content_, bar_box_, {submenu("File", {action("New", 2)})});
  int bars = 0;
  for (GtkWidget* child = gtk_widget_get_first_child(bar_box_); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    bars += GTK_IS_POPOVER_MENU_BAR(child) ? 1 : 0;
  }
  EXPECT_EQ(bars, 1);
  EXPECT_FALSE(gtk_widget_activate_action(content_, "qormenu.a1", nullptr));
  EXPECT_TRUE(gtk_widget_activate_action(content_, "qormenu.a2", nullptr));
}

// The label of the first item in the model, at any depth, that runs `detailed`; empty if none.
std::string label_of_action(GMenuModel* model, const std::string& detailed) {
  for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
    if (attribute(model, i, G_MENU_ATTRIBUTE_ACTION) == detailed) {
      return attribute(model, i, G_MENU_ATTRIBUTE_LABEL);
    }
    for (const char* link : {G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU}) {
      const auto linked = GRef<GMenuModel>::adopt(g_menu_model_get_item_link(model, i, link));
      if (!linked) continue;
      // An empty result means not found, so the walk carries on with the next link. An item that
      // ran the action but had an empty label would be passed over in the same way.
      if (std::string found = label_of_action(linked.get(), detailed); !found.empty()) {
        return found;
      }
    }
  }
  return {};
}

// A new Undo label or enabled state is written into the bar already shown: the bar, its model
// and its other item widgets stay; a change of anything else builds a new bar.
TEST_F(MenuBar, UndoLabelAndStateChangeKeepTheBar) {
  // Makes the same structure each time: File with New, Edit with Undo and Redo. Only the label and
  // the enabled state of Undo vary, which are the two changes an installed bar can take in place.
  const auto edit_menu = [](std::string undo_label, bool can_undo) {
    MenuItem undo = action(std::move(undo_label), 3, qor_core::MenuRole::Undo);
    std::get<menu::Action>(undo.entry).enabled = can_undo;
    return std::vector<MenuItem>{submenu("File", {action("New", 1)}),
                                 submenu("Edit", {undo, action("Redo", 4)})};
  };
  install_menu_bar_in(content_, bar_box_, edit_menu("Undo", false));
  GtkWidget* bar = gtk_widget_get_last_child(bar_box_);
  ASSERT_TRUE(GTK_IS_POPOVER_MENU_BAR(bar));
  GMenuModel* model = gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar));
  GtkWidget* file_item = gtk_widget_get_first_child(bar);
  ASSERT_NE(file_item, nullptr);
  // Held, so a replaced bar is seen as replaced rather than read after it is gone.
  const auto held = std::tuple(GRef<GtkWidget>::retain(bar), GRef<GMenuModel>::retain(model),
                               GRef<GtkWidget>::retain(file_item));
  // Taken before the second install, so the comparison below can show that the group itself is
  // kept, not replaced by an equal one.
  GActionGroup* actions = installed_menu_actions();
  EXPECT_FALSE(g_action_group_get_action_enabled(actions, "a3"));

  install_menu_bar_in(content_, bar_box_, edit_menu("Undo Add Item", true));
  // These compare addresses, not contents: the bar, its model and the File item must be the very
  // same objects after the install.
  EXPECT_EQ(gtk_widget_get_last_child(bar_box_), bar);
  EXPECT_EQ(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar)), model);
  EXPECT_EQ(gtk_widget_get_first_child(bar), file_item);
  EXPECT_EQ(installed_menu_actions(), actions);
  EXPECT_EQ(label_of_action(model, "qormenu.a3"), "Undo Add Item");
  EXPECT_EQ(label_of_action(model, "qormenu.a4"), "Redo");
  EXPECT_TRUE(g_action_group_get_action_enabled(actions, "a3"));
  // The patched item must still work, not just look right: activating it sends command 3 from the
  // group that was there before.
  EXPECT_TRUE(gtk_widget_activate_action(content_, "qormenu.a3", nullptr));
  EXPECT_EQ(*events_, (Delivered{{qor_core::kWindowRootBits, TreeEvent::MenuActivated{3}}}));

  // Back to a disabled Undo: the patched item keeps its place and greys out.
  install_menu_bar_in(content_, bar_box_, edit_menu("Undo", false));
  EXPECT_EQ(gtk_widget_get_last_child(bar_box_), bar);
  EXPECT_EQ(label_of_action(model, "qormenu.a3"), "Undo");
  EXPECT_FALSE(g_action_group_get_action_enabled(actions, "a3"));

  // A new item is a new structure: the bar is built again and shows it.
  std::vector<MenuItem> grown = edit_menu("Undo", false);
  // Adds an item to File, the first menu. The labels and states of the other items are unchanged,
  // so the new entry alone must cause the rebuild.
  std::get<menu::Submenu>(grown[0].entry).entries.push_back(action("Open", 2));
  install_menu_bar_in(content_, bar_box_, grown);
  GtkWidget* rebuilt = gtk_widget_get_last_child(bar_box_);
  ASSERT_TRUE(GTK_IS_POPOVER_MENU_BAR(rebuilt));
  EXPECT_NE(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(rebuilt)), model);
  EXPECT_EQ(label_of_action(gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(rebuilt)),
                            "qormenu.a2"),
            "Open");
}

// The item button of the bar's menus that shows `text` (its "text" property), if any.
GtkWidget* button_with_text(GtkWidget* widget, const std::string& text) {
  // The property is looked up first because reading one that a class does not have makes GObject
  // warn. Asking for an actionable widget as well leaves out others that merely have a text, such
  // as an entry.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(widget), "text") != nullptr &&
      GTK_IS_ACTIONABLE(widget)) {
    char* shown = nullptr;
    // Reading the property gives a copy that the caller must free, and it can be null. The
    // comparison is therefore made first and the copy freed before either way out.
    g_object_get(widget, "text", &shown, nullptr);
    const bool same = shown != nullptr && text == shown;
    g_free(shown);
    if (same) return widget;
  }
  // A popover is a child of the widget it is attached to, so this walk also reaches the items of
  // menus that are closed.
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* found = button_with_text(child, text)) return found;
  }
  return nullptr;
}
// Finding the button is not enough, since a closed menu can hold one. It must also be mapped,
// which means that its popover is open.
bool shows_item(GtkWidget* bar, const std::string& text) {
  GtkWidget* button = button_with_text(bar, text);
  return button != nullptr && gtk_widget_get_mapped(button);
}

TEST_F(MenuBar, AnUndoRelabelledWhileClosedShowsWhenTheMenuOpens) {
  const auto edit_menu = [](std::string undo_label) {
    return std::vector<MenuItem>{
        submenu("Edit", {action(std::move(undo_label), 3, qor_core::MenuRole::Undo),
                         action("Redo", 4)})};
  };
  gtk_window_present(GTK_WINDOW(window_));
  install_menu_bar_in(content_, bar_box_, edit_menu("Undo"));
  GtkWidget* bar = gtk_widget_get_last_child(bar_box_);
  ASSERT_TRUE(GTK_IS_POPOVER_MENU_BAR(bar));
  GMenuModel* model = gtk_popover_menu_bar_get_menu_model(GTK_POPOVER_MENU_BAR(bar));
  GtkWidget* undo = button_with_text(bar, "Undo");
  ASSERT_NE(undo, nullptr);
  const auto held = GRef<GtkWidget>::retain(undo);
  // The popover that holds the item is opened and closed directly, so the test needs no pointer or
  // key events to work the menu.
  GtkWidget* popover = gtk_widget_get_ancestor(undo, GTK_TYPE_POPOVER);
  ASSERT_NE(popover, nullptr);

  // Relabelled while closed, twice: the model has the label, the closed menu builds nothing.
  install_menu_bar_in(content_, bar_box_, edit_menu("Undo Add Item"));
  install_menu_bar_in(content_, bar_box_, edit_menu("Undo Rename"));
  EXPECT_EQ(gtk_widget_get_last_child(bar_box_), bar);
  EXPECT_EQ(label_of_action(model, "qormenu.a3"), "Undo Rename");
  // A button that has lost its parent was taken out of the menu. Keeping it shows that relabelling
  // a closed menu touches only the model; the reference held above makes the pointer valid to ask
  // either way.
  EXPECT_NE(gtk_widget_get_parent(undo), nullptr) << "the closed menu kept its button";

  // Opened: the item shows the last label, and Redo its own.
  gtk_popover_popup(GTK_POPOVER(popover));
  // Opening takes effect through the main loop, so the loop is run until the item is mapped with
  // its new label.
  EXPECT_TRUE(qor_testing::pump_until([&] { return shows_item(bar, "Undo Rename"); }));
  EXPECT_TRUE(shows_item(bar, "Redo"));
  // The label in between was replaced before the menu was opened, so no button for it may be left
  // beside the current one.
  EXPECT_EQ(button_with_text(bar, "Undo Add Item"), nullptr);

  // Relabelled while open: the open menu shows it at once.
  install_menu_bar_in(content_, bar_box_, edit_menu("Undo Add Item"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return shows_item(bar, "Undo Add Item"); }));
  EXPECT_EQ(button_with_text(bar, "Undo Rename"), nullptr);
  gtk_popover_popdown(GTK_POPOVER(popover));

  // Closed again and relabelled: opened once more, it shows the new label.
  install_menu_bar_in(content_, bar_box_, edit_menu("Undo"));
  gtk_popover_popup(GTK_POPOVER(popover));
  EXPECT_TRUE(qor_testing::pump_until([&] { return shows_item(bar, "Undo"); }));
  // The bar's model is still the one fetched at the start, so all the relabelling, with the menu
  // open or closed, went into that one model.
  EXPECT_EQ(label_of_action(model, "qormenu.a3"), "Undo");
  gtk_popover_popdown(GTK_POPOVER(popover));
}

// A plain GtkWindow belongs to no application, so the install must do nothing: no bar is added to
// the box and no action can be reached from it.
TEST(MenuBarWithoutApplication, InstallsNothing) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(GTK_WINDOW(window), box);
  install_menu_bar_in(box, box, {submenu("File", {action("New", 1)})});
  EXPECT_EQ(gtk_widget_get_first_child(box), nullptr);
  EXPECT_FALSE(gtk_widget_activate_action(box, "qormenu.a1", nullptr));
  gtk_window_destroy(GTK_WINDOW(window));
}

// Context menus.
int controller_count(GtkWidget* widget) {
  return static_cast<int>(qor_testing::widget_controllers(widget).size());
}

TEST_F(Menus, FixedContextMenusAddTheirGesturesOnce) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* label = gtk_label_new("row");
  gtk_window_set_child(GTK_WINDOW(window), label);
  // The label may have controllers of its own, so the count is compared with this one instead of
  // with a fixed number.
  const int before = controller_count(label);

  attach_context_menu(label, {action("Rename", 4)});
  GtkWidget* first = context_popover_of(label);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(gtk_widget_get_parent(first), label);
  // Held, so a new popover cannot take the first one's address once it is replaced.
  const GRef<GObject> first_held = GRef<GObject>::adopt(G_OBJECT(g_object_ref(first)));
  attach_context_menu(label, {action("Rename", 4), action("Delete", 5)});
  attach_context_menu_fn(label,
                         qor::share_fn<std::vector<MenuItem>(double, double)>(
                             [](double, double) { return std::vector<MenuItem>{action("X", 9)}; }));
  // Three attach calls, two fixed menus and one builder, add two controllers in all. Adding them
  // on each call would make a single press open the menu several times.
  EXPECT_EQ(controller_count(label), before + 2);
  GtkWidget* second = context_popover_of(label);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);

  // An empty list takes the menu away; a later press finds nothing to show.
  attach_context_menu(label, {});
  EXPECT_EQ(context_popover_of(label), nullptr);
  // The record being cleared does not prove that the popover left the widget, so the label's
  // children are counted too.
  int popovers = 0;
  for (GtkWidget* child = gtk_widget_get_first_child(label); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    popovers += GTK_IS_POPOVER(child) ? 1 : 0;
  }
  EXPECT_EQ(popovers, 0);
  gtk_window_destroy(GTK_WINDOW(window));
}

// Presses the widget's secondary-button gesture at a point, with no release: the menu opens on
// the press.
void press_secondary(GtkWidget* widget, double x, double y) {
  // The signal is emitted by hand with a press count of 1 and the given point, so no real pointer
  // event is needed. It goes to each click gesture on the widget, whatever button that gesture
  // listens to.
  for (const auto& controller : qor_testing::widget_controllers(widget)) {
    if (GTK_IS_GESTURE_CLICK(controller.get())) {
      g_signal_emit_by_name(controller.get(), "pressed", 1, x, y);
    }
  }
}

int popover_children(GtkWidget* widget) {
  int popovers = 0;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    popovers += GTK_IS_POPOVER(child) ? 1 : 0;
  }
  return popovers;
}

TEST_F(Menus, PressesAskTheCurrentMenu) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(box, 100, 100);
  gtk_window_set_child(GTK_WINDOW(window), box);
  gtk_window_present(GTK_WINDOW(window));

  // A builder that returns nothing shows nothing; a cleared fixed menu shows nothing either.
  // The builder is asked with the point of the press.
  auto items = std::make_shared<std::vector<MenuItem>>();
  std::vector<std::pair<double, double>> asked;
  // The builder shares the item list with the test, so the test can change what it returns without
  // attaching it again. Each call also notes its point, which shows how often and where it was
  // asked.
  attach_context_menu_fn(box, qor::share_fn<std::vector<MenuItem>(double, double)>(
                                  [items, &asked](double x, double y) {
                                    asked.emplace_back(x, y);
                                    return *items;
                                  }));
  // A fraction in the point shows that the builder gets the coordinates as they came, not rounded.
  // The list is still empty, so the builder is asked but no popover is made.
  press_secondary(box, 7, 12.5);
  EXPECT_EQ(asked, (std::vector<std::pair<double, double>>{{7, 12.5}}));
  EXPECT_EQ(popover_children(box), 0);

  // The builder that is current when the press comes is the one asked.
  *items = {action("Open", 21)};
  press_secondary(box, 5, 5);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(popover_children(box), 1);
  // The popover was made by the press, and its command can already be run from the widget it hangs
  // on, without the menu being clicked.
  EXPECT_TRUE(gtk_widget_activate_action(box, "qormenu.a21", nullptr));
  EXPECT_EQ(*events_, (Delivered{{qor_core::kWindowRootBits, TreeEvent::MenuActivated{21}}}));
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(Menus, UnmountForgetsContextMenus) {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // Keeps the box alive past the unmount, so that its address can still be looked up in the
  // records and its children can be read.
  GRef<GObject> held = GRef<GObject>::retain(G_OBJECT(box));
  attach_context_menu(box, {action("Rename", 4)});
  attach_context_menu_fn(box, qor::share_fn<std::vector<MenuItem>(double, double)>(
                                  [](double, double) { return std::vector<MenuItem>{}; }));
  // The backend is a temporary made for this call, yet it clears what was attached before it
  // existed: the records are reached through menu_records(), not kept in the backend object.
  GtkBackend().unmount_node(held);
  // The records are keyed by the widget's address. An entry left behind could be taken for that of
  // a later widget at the same address, so the popover, the builder and the wired mark must all
  // go.
  EXPECT_FALSE(menu_records().context_popovers.contains(box));
  EXPECT_FALSE(menu_records().context_menu_builders.contains(box));
  EXPECT_FALSE(menu_records().context_menu_wired.contains(box));
  EXPECT_EQ(gtk_widget_get_first_child(box), nullptr);
}

TEST_F(Menus, PopoverMenusLeaveAfterClosing) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_size_request(box, 100, 100);
  gtk_window_set_child(GTK_WINDOW(window), box);
  gtk_window_present(GTK_WINDOW(window));
  // The point is cut to whole pixels, not rounded: 10.7 becomes 10, where rounding would give 11,
  // and 20.2 becomes 20.
  show_popover_menu(box, {action("Open", 11)}, 10.7, 20.2);
  GtkWidget* popover = gtk_widget_get_last_child(box);
  ASSERT_NE(popover, nullptr);
  ASSERT_TRUE(GTK_IS_POPOVER_MENU(popover));
  GdkRectangle rect{};
  ASSERT_TRUE(gtk_popover_get_pointing_to(GTK_POPOVER(popover), &rect));
  EXPECT_EQ(rect.x, 10);
  EXPECT_EQ(rect.y, 20);
  EXPECT_TRUE(gtk_widget_activate_action(box, "qormenu.a11", nullptr));
  gtk_popover_popdown(GTK_POPOVER(popover));
  // The popover does not leave inside the popdown call but from the main loop, so the loop is run
  // until the box has no child left.
  EXPECT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_first_child(box) == nullptr; }));
  EXPECT_EQ(*events_, (Delivered{{qor_core::kWindowRootBits, TreeEvent::MenuActivated{11}}}));
  gtk_window_destroy(GTK_WINDOW(window));
}

// The widget a menu was opened on goes, without an unmount, before the menu is taken off it:
// while the menu is open, once it closed but before the idle that takes it off, or with a fixed
// menu. The menu leaves with the widget, never pointing at it once it is freed.
TEST_F(Menus, AMenuLeavesWithAWidgetThatGoesFirst) {
  enum class Menu : std::uint8_t { Open, Closed, Fixed };
  for (const Menu menu : {Menu::Open, Menu::Closed, Menu::Fixed}) {
    SCOPED_TRACE(menu == Menu::Open     ? "the widget goes while the menu is open"
                 : menu == Menu::Closed ? "the menu closed, then the widget goes"
                                        : "a fixed menu");
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* label = gtk_label_new("Row");
    gtk_box_append(GTK_BOX(box), label);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    if (menu == Menu::Fixed) {
      attach_context_menu(label, {action("Delete", 12)});
    } else {
      show_popover_menu(label, {action("Delete", 12)}, 4, 4);
    }
    // Holding the popover lets its parent be read after the label is gone. Its parent must then be
    // null, which shows that it was detached and not merely freed along with the label.
    const auto popover = GRef<GtkWidget>::retain(gtk_widget_get_last_child(label));
    ASSERT_TRUE(GTK_IS_POPOVER_MENU(popover.get()));
    // The loop is not run between this and the removal of the label, so the idle that takes the
    // closed menu off is still waiting when the widget goes.
    if (menu == Menu::Closed) gtk_popover_popdown(GTK_POPOVER(popover.get()));
    // A weak reference, as a strong one would keep the label alive and the wait below would never
    // see it go.
    const qor_core::GWeak<GtkWidget> going(label);
    gtk_box_remove(GTK_BOX(box), label);
    ASSERT_TRUE(qor_testing::pump_until([&] { return !going.lock(); })) << "the label went";
    EXPECT_EQ(gtk_widget_get_parent(popover.get()), nullptr);
    // Whatever idle that takes a closed menu off is still due finds nothing left to do.
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(gtk_widget_get_parent(popover.get()), nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::menus_gui_test
