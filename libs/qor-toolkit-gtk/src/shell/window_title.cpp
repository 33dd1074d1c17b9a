#include "shell/window_title.hpp"

#include <adwaita.h>

#include <string>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "toolbar/toolbar_widgets.hpp"

namespace qor_toolkit_gtk {
namespace {

// Set on the title label: the page title shown in place of the window's, when there is one.
constexpr const char* kPageTitleKey = "qor-page-title";

void show_title_of(GtkLabel* label, GtkWindow* window) {
  const auto* page =
      static_cast<const std::string*>(g_object_get_data(G_OBJECT(label), kPageTitleKey));
  const char* own = gtk_window_get_title(window);
  const char* shown = page != nullptr ? page->c_str() : (own != nullptr ? own : "");
  // The same text again would lay the header bar out again for nothing.
  if (g_strcmp0(gtk_label_get_text(label), shown) != 0) gtk_label_set_text(label, shown);
}

void free_title(gpointer data) noexcept { delete static_cast<std::string*>(data); }

// The label's own sizing, which its layout manager below stands in front of.
GtkWidgetClass* label_class() { return GTK_WIDGET_CLASS(g_type_class_peek(GTK_TYPE_LABEL)); }

// Whether the header bar around `title` shows a search field.
bool header_shows_search(GtkWidget* title) {
  GtkWidget* header_bar = gtk_widget_get_ancestor(title, ADW_TYPE_HEADER_BAR);
  if (header_bar == nullptr) return false;
  std::vector<GtkWidget*> pending{header_bar};
  while (!pending.empty()) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    if (!gtk_widget_get_visible(widget) || !gtk_widget_get_child_visible(widget)) continue;
    if (GTK_IS_SEARCH_ENTRY(widget)) return true;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      pending.push_back(child);
    }
  }
  return false;
}

GtkSizeRequestMode title_request_mode(GtkWidget* title) noexcept {
  return qor::ffi_guard(GTK_SIZE_REQUEST_CONSTANT_SIZE,
                        [&] { return label_class()->get_request_mode(title); });
}

// The title asks for no least width: at the least width of a window the header bar's controls
// and a search field keep theirs, and the title has what they leave.
void title_measure(GtkWidget* title, GtkOrientation orientation, int for_size, int* least,
                   int* natural, int* least_baseline, int* natural_baseline) noexcept {
  qor::ffi_guard([&] {
    label_class()->measure(title, orientation, for_size, least, natural, least_baseline,
                           natural_baseline);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) *least = 0;
  });
}

// Whole where it fits; shortened with an ellipsis where it does not, unless the header bar shows
// a search field: then the title gives its place and shows nothing, rather than "Qor L…" beside
// a search too narrow to read.
void title_allocate(GtkWidget* title, int width, int height, int baseline) noexcept {
  qor::ffi_guard([&] {
    // The class's own measure writes every size: none may be null.
    int least = 0;
    int natural = 0;
    int least_baseline = -1;
    int natural_baseline = -1;
    label_class()->measure(title, GTK_ORIENTATION_HORIZONTAL, height, &least, &natural,
                           &least_baseline, &natural_baseline);
    const bool shown = width >= natural || !header_shows_search(title);
    if (gtk_widget_get_child_visible(title) != static_cast<gboolean>(shown)) {
      gtk_widget_set_child_visible(title, shown);
    }
    label_class()->size_allocate(title, width, height, baseline);
  });
}

}  // namespace

// The header bar's own title keeps a few letters' width and a wide padding, more than a window as
// narrow as 320 has beside its controls.
GtkWidget* new_window_title(GtkWindow* window) {
  constexpr int kTitleMargin = 6;
  GtkWidget* label = gtk_label_new(nullptr);
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(label), bold);
  pango_attr_list_unref(bold);
  gtk_widget_set_margin_start(label, kTitleMargin);
  gtk_widget_set_margin_end(label, kTitleMargin);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  show_title_of(GTK_LABEL(label), window);
  gtk_widget_set_layout_manager(
      label, gtk_custom_layout_new(&title_request_mode, &title_measure, &title_allocate));
  qor_core::connect(
      window, "notify::title",
      [weak = qor_core::GWeak<GObject>(G_OBJECT(label))](GtkWindow* self, GParamSpec*) {
        if (const qor_core::GRef<GObject> held = weak.lock()) {
          show_title_of(GTK_LABEL(held.get()), self);
        }
      });
  return label;
}

void show_page_title(GtkWidget* widget, const std::optional<std::string>& title) {
  GtkWidget* header_bar = header_bar_of(widget);
  GtkRoot* root = widget != nullptr ? gtk_widget_get_root(widget) : nullptr;
  if (header_bar == nullptr || root == nullptr || !GTK_IS_WINDOW(root)) return;
  GtkWidget* label = adw_header_bar_get_title_widget(ADW_HEADER_BAR(header_bar));
  if (label == nullptr || !GTK_IS_LABEL(label)) return;
  g_object_set_data_full(G_OBJECT(label), kPageTitleKey, title ? new std::string(*title) : nullptr,
                         &free_title);
  show_title_of(GTK_LABEL(label), GTK_WINDOW(root));
}

}  // namespace qor_toolkit_gtk
