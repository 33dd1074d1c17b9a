// A button's label and icon: icon alone with the label as tooltip, icon beside the label, or the
// plain label when the icon does not resolve; a restyle redraws the icon.
#include <gtest/gtest.h>

#include <string>

#include "qor_core/gobject.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/props.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/button_style.hpp"
#include "widgets/leaf_records.hpp"

namespace qor_toolkit_gtk::button_content_gui_test {
namespace {

using qor_core::GRef;

constexpr std::uint8_t kAddSymbol = 0;  // no theme icon: drawn from its own SVG file

// The tests create and update the button through the backend's general node calls, so they cover
// the path from a ButtonUpdate to the widgets inside the button. The fixture's reference keeps the
// button alive while a test works with the raw pointer.
class ButtonContent : public testing::Test {
 protected:
  GtkWidget* make(qor_core::ButtonProps props) {
    widget = backend.create_node_widgets("qor.button", std::move(props), 1);
    return GTK_WIDGET(widget.get());
  }
  void update(qor_core::ButtonUpdate::Change change) {
    backend.update_node_widgets(widget.get(), qor_core::NativeKind::Button, "qor.button",
                                qor_core::ButtonUpdate{std::move(change)}, nullptr);
  }
  static std::string tooltip(GtkWidget* button) {
    const char* text = gtk_widget_get_tooltip_text(button);
    // GTK answers null when there is no tooltip; turning that into an empty string lets the cases
    // compare plain text.
    return text != nullptr ? text : "";
  }

  GtkBackend backend;
  GRef<GObject> widget;
};

TEST_F(ButtonContent, IconShapes) {
  GtkWidget* button = make({"Add"});
  struct Case {
    std::optional<qor_core::ButtonIcon> icon;
    bool icon_only;
    GType child;
    const char* tooltip;
  };
  // All rows run on the same button, so each one must also undo the row before: the second has to
  // remove the tooltip the first one set. The third asks for an icon alone, but the name does not
  // resolve, so the label is shown and needs no tooltip.
  const Case cases[] = {
      {kAddSymbol, true, GTK_TYPE_IMAGE, "Add"},
      {kAddSymbol, false, GTK_TYPE_BOX, ""},
      {std::string("no-such-icon-anywhere"), true, GTK_TYPE_LABEL, ""},
      {std::nullopt, false, GTK_TYPE_LABEL, ""},
  };
  for (const Case& c : cases) {
    update(qor_core::ButtonUpdate::Content{"Add", c.icon, c.icon_only});
    GtkWidget* child = gtk_button_get_child(GTK_BUTTON(button));
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(g_type_is_a(G_OBJECT_TYPE(child), c.child)) << G_OBJECT_TYPE_NAME(child);
    EXPECT_EQ(tooltip(button), c.tooltip) << G_OBJECT_TYPE_NAME(child);
    if (GTK_IS_LABEL(child)) {
      EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(child)), "Add");
    }
  }
}

TEST_F(ButtonContent, BoxHoldsTheImageThenTheLabel) {
  qor_core::ButtonProps props{"Save"};
  props.icon = kAddSymbol;
  GtkWidget* button = make(props);
  GtkWidget* box = gtk_button_get_child(GTK_BUTTON(button));
  ASSERT_TRUE(GTK_IS_BOX(box));
  GtkWidget* image = gtk_widget_get_first_child(box);
  ASSERT_TRUE(GTK_IS_IMAGE(image));
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(image)), 20);
  // The label must directly follow the image, which fixes the order of the two inside the box.
  GtkWidget* label = gtk_widget_get_next_sibling(image);
  ASSERT_TRUE(GTK_IS_LABEL(label));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "Save");
}

TEST_F(ButtonContent, RestyleRedrawsTheIconAndUnmountForgetsTheContent) {
  qor_core::ButtonProps props{"Go"};
  props.icon = kAddSymbol;
  props.icon_only = true;
  GtkWidget* button = make(props);
  // Holding the old image keeps its address in use, so the comparison below cannot fail by chance
  // because a new image was allocated at the same place.
  const GRef<GObject> before =
      GRef<GObject>::retain(G_OBJECT(gtk_button_get_child(GTK_BUTTON(button))));
  update(qor_core::ButtonUpdate::Style{{3, {0.2, 0.4, 0.6, 1}}});
  GtkWidget* after = gtk_button_get_child(GTK_BUTTON(button));
  ASSERT_TRUE(GTK_IS_IMAGE(after));
  EXPECT_NE(before.get(), G_OBJECT(after));
  // The restyle rebuilds the icon from the remembered content, so the label must still be there as
  // the tooltip.
  EXPECT_EQ(tooltip(button), "Go");
  backend.unmount_node(widget);
  // The button pointer serves only as a key here, and the fixture's reference still keeps the
  // widget alive.
  EXPECT_FALSE(leaf_records().button_contents.contains(button));
}

TEST_F(ButtonContent, PlainButtonKeepsNoContentRecord) {
  GtkWidget* button = make({"Plain"});
  // A button without an icon has no entry, so code that restyles a button must cope with a missing
  // record.
  EXPECT_FALSE(leaf_records().button_contents.contains(button));
  // With nothing recorded to redraw, the style change must leave the text as it was.
  update(qor_core::ButtonUpdate::Style{{5, {}}});
  EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button)), "Plain");
}

}  // namespace
}  // namespace qor_toolkit_gtk::button_content_gui_test
