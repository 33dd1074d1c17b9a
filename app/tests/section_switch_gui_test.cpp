// Switching sections in Loom's main window on real widgets: the item's page left for Welcome is
// kept, out of sight and out of automation's reach, and comes back with the list as the same
// widgets showing what changed while it was away.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "app_root.hpp"
#include "element_ids.hpp"
#include "loom_window_fixture.hpp"
#include "model/item.hpp"
#include "model/scene.hpp"
#include "qor_core/geometry.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_part_preferences/prefs_file.hpp"
#include "qor_reactive/drain.hpp"
#include "qor_script/automation_host.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qorapp::section_switch_gui_test {
namespace {

using test_support::element_widget;
using test_support::list_row_titled;

class LoomSectionSwitch : public test_support::LoomWindowTest {
 protected:
  LoomSectionSwitch() : LoomWindowTest("dev.qor.loom.SectionSwitchTest") {}

  GtkWidget* window() const { return GTK_WIDGET(main_.window); }
  // The element's frame as automation finds it to act on.
  static std::optional<qor_core::Rect> frame_of(const qor_core::ElementIdDecl& id) {
    qor_script::AutomationHost& host = qor_script::tree_automation_host();
    const std::optional<qor_core::NodeId> node = host.find_by_element_id(id.id);
    return node ? host.frame(*node) : std::nullopt;
  }
  static bool has_area(const std::optional<qor_core::Rect>& frame) {
    return frame && frame->width > 0 && frame->height > 0;
  }
};

// Editable text as GTK shows it.
std::string shown_text(GtkWidget* widget) {
  GtkWidget* at = widget;
  while (at != nullptr && !GTK_IS_EDITABLE(at)) at = gtk_widget_get_first_child(at);
  return at != nullptr ? gtk_editable_get_text(GTK_EDITABLE(at)) : std::string();
}

TEST_F(LoomSectionSwitch, TheItemsPageLeftIsKeptAndComesBackWithWhatChangedMeanwhile) {
  ASSERT_TRUE(qor_part_preferences::prefs_set(
      model::kItemsKey,
      R"json([[1,"milk",false,"Note","Blue"],[2,"bread",false,"Note","Blue"]])json"));
  const RootContent content = show_items(1);
  ASSERT_TRUE(qor_testing::pump_until([&] {
    GtkWidget* row = list_row_titled(window(), "milk");
    GtkWidget* name = element_widget(ids::field_name());
    return row != nullptr && gtk_widget_is_drawable(row) && name != nullptr &&
           gtk_widget_is_drawable(name);
  }));
  ASSERT_TRUE(has_area(frame_of(ids::field_name())));
  // Held weakly: a widget torn down and made again would leave them empty.
  const qor_core::GWeak<GtkWidget> kept_form(element_widget(ids::field_name()));
  const qor_core::GWeak<GtkWidget> kept_list(element_widget(ids::item_list()));
  const qor_core::GWeak<GtkWidget> kept_row(list_row_titled(window(), "milk"));

  content.scene.open(model::Section::Welcome);
  ASSERT_TRUE(qor_testing::pump_until([&] {
    GtkWidget* title = element_widget(ids::welcome_title());
    return title != nullptr && gtk_widget_is_drawable(title);
  }));
  ASSERT_TRUE(kept_form.lock()) << "the item's page is kept";
  EXPECT_EQ(element_widget(ids::field_name()), kept_form.lock().get());
  EXPECT_FALSE(gtk_widget_is_drawable(kept_form.lock().get())) << "out of sight";
  EXPECT_FALSE(has_area(frame_of(ids::field_name()))) << "and out of automation's reach";
  // The list's column is kept too, out of sight.
  EXPECT_EQ(element_widget(ids::item_list()), kept_list.lock().get());
  EXPECT_FALSE(gtk_widget_is_drawable(kept_list.lock().get()));

  // Changes made while the page is hidden: the shown item renamed, an item added.
  content.scene.name(1).set_text("oat milk");
  content.scene.store.push(model::Item{3, "eggs", false, model::Kind::Note, model::Tint::Blue});
  qor_reactive::drain_effects();

  content.scene.open(model::Section::Items);
  ASSERT_TRUE(qor_testing::pump_until([&] {
    GtkWidget* row = list_row_titled(window(), "eggs");
    return row != nullptr && gtk_widget_is_drawable(row) &&
           gtk_widget_is_drawable(kept_form.lock().get());
  }));
  EXPECT_EQ(element_widget(ids::field_name()), kept_form.lock().get()) << "the same form came back";
  EXPECT_EQ(shown_text(kept_form.lock().get()), "oat milk");
  EXPECT_TRUE(has_area(frame_of(ids::field_name())));
  EXPECT_EQ(element_widget(ids::item_list()), kept_list.lock().get());
  EXPECT_EQ(list_row_titled(window(), "oat milk"), kept_row.lock().get()) << "with the same rows";
  GtkWidget* welcome = element_widget(ids::welcome_title());
  ASSERT_NE(welcome, nullptr) << "Welcome is kept in turn";
  EXPECT_FALSE(gtk_widget_is_drawable(welcome));
  EXPECT_FALSE(has_area(frame_of(ids::welcome_title())));
}

}  // namespace
}  // namespace qorapp::section_switch_gui_test
