// Loom's pages on real widgets: what the user reads is what the item holds, and the welcome text
// is formatted.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app.hpp"
#include "app_root.hpp"
#include "commands.hpp"
#include "loom_window_fixture.hpp"
#include "pages/pages.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_element_ids.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/window_registry.hpp"
#include "qor_localization/localization.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_testing/test_application.hpp"
#include "qor_toolkit_gtk/app_run.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/window_shell.hpp"

namespace qorapp::pages::pages_gui_test {
namespace {

class PagesGui : public test_support::LoomWindowTest {
 protected:
  PagesGui() : LoomWindowTest("dev.qor.loom.PagesTest") {}

  // Builds the page in the root content's scope, with item `selected` chosen, and shows the
  // window. Answers the root content.
  RootContent show(qor_core::AnyPiece (*page)(), std::optional<std::uint64_t> selected = {}) {
    RootContent content = qor_reactive::with_owner(owner_, [&] {
      RootContent prepared = prepare_root_content();
      prepared.scene.selected.set(selected);
      qor_core::build_any(page(), qor_core::with_tree([](qor_core::Tree& t) {
                            return qor_core::TreeStructure(t).root();
                          }));
      return prepared;
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(main_.window));
    return content;
  }
  static std::optional<qor_core::NodeId> find(std::string_view id) {
    return qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeElementIds(t).find_by_element_id(id); });
  }
  static GtkSwitch* switch_of(qor_core::NodeId node) {
    const auto widget = qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).native_handle(node); });
    return widget && GTK_IS_SWITCH(widget->get()) ? GTK_SWITCH(widget->get()) : nullptr;
  }

  // The texts of every shown label in the main window (markup already applied).
  std::vector<std::string> label_texts() const {
    std::vector<std::string> out;
    collect(main_.window, out);
    return out;
  }
  static void collect(GtkWidget* widget, std::vector<std::string>& out) {
    if (!gtk_widget_get_visible(widget)) return;
    if (GTK_IS_LABEL(widget)) out.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      collect(child, out);
    }
  }
  bool shows(std::string_view text) const {
    for (const std::string& label : label_texts()) {
      if (label == text) return true;
    }
    return false;
  }
  static GtkWidget* native_of(std::string_view id) {
    const std::optional<qor_core::NodeId> node = find(id);
    if (!node) return nullptr;
    const auto widget = qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).native_handle(*node); });
    return widget ? GTK_WIDGET(widget->get()) : nullptr;
  }
  // The selection model of the native list view under `widget`.
  static GtkSingleSelection* list_selection(GtkWidget* widget) {
    if (widget == nullptr) return nullptr;
    if (GTK_IS_LIST_VIEW(widget)) {
      GtkSelectionModel* model = gtk_list_view_get_model(GTK_LIST_VIEW(widget));
      return GTK_IS_SINGLE_SELECTION(model) ? GTK_SINGLE_SELECTION(model) : nullptr;
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GtkSingleSelection* found = list_selection(child)) return found;
    }
    return nullptr;
  }
  static void settle() {
    qor_reactive::drain_effects();
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  }
  // The item form is on screen; a form kept while nothing is selected is built but hidden.
  static bool shows_form() {
    GtkWidget* name = native_of("field_name");
    return name != nullptr && gtk_widget_is_visible(name);
  }
  bool shows_no_form() const { return shows("Select an item to edit.") && !shows_form(); }
};

TEST_F(PagesGui, AnItemNameShowsAsTypedNeverAsMarkup) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(
      model::kItemsKey,
      R"json([[1,"[x](#settings)",false,"Idea","Green"],[2,"**b**",true,"Note","Blue"]])json"));
  show(&items_page);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows("[x](#settings)"); }))
      << testing::PrintToString(label_texts());
  EXPECT_TRUE(shows("**b**"));
  EXPECT_TRUE(shows("Idea"));
  EXPECT_FALSE(shows("x"));
  EXPECT_FALSE(shows("b"));
}

TEST_F(PagesGui, TheWelcomeTextShowsFormattedNotAsMarkdown) {
  show(&welcome_page);
  const std::string body =
      "Open Items to add and edit an item, or visit Settings to change the appearance and "
      "language.";
  ASSERT_TRUE(qor_testing::pump_until([&] {
    for (const std::string& label : label_texts()) {
      if (label.find(body) != std::string::npos) return true;
    }
    return false;
  })) << testing::PrintToString(label_texts());
  EXPECT_TRUE(shows("Welcome to Qor"));
  for (const std::string& label : label_texts()) {
    EXPECT_EQ(label.find("**"), std::string::npos) << label;
    EXPECT_EQ(label.find("](#"), std::string::npos) << label;
  }
}

// The switch of the form marks the item done in one undo step, whether the user or automation
// toggles it; the switch shows what undo and redo put back without recording a step of its own.
TEST_F(PagesGui, MarkingAnItemDoneIsOneUndoStep) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey,
                                              R"json([[1,"milk",false,"Note","Blue"]])json"));
  const RootContent content = show(&item_detail_page, 1);
  ASSERT_TRUE(qor_testing::pump_until([&] { return find("field_done").has_value(); }));
  const qor_core::NodeId node = *find("field_done");
  GtkSwitch* toggle = switch_of(node);
  ASSERT_NE(toggle, nullptr);
  const auto done = [&] { return content.scene.done(1).get_untracked(); };
  const auto settle = [] {
    qor_reactive::drain_effects();
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(50));
  };

  // As the automation's toggle step sends it.
  qor_core::dispatch_event(node.bits(), qor_core::TreeEvent::Toggled{true});
  settle();
  EXPECT_TRUE(done());
  EXPECT_TRUE(gtk_switch_get_active(toggle));
  EXPECT_EQ(content.history->undo_count(), 1u);

  ASSERT_TRUE(content.history->undo());
  settle();
  EXPECT_FALSE(done());
  EXPECT_FALSE(gtk_switch_get_active(toggle));
  EXPECT_EQ(content.history->undo_count(), 0u);
  ASSERT_TRUE(content.history->redo());
  settle();
  EXPECT_TRUE(done());
  EXPECT_TRUE(gtk_switch_get_active(toggle));
  EXPECT_EQ(content.history->undo_count(), 1u);

  // As a click on the switch.
  gtk_switch_set_active(toggle, FALSE);
  settle();
  EXPECT_FALSE(done());
  EXPECT_EQ(content.history->undo_count(), 2u);
  ASSERT_TRUE(content.history->undo());
  settle();
  EXPECT_TRUE(done());
  EXPECT_TRUE(gtk_switch_get_active(toggle));
}

// Undoing "New Item" takes the new item out of the selection: the form closes instead of
// keeping the removed item's controls, and the next item, which gets the same id again, gets a
// form of its own.
TEST_F(PagesGui, AnUndoneNewItemLeavesTheSelectionAndItsForm) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey,
                                              R"json([[1,"milk",false,"Note","Blue"]])json"));
  const RootContent content = show(&item_detail_page);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows("Select an item to edit."); }));
  content.scene.create_item();
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_form(); }));
  const GtkWidget* first_form_name = native_of("field_name");
  EXPECT_EQ(content.scene.selected.get_untracked(), std::optional<std::uint64_t>(2));

  ASSERT_TRUE(content.history->undo());
  settle();
  EXPECT_FALSE(content.scene.store.contains(2));
  EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
  EXPECT_TRUE(qor_testing::pump_until([&] { return shows_no_form(); }))
      << testing::PrintToString(label_texts());

  // The store hands out the undone id again.
  EXPECT_EQ(content.scene.store.next_id(), 2u);
  content.scene.create_item();
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_form(); }));
  EXPECT_EQ(content.scene.selected.get_untracked(), std::optional<std::uint64_t>(2));
  EXPECT_EQ(native_of("field_name"), first_form_name) << "the form kept while hidden";
  EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(native_of("field_name"))), "")
      << "showing the new item";
}

// The form stays built while the selection moves from item to item, and its fields follow: a
// run of typing belongs to the item it started on, whenever it is committed, and is one undo step
// of that item.
TEST_F(PagesGui, TheFormFollowsTheSelectionAndEachEditStaysWithItsItem) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(
      model::kItemsKey,
      R"json([[1,"milk",false,"Note","Blue"],[2,"bread",true,"Idea","Green"]])json"));
  const RootContent content = show(&item_detail_page, 1);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shows_form(); }));
  const qor_core::NodeId field = *find("field_name");
  GtkWidget* const entry = native_of("field_name");
  GtkSwitch* const done_switch = switch_of(*find("field_done"));
  ASSERT_NE(done_switch, nullptr);
  const auto field_text = [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(entry))); };
  const auto name = [&](std::uint64_t id) { return content.scene.name(id).get_untracked(); };
  const auto type = [&](std::string text) {
    qor_core::dispatch_event(field.bits(), qor_core::TreeEvent::TextChanged{std::move(text)});
    settle();
  };
  const auto select = [&](std::uint64_t id) {
    content.scene.selected.set(id);
    settle();
  };

  type("milky");
  select(2);
  EXPECT_EQ(native_of("field_name"), entry) << "the form is kept";
  EXPECT_EQ(field_text(), "bread");
  EXPECT_TRUE(gtk_switch_get_active(done_switch));
  // The end of the run on milk, committed after the switch, stays milk's.
  qor_core::dispatch_event(field.bits(), qor_core::TreeEvent::FocusChanged{false});
  settle();
  EXPECT_EQ(name(1), "milky");
  EXPECT_EQ(name(2), "bread");
  EXPECT_EQ(content.history->undo_count(), 1u);

  // A run left open on bread is closed as bread's step by the first keystroke on milk.
  type("breads");
  select(1);
  EXPECT_EQ(field_text(), "milky");
  EXPECT_FALSE(gtk_switch_get_active(done_switch));
  type("milk!");
  qor_core::dispatch_event(field.bits(), qor_core::TreeEvent::Submitted{});
  settle();
  EXPECT_EQ(name(1), "milk!");
  EXPECT_EQ(name(2), "breads");
  EXPECT_EQ(content.history->undo_count(), 3u);

  // Undo takes the steps back one item at a time; the field shows the selected item's text.
  struct Step {
    std::string_view milk;
    std::string_view bread;
  };
  const Step undone[] = {{"milky", "breads"}, {"milky", "bread"}, {"milk", "bread"}};
  for (const Step& step : undone) {
    ASSERT_TRUE(content.history->undo());
    settle();
    EXPECT_EQ(name(1), step.milk);
    EXPECT_EQ(name(2), step.bread);
    EXPECT_EQ(field_text(), step.milk);
  }
}

// An item the list does not show (hidden by the search or by the show-done switch) leaves the
// selection: the form closes and the delete command has nothing to delete.
TEST_F(PagesGui, AnItemTheListHidesLeavesTheFormAndIsNotDeleted) {
  struct Case {
    std::string_view what;
    void (*hide)(const model::Scene&);
  };
  const Case cases[] = {
      {"search", [](const model::Scene& scene) { scene.search.set("bread"); }},
      {"done while show-done is off",
       [](const model::Scene& scene) {
         model::show_done_pref().set(false);
         scene.toggle_done(1);
       }},
  };
  ASSERT_TRUE(qor_part_preferences::prefs_set(
      model::kItemsKey,
      R"json([[1,"milk",false,"Note","Blue"],[2,"bread",false,"Idea","Green"]])json"));
  const RootContent content = show(&item_detail_page);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    content.scene.search.set(std::string());
    content.scene.selected.set(std::uint64_t{1});
    ASSERT_TRUE(qor_testing::pump_until([&] { return shows_form(); }));
    c.hide(content.scene);
    settle();
    EXPECT_EQ(content.scene.selected.get_untracked(), std::nullopt);
    EXPECT_TRUE(qor_testing::pump_until([&] { return shows_no_form(); }))
        << testing::PrintToString(label_texts());
    (*delete_selected_handler(content.scene))();
    settle();
    EXPECT_TRUE(content.scene.store.contains(1));
    EXPECT_TRUE(content.scene.store.contains(2));
  }
}

// A reorder moves the native list's highlight with the selected item, so the highlighted row,
// the form and the delete command all name the same item.
TEST_F(PagesGui, TheHighlightFollowsTheSelectedItemThroughAMove) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey, R"json([
      [1,"milk",false,"Note","Blue"],[2,"bread",false,"Idea","Green"],
      [3,"eggs",false,"Todo","Orange"]])json"));
  const RootContent content = show(&items_page, 1);
  GtkSingleSelection* selection = nullptr;
  ASSERT_TRUE(qor_testing::pump_until([&] {
    selection = list_selection(native_of("item_list"));
    return selection != nullptr && gtk_single_selection_get_selected(selection) == 0;
  }));
  const std::optional<qor_core::NodeId> list = find("item_list");
  ASSERT_TRUE(list.has_value());
  // The row the user drags from the top to the bottom, as the drop hands it to the list.
  ASSERT_TRUE(qor_core::script_list_reorder(*list, 0, 2).ok());
  settle();
  EXPECT_EQ(content.scene.store.keys(), (std::vector<std::uint64_t>{2, 3, 1}));
  EXPECT_EQ(content.scene.selected.get_untracked(), std::optional<std::uint64_t>(1));
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return gtk_single_selection_get_selected(selection) == 2; }))
      << "highlighted row " << gtk_single_selection_get_selected(selection);
  // And back up to the middle.
  ASSERT_TRUE(qor_core::script_list_reorder(*list, 2, 1).ok());
  settle();
  EXPECT_EQ(content.scene.store.keys(), (std::vector<std::uint64_t>{2, 1, 3}));
  EXPECT_TRUE(qor_testing::pump_until(
      [&] { return gtk_single_selection_get_selected(selection) == 1; }))
      << "highlighted row " << gtk_single_selection_get_selected(selection);
}

// A reorder and its undo reach the native list as a removal and an insertion each; every row
// ends showing the item at its place, the rows the change leaves where they were included.
TEST_F(PagesGui, EveryRowShowsItsItemAfterAMoveAndItsUndo) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(model::kItemsKey, R"json([
      [1,"milk",false,"Note","Blue"],[2,"bread",false,"Note","Blue"],
      [3,"eggs",false,"Note","Blue"],[4,"tea",false,"Note","Blue"],
      [5,"rice",false,"Note","Blue"],[6,"salt",false,"Note","Blue"]])json"));
  const RootContent content = show(&items_page);
  // The titles the list's rows show, in the order of the rows.
  const auto row_titles = [] {
    std::vector<std::string> titles;
    collect(native_of("item_list"), titles);
    std::erase(titles, "Note");
    return titles;
  };
  const std::vector<std::string> before{"milk", "bread", "eggs", "tea", "rice", "salt"};
  ASSERT_TRUE(qor_testing::pump_until([&] { return row_titles() == before; }))
      << testing::PrintToString(row_titles());
  const std::optional<qor_core::NodeId> list = find("item_list");
  ASSERT_TRUE(list.has_value());
  ASSERT_TRUE(qor_core::script_list_reorder(*list, 1, 3).ok());
  settle();
  const std::vector<std::string> moved{"milk", "eggs", "tea", "bread", "rice", "salt"};
  EXPECT_TRUE(qor_testing::pump_until([&] { return row_titles() == moved; }))
      << testing::PrintToString(row_titles());
  ASSERT_TRUE(content.history->undo());
  settle();
  EXPECT_TRUE(qor_testing::pump_until([&] { return row_titles() == before; }))
      << testing::PrintToString(row_titles());
}

}  // namespace
}  // namespace qorapp::pages::pages_gui_test
