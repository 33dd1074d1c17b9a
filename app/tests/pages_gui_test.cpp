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
#include "loom_window_fixture.hpp"
#include "pages/pages.hpp"
#include "qor/thread_slot.hpp"
#include "qor_contract/renderer_registration.hpp"
#include "qor_core/app_description.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/tree_access.hpp"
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
      qor_core::build_any(page(), qor_core::with_tree([](qor_core::Tree& t) { return t.root(); }));
      return prepared;
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(main_.window));
    return content;
  }
  static std::optional<qor_core::NodeId> find(std::string_view id) {
    return qor_core::with_tree([&](qor_core::Tree& t) { return t.find_by_element_id(id); });
  }
  static GtkSwitch* switch_of(qor_core::NodeId node) {
    const auto widget =
        qor_core::with_tree([&](qor_core::Tree& t) { return t.native_handle(node); });
    return widget && GTK_IS_SWITCH(widget->get()) ? GTK_SWITCH(widget->get()) : nullptr;
  }

  // The texts of every label in the main window, as shown (markup already applied).
  std::vector<std::string> label_texts() const {
    std::vector<std::string> out;
    collect(main_.window, out);
    return out;
  }
  static void collect(GtkWidget* widget, std::vector<std::string>& out) {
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

}  // namespace
}  // namespace qorapp::pages::pages_gui_test
