// The heights list item rows keep per list: measured once for everything that decides a height,
// and measured again after each change of it (font, text scale, style sheet, widget rule,
// language, width), on real rows shown in real lists.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "lists/list_views.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_props.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "qor_toolkit_gtk/language_follow.hpp"
#include "widgets/widget_css.hpp"

namespace qor_toolkit_gtk::row_height_cache_gui_test {
namespace {

using qor_core::GOwned;
using qor_core::GRef;

GtkWidget* title_of(GtkWidget* box) {
  for (GtkWidget* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GTK_IS_LABEL(child)) return child;
  }
  return nullptr;
}

std::string font_of(GtkWidget* label) {
  const PangoFontDescription* font =
      pango_context_get_font_description(gtk_widget_get_pango_context(label));
  // The string is copied into the result before the temporary owner frees Pango's allocation at
  // the end of the statement; the description itself belongs to the context and is not freed.
  return GOwned<gchar>(pango_font_description_to_string(font)).get();
}

double resolution_of(GtkWidget* label) {
  return pango_cairo_context_get_resolution(gtk_widget_get_pango_context(label));
}

// A GtkSettings property set for the test and put back after it.
class SettingFor {
 public:
  SettingFor(const char* name, GValue* value) : name_(name) {
    GtkSettings* settings = gtk_settings_get_default();
    // The old value is read before the new one is written, into a GValue of the new value's type,
    // so the caller must pass the property's own type.
    g_value_init(&old_, G_VALUE_TYPE(value));
    g_object_get_property(G_OBJECT(settings), name, &old_);
    g_object_set_property(G_OBJECT(settings), name, value);
  }
  ~SettingFor() {
    g_object_set_property(G_OBJECT(gtk_settings_get_default()), name_, &old_);
    g_value_unset(&old_);
  }
  // A copy would put the setting back twice and release the same GValue twice.
  SettingFor(const SettingFor&) = delete;
  SettingFor& operator=(const SettingFor&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  GValue old_ = G_VALUE_INIT;
};

class RowHeightCacheTest : public testing::Test {
 protected:
  void SetUp() override {
    qor_core::ListItemProps props;
    props.title = "Groceries";
    props.subtitle = "Milk and bread";
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    for (GtkWidget*& list : lists_) {
      list = gtk_list_box_new();
      gtk_box_append(GTK_BOX(column), list);
    }
    std::uint64_t node = 1;
    // All rows get the same properties and differ only in node, 1 to 4, so rows in one list can
    // share a height.
    for (GRef<GObject>& row : rows_) {
      row = backend_.create_node_widgets("qor.list_item", props, node++);
    }
    gtk_list_box_append(GTK_LIST_BOX(lists_[0]), box(0));
    gtk_list_box_append(GTK_LIST_BOX(lists_[0]), box(1));
    gtk_list_box_append(GTK_LIST_BOX(lists_[1]), box(2));
    gtk_box_append(GTK_BOX(column), box(3));
    gtk_window_set_child(GTK_WINDOW(window_), column);
    gtk_window_present(GTK_WINDOW(window_));
    // Waits until a row is mapped, so that the heights are asked of rows really on screen.
    ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(box(2)); }));
  }
  void TearDown() override {
    gtk_window_destroy(GTK_WINDOW(window_));
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(10));
  }

  GtkWidget* box(int row) const { return GTK_WIDGET(rows_[row].get()); }

  // The row's height at `width` as the measure of native rows asks it, counting the measures.
  double height(int row, int width = 280) {
    // The measure always answers 50, as the tests look at how often it is called and not at the
    // height.
    return list_item_height(box(row), width, [&] {
      ++measures_;
      return 50.0;
    });
  }

  // Heights of both rows of the first list: measured once between them when the cache is right.
  int measures_for_first_list() {
    // Returns the rise, not the total. 1 means row 0 was measured and served the other two calls;
    // 0 means all three used a kept height. Asking for row 0 again would show row 1 displacing its
    // entry.
    const int before = measures_;
    height(0);
    height(1);
    height(0);
    return measures_ - before;
  }

  GtkBackend backend_;
  GtkWidget* window_ = nullptr;
  GtkWidget* lists_[2] = {};
  GRef<GObject> rows_[4];  // two in the first list, one in the second, one outside any list
  int measures_ = 0;
};

// The running total goes 1 for the first list, 2 with the second, 3 at width 300, and 5 after two
// calls for the row without a list.
TEST_F(RowHeightCacheTest, MeasuresOncePerListForWhatDecidesTheHeight) {
  EXPECT_EQ(measures_for_first_list(), 1) << "rows showing the same share a height";
  EXPECT_EQ(measures_for_first_list(), 0);
  height(2);
  EXPECT_EQ(measures_, 2) << "another list keeps heights of its own";
  height(0, 300);
  EXPECT_EQ(measures_, 3) << "another width";
  height(0, 300);
  EXPECT_EQ(measures_, 3);
  height(3);
  height(3);
  EXPECT_EQ(measures_, 5) << "a row outside any list is measured each time";
}

TEST_F(RowHeightCacheTest, MeasuresAgainAfterEachChangeOfFontsOrStyles) {
  ASSERT_EQ(measures_for_first_list(), 1);
  GtkWidget* title = title_of(box(0));
  ASSERT_NE(title, nullptr);
  const std::string system_font = font_of(title);
  const double system_resolution = resolution_of(title);

  {
    SCOPED_TRACE("the system font");
    const std::string before = font_of(title);
    GValue font = G_VALUE_INIT;
    g_value_init(&font, G_TYPE_STRING);
    g_value_set_string(&font, "Sans 16");
    // Lives until the end of the block, where its destructor puts the font back; the next block
    // starts from there.
    const SettingFor larger("gtk-font-name", &font);
    g_value_unset(&font);
    // A setting reaches the label through the main loop, so counting before its font has changed
    // could still see the old height.
    ASSERT_TRUE(qor_testing::pump_until([&] { return font_of(title) != before; }));
    EXPECT_EQ(measures_for_first_list(), 1);
    EXPECT_EQ(measures_for_first_list(), 0);
  }
  {
    SCOPED_TRACE("the text scale");
    const double before = resolution_of(title);
    GValue dpi = G_VALUE_INIT;
    g_value_init(&dpi, G_TYPE_INT);
    // The property is in 1024ths of a dot per inch, so this asks for 144 dots per inch.
    g_value_set_int(&dpi, 144 * 1024);
    const SettingFor scaled("gtk-xft-dpi", &dpi);
    g_value_unset(&dpi);
    ASSERT_TRUE(qor_testing::pump_until([&] { return resolution_of(title) != before; }));
    EXPECT_EQ(measures_for_first_list(), 1);
    EXPECT_EQ(measures_for_first_list(), 0);
  }
  // Both settings were put back as their blocks ended; this waits until the label shows the
  // original font and resolution again.
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return resolution_of(title) == system_resolution && font_of(title) == system_font; }));
  // The font and scale are those of the first measure, yet a new one is expected: going back
  // counts as a change too.
  EXPECT_EQ(measures_for_first_list(), 1) << "the settings taken back";
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"a style sheet added to the display",
       [] { add_display_css(".qor-row-height-test { margin: 1px; }", 600); }},
      {"a widget's own rule loaded",
       [&] {
         // The rule goes on the second list while the first one is counted, so a rule on any
         // widget must make every list measure again.
         apply_css(lists_[1], qor_core::Rgba{0.2, 0.4, 0.6, 1.0}, false, 0.0);
       }},
      {"the language", [] { apply_language("en"); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    // These changes must count at once; unlike with the settings, the loop is not run before the
    // heights are asked for.
    c.change();
    EXPECT_EQ(measures_for_first_list(), 1);
    EXPECT_EQ(measures_for_first_list(), 0);
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::row_height_cache_gui_test
