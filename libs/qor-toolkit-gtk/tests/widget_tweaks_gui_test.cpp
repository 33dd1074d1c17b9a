// Operations on one node widget through the real backend: its pointer cursor, label selection,
// baseline, visibility and a scroll's content size.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "qor_core/cursor.hpp"
#include "qor_core/props.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/widget_cursor.hpp"

namespace qor_toolkit_gtk::widget_tweaks_gui_test {
namespace {

using qor_core::Cursor;
using qor_core::CursorName;
using qor_core::GRef;

class WidgetTweaks : public testing::Test {
 protected:
  GRef<GObject> create(std::string_view kind, qor::AnyRef props) {
    return backend.create_node_widgets(kind, props, 1);
  }
  // Gives an empty string both when the widget has no cursor of its own and when its cursor has no
  // name, as with one made from a texture.
  static std::string cursor_of(const GRef<GObject>& widget) {
    GdkCursor* cursor = gtk_widget_get_cursor(GTK_WIDGET(widget.get()));
    if (cursor == nullptr) return "";
    const char* name = gdk_cursor_get_name(cursor);
    return name != nullptr ? name : "";
  }
  GtkBackend backend;
};

TEST(CursorNames, TheTableInOrder) {
  struct Case {
    CursorName name;
    std::string_view text;
  };
  // The last row casts the bare number 25 to the enum and expects the same text as for Default.
  const Case cases[] = {
      {CursorName::Default, "default"},
      {CursorName::Pointer, "pointer"},
      {CursorName::VerticalText, "vertical-text"},
      {CursorName::NotAllowed, "not-allowed"},
      {CursorName::ContextMenu, "context-menu"},
      {CursorName::None, "none"},
      {CursorName::NeswResize, "nesw-resize"},
      {CursorName::RowResize, "row-resize"},
      {static_cast<CursorName>(25), "default"},
  };
  for (const Case& c : cases) EXPECT_EQ(cursor_name(c.name), c.text);
}

TEST_F(WidgetTweaks, CursorsByNameByCustomNameAndCleared) {
  const GRef<GObject> label = create("qor.label", qor_core::LabelProps{"x"});
  backend.set_cursor(label.get(), Cursor{CursorName::Pointer, {}});
  EXPECT_EQ(cursor_of(label), "pointer");
  // A custom name wins over the enum value given with it: "crosshair" is shown, not "pointer".
  backend.set_cursor(label.get(), Cursor{CursorName::Pointer, "crosshair"});
  EXPECT_EQ(cursor_of(label), "crosshair");
  // A default-built Cursor leaves the widget without a named cursor, which is different from
  // setting the one called "default".
  backend.set_cursor(label.get(), Cursor{});
  EXPECT_EQ(cursor_of(label), "");
  backend.set_cursor(label.get(), Cursor{CursorName::Wait, {}});
  EXPECT_EQ(cursor_of(label), "wait");
}

TEST_F(WidgetTweaks, OnlyLabelsBecomeSelectableAndNothingIsReplaced) {
  const GRef<GObject> label = create("qor.label", qor_core::LabelProps{"x"});
  EXPECT_EQ(backend.set_label_selectable(label.get(), true), std::nullopt);
  EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(label.get())));
  EXPECT_EQ(backend.set_label_selectable(label.get(), false), std::nullopt);
  EXPECT_FALSE(gtk_label_get_selectable(GTK_LABEL(label.get())));
  const GRef<GObject> button = create("qor.button", qor_core::ButtonProps{});
  // A button is not a label, so the request is passed over; the result is the same empty value
  // that a label gives.
  EXPECT_EQ(backend.set_label_selectable(button.get(), true), std::nullopt);
}

// The natural baseline for the kinds whose height follows their width; none for the others.
TEST_F(WidgetTweaks, BaselinesOfWidthDependentKinds) {
  const GRef<GObject> label = create("qor.label", qor_core::LabelProps{"Baseline"});
  // A width of 0 still yields a positive baseline, so it does not act as a real limit of zero.
  const std::optional<double> unconstrained = backend.native_baseline(label.get(), "qor.label", 0);
  ASSERT_TRUE(unconstrained.has_value());
  EXPECT_GT(*unconstrained, 0);
  int minimum = 0, natural = 0, min_baseline = -1, nat_baseline = -1;
  // Measured by GTK itself at 200, because the fractional width 199.5 below is expected to be
  // rounded up to the whole pixels GTK works in.
  gtk_widget_measure(GTK_WIDGET(label.get()), GTK_ORIENTATION_VERTICAL, 200, &minimum, &natural,
                     &min_baseline, &nat_baseline);
  EXPECT_EQ(backend.native_baseline(label.get(), "qor.label", 199.5), nat_baseline);

  const GRef<GObject> slider = create("qor.slider", qor_core::SliderProps{});
  // A slider is not one of the kinds with a baseline here, and a null widget likewise gives no
  // value instead of failing.
  EXPECT_EQ(backend.native_baseline(slider.get(), "qor.slider", 100), std::nullopt);
  EXPECT_EQ(backend.native_baseline(nullptr, "qor.label", 100), std::nullopt);
}

TEST_F(WidgetTweaks, VisibilityFollowsTheFlag) {
  const GRef<GObject> label = create("qor.label", qor_core::LabelProps{"x"});
  backend.set_visible(label.get(), false);
  // This getter reads the widget's own flag and ignores its ancestors, so no window is needed.
  EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(label.get())));
  backend.set_visible(label.get(), true);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(label.get())));
}

// A scroll's content container takes the content size, rounded; other widgets are left alone.
TEST_F(WidgetTweaks, AScrollsContentSizeGoesToItsContent) {
  const GRef<GObject> scroll = create("qor.scroll", qor_core::ScrollProps{});
  ASSERT_TRUE(GTK_IS_SCROLLED_WINDOW(scroll.get()));
  GtkWidget* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(scroll.get()));
  // A scrolled window wraps a child that cannot scroll by itself in a viewport, so the container
  // has to be looked up through it.
  GtkWidget* content = GTK_IS_VIEWPORT(child) ? gtk_viewport_get_child(GTK_VIEWPORT(child)) : child;
  ASSERT_TRUE(GTK_IS_FIXED(content));
  struct Case {
    double width, height;
    int expected_width, expected_height;
  };
  // Halves round up: 50.5 gives 51 and 2.5 gives 3, while 100.4 gives 100. Not-a-number and
  // negative sizes become 0, and 1e12, too large for an int, is capped at INT32_MAX.
  const Case cases[] = {
      {100.4, 50.5, 100, 51}, {0, 0, 0, 0}, {std::nan(""), -3, 0, 0}, {1e12, 2.5, INT32_MAX, 3}};
  for (const Case& c : cases) {
    backend.set_size_request(scroll.get(), c.width, c.height);
    // GTK reports -1 for an unset request, so starting from -2 keeps "unset" apart from "not
    // written".
    int w = -2, h = -2;
    gtk_widget_get_size_request(content, &w, &h);
    EXPECT_EQ(w, c.expected_width) << c.width;
    EXPECT_EQ(h, c.expected_height) << c.height;
  }
  // The scroll's own request must stay unset, or the scroll would grow to its content's size and
  // have nothing to scroll.
  int w = -2, h = -2;
  gtk_widget_get_size_request(GTK_WIDGET(scroll.get()), &w, &h);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);

  const GRef<GObject> container = create("qor.container", qor_core::ContainerProps{});
  backend.set_size_request(container.get(), 30, 40);
  gtk_widget_get_size_request(GTK_WIDGET(container.get()), &w, &h);
  EXPECT_EQ(w, -1);
  EXPECT_EQ(h, -1);
}

}  // namespace
}  // namespace qor_toolkit_gtk::widget_tweaks_gui_test
