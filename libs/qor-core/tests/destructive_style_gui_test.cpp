// The destructive-style tweak on a real toolkit widget.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "qor_core/gobject.hpp"
#include "qor_core/piece_tree_access.hpp"
#include "tree/tree_data.hpp"
#include "tree_test_support.hpp"

namespace {

using qor_core::NodeId;
using qor_core::Tree;

// Puts real GTK buttons behind tree nodes, because the tweak acts only on nodes whose widget is a
// toolkit widget.
class DestructiveStyle : public qor_core_test::TreeFixture {
 protected:
  // A native node whose widget is a toolkit button.
  NodeId button() {
    const NodeId node = native("qor.button");
    tree([&](Tree& t) {
      // Replaces what native() stored, which is not a toolkit widget, as the label case below
      // shows.
      t.data().node(node)->widget = qor_core::GRef<GObject>::retain(G_OBJECT(gtk_button_new()));
    });
    return node;
  }
  bool destructive(NodeId node) {
    return tree([&](Tree& t) {
      return gtk_widget_has_css_class(GTK_WIDGET(t.data().node(node)->widget.get()),
                                      "destructive-action") != FALSE;
    });
  }
};

TEST_F(DestructiveStyle, OnlyAToolkitWidgetWithTheFlagGetsTheClass) {
  const NodeId off = button();
  const NodeId on = button();
  tree([&](Tree& t) {
    gtk_widget_add_css_class(GTK_WIDGET(t.data().node(on)->widget.get()), "flat");
  });
  EXPECT_FALSE(qor_core::apply_destructive_style(plain(), true)) << "a layout node has no widget";
  EXPECT_FALSE(qor_core::apply_destructive_style(native("qor.label"), true))
      << "a widget of another kind of object";
  // An id that is not in the tree is refused with false rather than a panic.
  EXPECT_FALSE(qor_core::apply_destructive_style(NodeId{3, 999}, true));
  // True although no class is added: the result tells that the node has a toolkit widget, not that
  // the style is on.
  EXPECT_TRUE(qor_core::apply_destructive_style(off, false));
  EXPECT_FALSE(destructive(off));
  EXPECT_TRUE(qor_core::apply_destructive_style(on, true));
  // The second call must not add the class again.
  EXPECT_TRUE(qor_core::apply_destructive_style(on, true));
  EXPECT_TRUE(destructive(on));
  // GTK hands the caller a newly allocated string array, so GOwned takes it over to free it.
  const qor_core::GOwned<gchar*> classes(tree([&](Tree& t) {
    return gtk_widget_get_css_classes(GTK_WIDGET(t.data().node(on)->widget.get()));
  }));
  EXPECT_EQ(g_strv_length(classes.get()), 2u) << "the class it had stays and ours comes once";
}

}  // namespace
