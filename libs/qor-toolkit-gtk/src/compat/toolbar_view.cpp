// The toolbar view: a column whose first child holds the top bars and whose second child, when
// present, is the content, which takes the height left. The bars ask at most the window's declared
// least width: below their own least they keep it and are clipped, which lasts only until the
// content, laid out for the narrow width, has the bars shed what does not fit.
#include "compat/toolbar_view.hpp"

#include <algorithm>

#include "compat/toolbar_view_sizes.hpp"
#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kTypeName = "QorToolbarView";

// Has no fields for its children: the first child is the bars box and the next sibling is the
// content, so code here must keep that order.
struct QorToolbarView {
  GtkWidget parent;
};
struct QorToolbarViewClass {
  GtkWidgetClass parent_class;
};

gpointer g_parent_class = nullptr;

// The zeros stand for a child that is missing or hidden, so it adds nothing to a sum and never
// wins a maximum.
struct ChildSize {
  int least = 0;
  int natural = 0;
};

// Measures one child along one axis; for_size is the size on the other axis, or -1 for
// unconstrained. Accepts null, which lets callers skip testing for absent content.
ChildSize measured_child(GtkWidget* child, GtkOrientation orientation, int for_size) {
  ChildSize size;
  if (child != nullptr && gtk_widget_should_layout(child)) {
    gtk_widget_measure(child, orientation, for_size, &size.least, &size.natural, nullptr, nullptr);
  }
  return size;
}

// The window's declared least width (its size request), or 0 without one.
int declared_least_width(GtkWidget* view) {
  GtkRoot* root = gtk_widget_get_root(view);
  // A view not yet placed in a window has no declared width, so the bars then ask for their full
  // least width.
  if (root == nullptr || !GTK_IS_WINDOW(root)) return 0;
  int width = -1;
  gtk_widget_get_size_request(GTK_WIDGET(root), &width, nullptr);
  // GTK reports an unset request as -1; it becomes 0, which top_bars_least_width reads as no
  // limit.
  return std::max(width, 0);
}

// Has GTK ask for the width first and then for the height at that width, the case view_measure and
// view_allocate are built around.
GtkSizeRequestMode view_request_mode(GtkWidget*) noexcept {
  return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

// The two children are stacked, so the view's width is the larger of theirs and its height is
// their sum. The baseline outputs are left as GTK set them.
void view_measure(GtkWidget* view, GtkOrientation orientation, int for_size, int* least,
                  int* natural, int*, int*) noexcept {
  qor::ffi_guard([&] {
    GtkWidget* bars = gtk_widget_get_first_child(view);
    GtkWidget* content = bars != nullptr ? gtk_widget_get_next_sibling(bars) : nullptr;
    // Needed for both orientations: a height request also has to know the least width the bars
    // keep.
    const ChildSize bars_width = measured_child(bars, GTK_ORIENTATION_HORIZONTAL, -1);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
      // With bars needing 900, a declared width of 360 and content needing 300, the least width is
      // max(min(900, 360), 300) = 360. The natural width includes the least one because GTK
      // requires natural to be no smaller than least.
      const ChildSize content_width = measured_child(content, GTK_ORIENTATION_HORIZONTAL, -1);
      *least = std::max(top_bars_least_width(bars_width.least, declared_least_width(view)),
                        content_width.least);
      *natural = std::max({bars_width.natural, content_width.natural, *least});
      return;
    }
    // The bars are as tall as they are at the width they keep.
    const int bars_for = for_size < 0 ? -1 : std::max(for_size, bars_width.least);
    // For a view width of 360 and bars needing 900, the bars are measured at 900, since GTK
    // expects no width below a widget's least one. A negative for_size stays -1.
    const ChildSize bars_height = measured_child(bars, GTK_ORIENTATION_VERTICAL, bars_for);
    // The content can be measured at the view's own width, because its least width is counted in
    // full in the view's.
    const ChildSize content_height = measured_child(content, GTK_ORIENTATION_VERTICAL, for_size);
    *least = bars_height.least + content_height.least;
    *natural = bars_height.natural + content_height.natural;
  });
}

void view_allocate(GtkWidget* view, int width, int height, int baseline) noexcept {
  qor::ffi_guard([&] {
    GtkWidget* bars = gtk_widget_get_first_child(view);
    // Without a first child there is nothing to place. This holds after dispose has removed the
    // children.
    if (bars == nullptr) return;
    GtkWidget* content = gtk_widget_get_next_sibling(bars);
    // Repeats the rule of view_measure: in a view 360 wide, bars needing 900 are still given 900,
    // and the overflow setting from view_init hides the rest.
    const int bars_width =
        std::max(width, measured_child(bars, GTK_ORIENTATION_HORIZONTAL, -1).least);
    const ChildSize bars_height = measured_child(bars, GTK_ORIENTATION_VERTICAL, bars_width);
    const ChildSize content_height = measured_child(content, GTK_ORIENTATION_VERTICAL, width);
    // Takes the heights measured at the widths the children really get, so the split matches what
    // they will draw.
    const ToolbarViewHeights heights = split_toolbar_view_height(
        height, bars_height.least, bars_height.natural, content_height.least);
    // Clipped at the end of the line, where the window's controls sit last.
    const int bars_x = gtk_widget_get_direction(view) == GTK_TEXT_DIR_RTL ? width - bars_width : 0;
    if (gtk_widget_should_layout(bars)) {
      // In a right-to-left view 360 wide with bars of 900, bars_x is 360 - 900 = -540, so the
      // right edges meet and the left part is cut. Left-to-right bars start at 0 and lose their
      // right part.
      const GtkAllocation place{bars_x, 0, bars_width, heights.bars};
      gtk_widget_size_allocate(bars, &place, -1);
    }
    if (content != nullptr && gtk_widget_should_layout(content)) {
      // Starts where the bars end and gets the view's true width, never the wider one the bars may
      // keep.
      const GtkAllocation place{0, heights.bars, width, heights.content};
      gtk_widget_size_allocate(content, &place, baseline);
    }
  });
}

// Unparents the bars box and the content, which GTK leaves to the widget that parented them. A
// repeated dispose finds none and just chains up.
void view_dispose(GObject* object) noexcept {
  qor::ffi_guard([&] {
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(object))) {
      gtk_widget_unparent(child);
    }
  });
  G_OBJECT_CLASS(g_parent_class)->dispose(object);
}

void view_class_init(gpointer klass, gpointer) noexcept {
  g_parent_class = g_type_class_peek_parent(klass);
  G_OBJECT_CLASS(klass)->dispose = &view_dispose;
  gtk_widget_class_set_css_name(GTK_WIDGET_CLASS(klass), "toolbarview");
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
}

void view_init(GTypeInstance* instance, gpointer) noexcept {
  GtkWidget* view = GTK_WIDGET(instance);
  // Set for each instance, as the layout is built from three callbacks, which a layout type named
  // on the class could not carry. The widget takes ownership of it.
  gtk_widget_set_layout_manager(
      view, gtk_custom_layout_new(&view_request_mode, &view_measure, &view_allocate));
  // Bars kept wider than the window show only what fits.
  gtk_widget_set_overflow(view, GTK_OVERFLOW_HIDDEN);
  GtkWidget* bars = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(bars, "top-bars");
  // Parented during construction, before any caller can add content, which is what makes the bars
  // box the first child.
  gtk_widget_set_parent(bars, view);
}

GType register_view_type() {
  if (g_type_from_name(kTypeName) != 0) qor::panic("a type named QorToolbarView already exists");
  const GType type = g_type_register_static_simple(
      GTK_TYPE_WIDGET, g_intern_static_string(kTypeName), sizeof(QorToolbarViewClass),
      &view_class_init, sizeof(QorToolbarView), &view_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the QorToolbarView type");
  return type;
}

// Hands the view back so that accessors can check and use it in one expression. Null panics too.
GtkWidget* checked(GtkWidget* view) {
  if (!is_toolbar_view(view)) qor::panic("not a QorToolbarView");
  return view;
}

}  // namespace

GType qor_toolbar_view_get_type() {
  static const GType type = register_view_type();
  return type;
}

bool is_toolbar_view(GtkWidget* widget) noexcept {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_toolbar_view_get_type());
}

GtkWidget* toolbar_view_new() {
  return GTK_WIDGET(g_object_new(qor_toolbar_view_get_type(), nullptr));
}

GtkWidget* toolbar_view_top_bars(GtkWidget* view) {
  return gtk_widget_get_first_child(checked(view));
}

// Bars stack downwards in the order they are added. The bar must not have a parent yet.
void toolbar_view_add_top_bar(GtkWidget* view, GtkWidget* bar) {
  gtk_box_append(GTK_BOX(toolbar_view_top_bars(view)), bar);
}

// Null when no content is set, as the bars box then has no sibling.
GtkWidget* toolbar_view_get_content(GtkWidget* view) {
  return gtk_widget_get_next_sibling(toolbar_view_top_bars(view));
}

// Removing the old content first keeps the view at two children at most; measuring and allocating
// look at no third. Null just clears the content.
void toolbar_view_set_content(GtkWidget* view, GtkWidget* content) {
  if (GtkWidget* old = toolbar_view_get_content(view)) gtk_widget_unparent(old);
  if (content == nullptr) return;
  // view_allocate gives the content the remaining height without reading this flag. GTK passes an
  // expand flag up to ancestors that have not set their own, so it affects how they share out
  // spare height.
  gtk_widget_set_vexpand(content, TRUE);
  gtk_widget_set_parent(content, view);
}

// Takes out a direct child of the bars box or the current content and ignores other widgets,
// including ones nested deeper. The view is checked even when the widget is null.
void toolbar_view_remove(GtkWidget* view, GtkWidget* widget) {
  GtkWidget* bars = toolbar_view_top_bars(view);
  if (widget == nullptr) return;
  // The parent test comes first because gtk_box_remove accepts only a child of that box.
  if (gtk_widget_get_parent(widget) == bars) {
    gtk_box_remove(GTK_BOX(bars), widget);
  } else if (widget == toolbar_view_get_content(view)) {
    gtk_widget_unparent(widget);
  }
}

}  // namespace qor_toolkit_gtk
