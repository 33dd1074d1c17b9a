// Inspection and accessibility on real widgets: what the backend reads off a widget, and how a
// node's accessibility record reaches it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "compat/toolbar_view.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::widget_readout_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NativeInspection;

// Holds a floating widget for the test's length.
GRef<GtkWidget> held(GtkWidget* widget) { return GRef<GtkWidget>::retain(widget); }

// Turns the default main context without blocking until the condition holds or five seconds have
// passed. A timeout is not reported, so the assertions after the call have to show that the state
// was not reached.
void run_until(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < until)
    g_main_context_iteration(nullptr, FALSE);
}

class WidgetInspection : public testing::Test {
 protected:
  NativeInspection inspect(GtkWidget* widget) { return backend.inspect_widget(G_OBJECT(widget)); }
  GtkBackend backend;
};

TEST_F(WidgetInspection, ReadsWhatEachControlShows) {
  GRef<GtkWidget> entry = held(gtk_entry_new());
  gtk_editable_set_text(GTK_EDITABLE(entry.get()), "Milk");
  GRef<GtkWidget> password = held(gtk_password_entry_new());
  GRef<GtkWidget> secure = held(gtk_entry_new());
  // The secure entry does hold text, so the missing text expected below comes from its visibility
  // flag and not from an empty buffer.
  gtk_editable_set_text(GTK_EDITABLE(secure.get()), "hunter2");
  gtk_entry_set_visibility(GTK_ENTRY(secure.get()), FALSE);

  GRef<GtkWidget> button = held(gtk_button_new());
  // The button gets an icon and a label inside a box instead of a label of its own, so its text
  // has to be found among the child's descendants.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name("list-add-symbolic"));
  gtk_box_append(GTK_BOX(box), gtk_label_new("Add item"));
  gtk_button_set_child(GTK_BUTTON(button.get()), box);
  GRef<GtkWidget> toggle = held(gtk_toggle_button_new_with_label("Bold"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle.get()), TRUE);
  GRef<GtkWidget> sw = held(gtk_switch_new());
  gtk_switch_set_active(GTK_SWITCH(sw.get()), TRUE);
  GRef<GtkWidget> check = held(gtk_check_button_new());
  GRef<GtkWidget> scale = held(gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, 0, 10, 1));
  // The step of 1 does not round a value set from code: 3.5 is kept and is what the number reads
  // back as.
  gtk_range_set_value(GTK_RANGE(scale.get()), 3.5);
  GRef<GtkWidget> progress = held(gtk_progress_bar_new());
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(progress.get()), 0.25);
  GRef<GtkWidget> label = held(gtk_label_new("Items"));
  // Made insensitive so that one widget reads as disabled; the entry, left at its default, covers
  // the enabled side.
  gtk_widget_set_sensitive(label.get(), FALSE);

  EXPECT_EQ(inspect(entry.get()).text, "Milk");
  EXPECT_EQ(inspect(secure.get()).text, std::nullopt) << "a secure entry shows no text";
  EXPECT_EQ(inspect(password.get()).text, std::nullopt);
  const NativeInspection b = inspect(button.get());
  EXPECT_EQ(b.text, "Add item");
  // A plain button has no on/off state, yet it is expected to read as unchecked.
  EXPECT_EQ(b.checked, false);
  EXPECT_EQ(inspect(toggle.get()).text, "Bold");
  EXPECT_EQ(inspect(toggle.get()).checked, true);
  EXPECT_EQ(inspect(sw.get()).checked, true);
  EXPECT_EQ(inspect(check.get()).checked, false);
  EXPECT_EQ(inspect(scale.get()).number, 3.5);
  // The number is the bar's fraction, not a percentage. Both 3.5 and 0.25 are exact in binary, so
  // plain equality holds.
  EXPECT_EQ(inspect(progress.get()).number, 0.25);
  const NativeInspection l = inspect(label.get());
  EXPECT_EQ(l.text, "Items");
  EXPECT_EQ(l.enabled, false);
  EXPECT_EQ(inspect(entry.get()).enabled, true);
  EXPECT_FALSE(l.native_checks) << "the accessibility checks stay off on this backend";
  // GTK gives an unnamed widget its type's name as a default; with no identifier applied, the
  // inspection must report none instead of that default.
  EXPECT_EQ(l.native_identifier, std::nullopt);
}

TEST_F(WidgetInspection, APickerReadsAsTheOptionItShowsChosen) {
  struct Case {
    qor_core::PickerStyle style;
    const char* shown;
  };
  // The same options and selection go through each style, so the reading must not depend on which
  // widgets stand for the picker.
  for (const Case& c : {Case{qor_core::PickerStyle::DropDown, "drop-down"},
                        Case{qor_core::PickerStyle::LinkedToggles, "toggle buttons"},
                        Case{qor_core::PickerStyle::RadioButtons, "radios"}}) {
    SCOPED_TRACE(c.shown);
    qor_core::PickerProps props;
    props.options = {"Note", "Idea", "Todo"};
    // Counted from zero: 1 is "Idea", the first text expected below.
    props.selected = 1;
    props.style = c.style;
    const GRef<GObject> picker = backend.create_node_widgets("qor.picker", props, 7);
    ASSERT_TRUE(picker);
    EXPECT_EQ(backend.inspect_widget(picker.get()).text, "Idea");
    // A choice made on the widget is what it reads back.
    GtkWidget* widget = GTK_WIDGET(picker.get());
    // A drop-down is itself the picker widget. The other two styles are containers with a button
    // per option, whose last child stands for index 2.
    if (GTK_IS_DROP_DOWN(widget)) {
      gtk_drop_down_set_selected(GTK_DROP_DOWN(widget), 2);
    } else {
      GtkWidget* last = gtk_widget_get_last_child(widget);
      if (GTK_IS_TOGGLE_BUTTON(last)) {
        // The buttons share a group, so turning on the last one also turns off "Idea".
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(last), TRUE);
      } else {
        gtk_check_button_set_active(GTK_CHECK_BUTTON(last), TRUE);
      }
    }
    EXPECT_EQ(backend.inspect_widget(picker.get()).text, "Todo");
  }
}

TEST_F(WidgetInspection, VisibilityAndBoundsFollowTheWindow) {
  GRef<GtkWidget> loose = held(gtk_label_new("loose"));
  // The widget's own visible flag is on by default, but without a mapped window it is not on
  // screen, so the answer is neither true nor false.
  EXPECT_EQ(inspect(loose.get()).visible, std::nullopt) << "shown, no window mapped";
  EXPECT_EQ(inspect(loose.get()).bounds, std::nullopt) << "unmapped: no bounds";
  // Turning the flag off settles the question without a window: the result goes from unknown to
  // false.
  gtk_widget_set_visible(loose.get(), FALSE);
  EXPECT_EQ(inspect(loose.get()).visible, false);

  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 300, 200);
  GtkWidget* view = toolbar_view_new();
  // The bar takes height above the content, so a position measured from the window would be larger
  // than the one expected below.
  toolbar_view_add_top_bar(view, gtk_label_new("bar"));
  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* spacer = gtk_label_new("first");
  // A width of -1 keeps the natural width, while 30 sets the minimum height. With no box spacing,
  // the next label then starts at y = 30.
  gtk_widget_set_size_request(spacer, -1, 30);
  GtkWidget* target = gtk_label_new("target");
  GtkWidget* hidden = gtk_label_new("hidden");
  gtk_widget_set_visible(hidden, FALSE);
  gtk_box_append(GTK_BOX(content), spacer);
  gtk_box_append(GTK_BOX(content), target);
  gtk_box_append(GTK_BOX(content), hidden);
  toolbar_view_set_content(view, content);
  gtk_window_set_child(GTK_WINDOW(window), view);
  // Kept out of the window on purpose: it has no toolbar view above it to measure against.
  GRef<GtkWidget> outside = held(gtk_label_new("outside"));
  gtk_window_present(GTK_WINDOW(window));
  // Being mapped is not enough, because bounds need an allocated size; the wait therefore also
  // asks for a height above zero.
  run_until([&] { return gtk_widget_get_mapped(target) && gtk_widget_get_height(target) > 0; });

  const NativeInspection shown = inspect(target);
  EXPECT_EQ(shown.visible, true);
  // Fatal on failure, since the next lines dereference the bounds.
  ASSERT_TRUE(shown.bounds.has_value());
  EXPECT_DOUBLE_EQ(shown.bounds->y, 30) << "measured against the content, below the bar";
  EXPECT_GT(shown.bounds->width, 0);
  EXPECT_EQ(inspect(hidden).visible, false);
  EXPECT_EQ(inspect(hidden).bounds, std::nullopt);
  EXPECT_EQ(inspect(outside.get()).bounds, std::nullopt) << "outside any toolbar view";
  // GTK holds its own reference to a toplevel, so the window has to be destroyed explicitly. The
  // labels inside it are borrowed pointers and must not be used afterwards.
  gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(WidgetInspection, AccessibilityRecordReachesTheWidget) {
  // Accessible properties are kept only by an accessible context, which GTK makes only when
  // GTK_A11Y allows it; GTK reads the variable when it makes the process's first context, and each
  // case runs in a process of its own.
  qor_testing::ScopedEnv a11y("GTK_A11Y", "test");
  GRef<GtkWidget> heading = held(gtk_label_new("Title"));
  qor_core::AccessibilityInfo info;
  info.identifier = "page_title";
  info.label = "Page title";
  info.role = qor_core::AccessibilityRole::Heading;
  // Zero is not a usable heading level; the check below expects it to be raised to 1.
  info.heading_level = 0;
  backend.apply_accessibility(G_OBJECT(heading.get()), info);
  // The identifier is stored as the widget's name, which GTK also uses for CSS id selectors.
  EXPECT_STREQ(gtk_widget_get_name(heading.get()), "page_title");
  EXPECT_TRUE(
      gtk_test_accessible_has_role(GTK_ACCESSIBLE(heading.get()), GTK_ACCESSIBLE_ROLE_HEADING));
  EXPECT_TRUE(gtk_test_accessible_has_property(GTK_ACCESSIBLE(heading.get()),
                                               GTK_ACCESSIBLE_PROPERTY_LEVEL));
  // GTK's check returns null when the property matches and otherwise a newly allocated string with
  // the actual value. The owner frees that string, and the failure message prints it.
  qor_core::GOwned<gchar> level(gtk_test_accessible_check_property(
      GTK_ACCESSIBLE(heading.get()), GTK_ACCESSIBLE_PROPERTY_LEVEL, 1));
  EXPECT_EQ(level, nullptr) << "a heading of level 0 gets level 1: " << level.get();
  qor_core::GOwned<gchar> label(gtk_test_accessible_check_property(
      GTK_ACCESSIBLE(heading.get()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Page title"));
  EXPECT_EQ(label, nullptr) << label.get();

  GtkWidget* window = gtk_window_new();
  GtkWidget* button = gtk_button_new_with_label("Go");
  // The button joins the window before the record is applied. This order is the case under test:
  // the slider role comes too late and the button role stays.
  gtk_window_set_child(GTK_WINDOW(window), button);
  qor_core::AccessibilityInfo slider;
  slider.role = qor_core::AccessibilityRole::Slider;
  backend.apply_accessibility(G_OBJECT(button), slider);
  EXPECT_TRUE(gtk_test_accessible_has_role(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_ROLE_BUTTON))
      << "a widget already in a window keeps its role";
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace qor_toolkit_gtk::widget_readout_gui_test
