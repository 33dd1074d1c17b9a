// Toolbar items as widgets and what they report, and a window's header-bar toolbar kept in step
// by structural operations and patches.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "delivered_events.hpp"
#include "icon_theme_fixture.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "shell/shell_records.hpp"
#include "toolbar/toolbar_widgets.hpp"

namespace qor_toolkit_gtk::toolbar_widgets_gui_test {
namespace {

using qor_core::GRef;
using qor_core::ItemSpec;
using qor_core::TreeEvent;
namespace item = qor_core::item;
namespace op = qor_core::toolbar_op;
// The node under which these tests expect toolbar events: they are reported for the window's root
// and not for a node of their own.
constexpr std::uint64_t kRoot = qor_core::kWindowRootBits;

// Makes an item whose id is also its label, so a test can find it by either. A command of 0 stands
// for no command.
ItemSpec spec(std::string id, qor_core::ItemKind kind, qor_core::CommandId command = 0,
              qor_core::ToolbarPlacement placement = qor_core::ToolbarPlacement::Default) {
  ItemSpec made;
  // The label has to be copied before the next line moves the id away; the other way round it
  // would copy a moved-from string.
  made.label = id;
  made.id = std::move(id);
  made.kind = std::move(kind);
  made.command = command;
  made.placement = placement;
  return made;
}

// Builds an expected event. The value's type goes with the item: a bool for a toggle, a double for
// the chosen option's index, a string for search text and Submitted for a search sent off.
TreeEvent toolbar(qor_core::ToolbarAction action, std::uint64_t command) {
  return TreeEvent::ToolbarActivated{std::move(action), command};
}

// Lists the direct children in the order shown, hidden ones included; callers that want what is
// visible filter the result.
std::vector<GtkWidget*> children(GtkWidget* parent) {
  std::vector<GtkWidget*> found;
  for (GtkWidget* child = gtk_widget_get_first_child(parent); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    found.push_back(child);
  }
  return found;
}

// Fixture for single items outside a window. Events land in events_, and syncing_ is the flag
// shared with the built widgets that silences them while it is true.
class ToolbarItems : public testing::Test {
 protected:
  void SetUp() override { deliver_events_into(events_); }
  GtkWidget* build(const ItemSpec& item) {
    GtkWidget* widget = build_toolbar_item(item, syncing_);
    // The widget has no parent to keep it alive, so the fixture holds it until the test ends.
    kept_.push_back(GRef<GObject>::retain(G_OBJECT(widget)));
    return widget;
  }

  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  std::shared_ptr<bool> syncing_ = std::make_shared<bool>(false);
  // Declared last and so destroyed first: the widgets go while the event list and the flag are
  // still there.
  std::vector<GRef<GObject>> kept_;
};

TEST_F(ToolbarItems, WidgetKindsAndTheirSetUp) {
  ItemSpec button = spec("New Item", item::Button{}, 7);
  button.tooltip = "Add an item";
  button.enabled = false;
  GtkWidget* made = build(button);
  ASSERT_TRUE(GTK_IS_BUTTON(made));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(made)), "New Item");
  EXPECT_STREQ(gtk_widget_get_tooltip_text(made), "Add an item");
  EXPECT_FALSE(gtk_widget_get_sensitive(made));
  EXPECT_TRUE(gtk_widget_has_css_class(made, "flat"));

  // Without a tooltip of its own, an item shows its label as one. The tooltips helper further down
  // relies on this to name buttons.
  EXPECT_STREQ(gtk_widget_get_tooltip_text(build(spec("Plain", item::Button{}))), "Plain");
  GtkWidget* toggle = build(spec("Done", item::Toggle{true}));
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(toggle));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle)));
  GtkWidget* label = build(spec("Status", item::Label{}));
  ASSERT_TRUE(GTK_IS_LABEL(label));
  EXPECT_TRUE(gtk_widget_has_css_class(label, "dim-label"));
  EXPECT_TRUE(GTK_IS_SEPARATOR(build(spec("sep", item::Separator{}))));
  GtkWidget* search = build(spec("find", item::Search{"abc", "Search items", {}}));
  ASSERT_TRUE(GTK_IS_SEARCH_ENTRY(search));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(search)), "abc");
  EXPECT_EQ(gtk_editable_get_max_width_chars(GTK_EDITABLE(search)), 24);
  GtkWidget* menu_button = build(spec("More", item::Menu{}));
  ASSERT_TRUE(GTK_IS_MENU_BUTTON(menu_button));
  // A menu model is set even for a menu with no entries.
  EXPECT_NE(gtk_menu_button_get_menu_model(GTK_MENU_BUTTON(menu_button)), nullptr);
  // Starting values are no user action: neither the toggle built as on nor the search built with
  // "abc" may report anything.
  EXPECT_TRUE(events_->empty());
}

TEST_F(ToolbarItems, ButtonsReportTheirCommand) {
  // Emitting the signal runs the click handlers directly, with no pointer event or shown window
  // needed.
  g_signal_emit_by_name(build(spec("New Item", item::Button{}, 7)), "clicked");
  // Without a command a button is clickable but says nothing.
  g_signal_emit_by_name(build(spec("Idle", item::Button{})), "clicked");
  EXPECT_EQ(*events_, (Delivered{{kRoot, TreeEvent::MenuActivated{7}}}));
}

TEST_F(ToolbarItems, ChoiceGroupReportsOnlyTheChosenOption) {
  // The 1 selects "Grid", counted from 0.
  item::Picker picker{{{"List", {}}, {"Grid", {}}, {"Cards", {}}}, 1};
  GtkWidget* group = build(spec("view", picker, 9));
  ASSERT_TRUE(GTK_IS_BOX(group));
  EXPECT_TRUE(gtk_widget_has_css_class(group, "linked"));
  const auto buttons = children(group);
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[0])));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[1])));
  EXPECT_STREQ(gtk_widget_get_tooltip_text(buttons[2]), "Cards");

  // Turning on "Cards" also turns off "Grid", so two buttons change state. One event is expected,
  // from the button turned on, with its index 2 as a double.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(buttons[2]), TRUE);
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(buttons[1])));
  EXPECT_EQ(*events_, (Delivered{{kRoot, toolbar(2.0, 9)}}));
}

TEST_F(ToolbarItems, TogglesAndSearchesStayQuietWhileSyncing) {
  GtkWidget* toggle = build(spec("Done", item::Toggle{false}, 3));
  GtkWidget* search = build(spec("find", item::Search{}, 4));
  // Three changes with the flag off give the three events expected below; the next two, made with
  // the flag on, must add none. Setting the text and sending it off are separate events, both
  // carrying "milk".
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), TRUE);
  gtk_editable_set_text(GTK_EDITABLE(search), "milk");
  g_signal_emit_by_name(search, "activate");
  *syncing_ = true;
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), FALSE);
  gtk_editable_set_text(GTK_EDITABLE(search), "eggs");
  *syncing_ = false;
  EXPECT_EQ(*events_,
            (Delivered{{kRoot, toolbar(true, 3)},
                       {kRoot, toolbar(std::string("milk"), 4)},
                       {kRoot, toolbar(qor_core::toolbar_action::Submitted{"milk"}, 4)}}));
}

TEST_F(ToolbarItems, SymbolsWithoutThemeIconsFallBack) {
  OnlyTheseIcons theme;  // no icon at all
  constexpr std::uint8_t kAdd = 0;
  ItemSpec button = spec("Add", item::Button{}, 1);
  button.icon = kAdd;
  // With no theme icon to be found, a plain button still gets an image as its child and has no
  // label. The menu button and the picker option below show their text instead.
  GtkWidget* made = build(button);
  EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(made)), nullptr);
  EXPECT_TRUE(GTK_IS_IMAGE(gtk_button_get_child(GTK_BUTTON(made))));

  ItemSpec menu_button = spec("More", item::Menu{}, 0);
  menu_button.icon = kAdd;
  EXPECT_STREQ(gtk_menu_button_get_label(GTK_MENU_BUTTON(build(menu_button))), "More");

  item::Picker picker{{{"Add", kAdd}}, 0};
  GtkWidget* group = build(spec("pick", picker, 2));
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(gtk_widget_get_first_child(group))), "Add");
}

// A window with a registered header bar.
class HeaderItems : public ToolbarItems {
 protected:
  // Sets up the event delivery first, then a window with the header bar and a content box side by
  // side in a column. Operations are later given the content box, so the bar has to be found
  // through the window.
  void SetUp() override {
    ToolbarItems::SetUp();
    window_ = adw_window_new();
    header_ = adw_header_bar_new();
    content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(column), header_);
    gtk_box_append(GTK_BOX(column), content_);
    adw_window_set_content(ADW_WINDOW(window_), column);
    // The header bar is registered under its window. Without this entry the operations would find
    // no bar and answer false, as the test without a header bar shows.
    shell_records().header_bars.insert(window_,
                                       HeaderRecord{GRef<GtkWidget>::retain(header_), {}, {}});
  }
  void TearDown() override { gtk_window_destroy(GTK_WINDOW(window_)); }

  // The shared record of the bar's toolbar, or null while the bar has no items. A test that keeps
  // the pointer sees later changes to the same record.
  std::shared_ptr<ToolbarRecord> record() {
    auto found = toolbar_registry().lookup(header_);
    return found ? *found : nullptr;
  }
  // What the box shows: the widgets of removed items stay in it, hidden.
  std::vector<std::string> tooltips(const qor_core::GRef<GtkWidget>& box) {
    std::vector<std::string> texts;
    for (GtkWidget* child : children(GTK_WIDGET(box.get()))) {
      if (!gtk_widget_get_visible(child)) continue;
      // GTK gives null for a widget without a tooltip, from which a std::string must not be made,
      // so it is listed as an empty text.
      const char* text = gtk_widget_get_tooltip_text(child);
      texts.emplace_back(text ? text : "");
    }
    return texts;
  }
  // Makes a new backend for each call. Later calls still see the items of earlier ones, so the
  // toolbar's state has to live in the registry and not in the backend.
  bool set(std::vector<qor_core::ToolbarOp> operations) {
    return GtkBackend().set_header_items(G_OBJECT(content_), operations);
  }

  // Plain pointers, valid until TearDown destroys the window that contains the other two.
  GtkWidget* window_ = nullptr;
  GtkWidget* header_ = nullptr;
  GtkWidget* content_ = nullptr;
};

TEST_F(HeaderItems, APlainButtonReportsItsCommand) {
  ASSERT_TRUE(set({op::Insert{spec("New Item", item::Button{}, 17), 0}}));
  auto shown = record();
  ASSERT_NE(shown, nullptr);
  // The record keys its widgets by item id. at throws for an unknown id, so a missing widget fails
  // the test here.
  GtkWidget* button = shown->widgets.at("New Item").get();
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "New Item");
  EXPECT_TRUE(gtk_widget_is_ancestor(button, header_));
  g_signal_emit_by_name(button, "clicked");
  EXPECT_EQ(*events_, (Delivered{{kRoot, TreeEvent::MenuActivated{17}}}));
}

TEST_F(HeaderItems, BoxesAreMadeOnceAndLeaveWithTheLastItem) {
  ASSERT_TRUE(set({op::Insert{spec("a", item::Button{}, 1), 0}}));
  // Both boxes exist after the first insertion, though "a" goes to the end box and the start box
  // is still empty. Holding references keeps them valid for the parent checks after they have left
  // the bar.
  const GRef<GtkWidget> start = record()->start_box;
  const GRef<GtkWidget> end = record()->end_box;
  ASSERT_TRUE(
      set({op::Insert{spec("b", item::Button{}, 2, qor_core::ToolbarPlacement::Start), 1}}));
  EXPECT_EQ(record()->start_box, start);
  EXPECT_EQ(record()->end_box, end);
  EXPECT_TRUE(gtk_widget_is_ancestor(GTK_WIDGET(start.get()), header_));
  EXPECT_EQ(tooltips(start), std::vector<std::string>{"b"});
  EXPECT_EQ(tooltips(end), std::vector<std::string>{"a"});

  // Both removals are in one call, and with no item left the record goes as well as the boxes.
  ASSERT_TRUE(set({op::Remove{"a"}, op::Remove{"b"}}));
  EXPECT_EQ(record(), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(start.get())), nullptr);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(end.get())), nullptr);
}

TEST_F(HeaderItems, InsertionsFollowTheNearestEarlierItemOfTheirGroup) {
  // Indices run over the one list that covers both boxes: after this call it reads a, c, s,
  // although s is shown in the start box.
  ASSERT_TRUE(set(
      {op::Insert{spec("a", item::Button{}), 0}, op::Insert{spec("c", item::Button{}), 1},
       op::Insert{spec("s", item::Button{}, 0, qor_core::ToolbarPlacement::StartSecondary), 2}}));
  // Between a and c; the start-box item in between does not count.
  ASSERT_TRUE(set({op::Insert{spec("b", item::Button{}), 1}}));
  EXPECT_EQ(tooltips(record()->end_box), (std::vector<std::string>{"a", "b", "c"}));
  // Index 0 puts an item first.
  ASSERT_TRUE(set({op::Insert{spec("z", item::Button{}), 0}}));
  EXPECT_EQ(tooltips(record()->end_box), (std::vector<std::string>{"z", "a", "b", "c"}));
  // Four items in the end box and one in the start box: the specs hold them all in a single list.
  EXPECT_EQ(record()->specs.size(), 5u);
  EXPECT_EQ(record()->specs.items()[0].id, "z");
}

TEST_F(HeaderItems, AKeyedListBringsTheBarInLine) {
  const auto sync = [&](std::vector<ItemSpec> items) {
    GtkBackend().update_toolbar_items(G_OBJECT(content_), qor_core::ItemSpecList(std::move(items)));
  };
  sync({spec("a", item::Button{}), spec("b", item::Button{}), spec("c", item::Button{})});
  // Holding a reference keeps the address from being used again, so the comparison below really
  // proves that it is the same widget.
  const GRef<GtkWidget> kept = record()->widgets.at("a");
  // The id is the key and stays "b"; the label alone differs, which makes this a changed item and
  // not a new one.
  ItemSpec renamed = spec("b", item::Button{});
  renamed.label = "B";
  // Three cases in one step: "a" is unchanged, "b" has a new label, and "c" gives way to "d".
  sync({spec("a", item::Button{}), renamed, spec("d", item::Button{})});
  EXPECT_EQ(tooltips(record()->end_box), (std::vector<std::string>{"a", "B", "d"}));
  EXPECT_EQ(record()->widgets.at("a"), kept);  // unchanged items keep their widget
  // The remaining items swap places while "b" goes, so the order has to follow the new list and
  // not the order in which widgets were made.
  sync({spec("d", item::Button{}), spec("a", item::Button{})});
  EXPECT_EQ(tooltips(record()->end_box), (std::vector<std::string>{"d", "a"}));
  sync({});
  EXPECT_EQ(record(), nullptr);
}

TEST(HeaderItemsWithoutHeaderBar, AnswerFalse) {
  // A plain window that was not registered with a header bar. Operations and patches both have to
  // answer false and leave the box without children.
  GtkWidget* window = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(GTK_WINDOW(window), box);
  EXPECT_FALSE(
      GtkBackend().set_header_items(G_OBJECT(box), {op::Insert{spec("a", item::Button{}), 0}}));
  EXPECT_FALSE(patch_window_toolbar(box, qor_core::patch::Enabled{"a", false}));
  EXPECT_EQ(gtk_widget_get_first_child(box), nullptr);
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(HeaderItems, PatchesChangeWidgetsWithoutEchoes) {
  item::Picker picker{{{"One", {}}, {"Two", {}}, {"Three", {}}}, 0};
  ASSERT_TRUE(
      set({op::Insert{spec("find", item::Search{}, 1), 0},
           op::Insert{spec("done", item::Toggle{false}, 2), 1},
           op::Insert{spec("view", picker, 3), 2}, op::Insert{spec("new", item::Button{}, 4), 3}}));
  auto shown = record();
  // Looks the widget up anew on each use, so it follows the record if a patch should replace one.
  auto widget = [&](const char* id) { return GTK_WIDGET(shown->widgets.at(id).get()); };
  // Setting an icon name replaces the button's label child, which makes the button icon-only for
  // the label patch below.
  gtk_button_set_icon_name(GTK_BUTTON(widget("new")), "list-add-symbolic");

  namespace p = qor_core::patch;
  EXPECT_TRUE(patch_window_toolbar(content_, p::Text{"find", "milk"}));
  EXPECT_TRUE(patch_window_toolbar(content_, p::Active{"done", true}));
  EXPECT_TRUE(patch_window_toolbar(content_, p::Selected{"view", 2}));
  EXPECT_TRUE(patch_window_toolbar(content_, p::Enabled{"done", false}));
  EXPECT_TRUE(patch_window_toolbar(content_, p::Label{"new", "Create", std::nullopt}));
  EXPECT_TRUE(patch_window_toolbar(content_, p::Placeholder{"find", "Search…"}));
  // A patch for an item without a widget changes only the specs.
  EXPECT_TRUE(patch_window_toolbar(content_, p::Enabled{"gone", false}));

  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(widget("find"))), "milk");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget("done"))));
  EXPECT_FALSE(gtk_widget_get_sensitive(widget("done")));
  const auto options = children(widget("view"));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(options[2])));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(options[0])));
  // Icon-only stays icon-only; tooltip and accessible label follow.
  EXPECT_EQ(gtk_button_get_label(GTK_BUTTON(widget("new"))), nullptr);
  EXPECT_STREQ(gtk_widget_get_tooltip_text(widget("new")), "Create");
  // g_object_get hands out a copy of the string that the caller has to free; GOwned does so after
  // the comparison.
  gchar* placeholder = nullptr;
  g_object_get(widget("find"), "placeholder-text", &placeholder, nullptr);
  EXPECT_STREQ(qor_core::GOwned<gchar>(placeholder).get(), "Search…");

  // Setting text, active state and selection from code fires the same signals as a user would. No
  // event may come of it, and the syncing flag must be down again, or later real input would be
  // silenced.
  EXPECT_TRUE(events_->empty());
  EXPECT_FALSE(*shown->syncing);
  const auto& specs = shown->specs.items();
  // The patches must reach the specs as well as the widgets, or a later comparison against them
  // would start from old values.
  EXPECT_EQ(std::get<item::Search>(specs[0].kind).text, "milk");
  EXPECT_TRUE(std::get<item::Toggle>(specs[1].kind).on);
  EXPECT_EQ(std::get<item::Picker>(specs[2].kind).selected, 2u);
  EXPECT_EQ(specs[3].label, "Create");

  // A label patch on a labelled button replaces the label.
  EXPECT_TRUE(patch_window_toolbar(content_, p::Label{"find", "ignored", std::string("tip")}));
  // A tooltip given with the patch comes before its label. The earlier patch gave none, so there
  // the label "Create" became the tooltip.
  EXPECT_STREQ(gtk_widget_get_tooltip_text(widget("find")), "tip");
}

// A page's items leave the bar with the page and come back with it: each gets its own widget back,
// in its place and in its new state, unless what the widget was built with changed.
TEST_F(HeaderItems, ItemsThatComeBackGetTheirWidgetsBack) {
  ItemSpec search = spec("find", item::Search{"milk", "Search", {}}, 1);
  ItemSpec done = spec("done", item::Toggle{false}, 2);
  ItemSpec picker = spec("view", item::Picker{{{"One", {}}, {"Two", {}}}, 0}, 3);
  ASSERT_TRUE(set({op::Insert{spec("home", item::Button{}, 4), 0}, op::Insert{search, 1},
                   op::Insert{done, 2}, op::Insert{picker, 3}}));
  auto shown = record();
  // References to the four first widgets, compared later by address. They also keep a widget valid
  // after the bar has let go of it.
  const GRef<GtkWidget> home = shown->widgets.at("home");
  const GRef<GtkWidget> find = shown->widgets.at("find");
  const GRef<GtkWidget> toggle = shown->widgets.at("done");
  const GRef<GtkWidget> group = shown->widgets.at("view");

  // The visible children of the end box in order. Hidden widgets of removed items stay in the box,
  // so the plain child list would show too many.
  const auto shown_widgets = [&] {
    std::vector<GtkWidget*> visible = children(GTK_WIDGET(shown->end_box.get()));
    std::erase_if(visible, [](GtkWidget* child) { return !gtk_widget_get_visible(child); });
    return visible;
  };
  // "home" stays, which keeps the record and its boxes; taking out the last item would drop them
  // together with the hidden widgets.
  ASSERT_TRUE(set({op::Remove{"find"}, op::Remove{"done"}, op::Remove{"view"}}));
  EXPECT_EQ(shown_widgets(), std::vector<GtkWidget*>{home.get()});
  EXPECT_FALSE(gtk_widget_get_visible(find.get()));
  // A removed item's id is no longer in the map, even though its widget still sits hidden in the
  // box.
  EXPECT_EQ(shown->widgets.count("find"), 0u);
  // A patch for an item that is out of the bar leaves its hidden widget alone.
  EXPECT_TRUE(patch_window_toolbar(content_, qor_core::patch::Text{"find", "eggs"}));
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find.get())), "milk");

  // Back in another order and state; the search's text was typed away meanwhile.
  std::get<item::Search>(search.kind).text = "bread";
  search.enabled = false;
  std::get<item::Toggle>(done.kind).on = true;
  std::get<item::Picker>(picker.kind).selected = 1;
  // Each index counts the list as the insertions before left it: done at 0 gives done, home; find
  // at 2 gives done, home, find; view follows at 3.
  ASSERT_TRUE(set({op::Insert{done, 0}, op::Insert{search, 2}, op::Insert{picker, 3}}));
  EXPECT_EQ(shown->widgets.at("find"), find);
  EXPECT_EQ(shown->widgets.at("done"), toggle);
  EXPECT_EQ(shown->widgets.at("view"), group);
  EXPECT_EQ(shown->widgets.at("home"), home);
  EXPECT_EQ(shown_widgets(),
            (std::vector<GtkWidget*>{toggle.get(), home.get(), find.get(), group.get()}));
  // Four children for four items: the hidden widgets were shown again and no second ones were made
  // beside them.
  EXPECT_EQ(children(GTK_WIDGET(shown->end_box.get())).size(), 4u);
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(find.get())), "bread");
  EXPECT_FALSE(gtk_widget_get_sensitive(find.get()));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(toggle.get())));
  // The selection of 1 means the second option, so the group's active button has moved along with
  // the spec.
  EXPECT_TRUE(
      gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(children(GTK_WIDGET(group.get()))[1])));
  EXPECT_TRUE(events_->empty()) << "setting the state back is no user action";

  // A new label is built anew, and the old widget goes from the box.
  ASSERT_TRUE(set({op::Remove{"done"}}));
  done.label = "Finished";
  ASSERT_TRUE(set({op::Insert{done, 0}}));
  // The label is part of what the button was built with, so the hidden widget no longer fits and a
  // new one is made.
  EXPECT_NE(shown->widgets.at("done"), toggle);
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(toggle.get())), nullptr);
  // The two empty texts are the search and the picker, which have no tooltip of their own.
  EXPECT_EQ(tooltips(shown->end_box), (std::vector<std::string>{"Finished", "home", "", ""}));
  EXPECT_EQ(children(GTK_WIDGET(shown->end_box.get())).size(), 4u);

  // The last item out takes the boxes, and the hidden widgets with them.
  ASSERT_TRUE(
      set({op::Remove{"done"}, op::Remove{"home"}, op::Remove{"find"}, op::Remove{"view"}}));
  EXPECT_EQ(record(), nullptr);
  // Held alive by the reference above, the search widget can still be asked, and it must no longer
  // be anywhere under the header bar.
  EXPECT_FALSE(gtk_widget_is_ancestor(GTK_WIDGET(find.get()), header_));
}

}  // namespace
}  // namespace qor_toolkit_gtk::toolbar_widgets_gui_test
