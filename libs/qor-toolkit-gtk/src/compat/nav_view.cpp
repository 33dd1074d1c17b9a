// QorNavView and QorNavPage: a GtkStack of pages with slide transitions, page titles, can-pop
// and a back button in each page's header.
#include "compat/nav_view.hpp"

#include <adwaita.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_toolkit_gtk/accessible_names.hpp"

namespace qor_toolkit_gtk {
namespace {

// Implements two GTK widget types by hand: a page that stacks an optional header over its content,
// and a view that shows the top page of a navigation stack. ViewData.pages is the logical stack
// and changes at once, while the GtkStack may still be sliding. Popped pages therefore wait in
// `leaving`, and pages owed a "page-hidden" signal wait in `hiding`. Push and pop try to settle
// these lists directly; if a slide is running, an idle callback queued by the stack's transition
// notification does it later.
constexpr const char* kViewTypeName = "QorNavView";
constexpr const char* kPageTypeName = "QorNavPage";

// Lives in the GObject's private memory: page_init constructs it and page_finalize destroys it.
// The widget pointers own nothing and are cleared in page_dispose.
struct PageData {
  std::string title;
  bool can_pop = true;
  GtkWidget* box = nullptr;  // the page's only child: header (optional) over the content
  GtkWidget* child = nullptr;
  GtkWidget* title_widget = nullptr;  // AdwWindowTitle of the header
  GtkWidget* back_button = nullptr;
};

// `pages` holds plain pointers, valid while the GtkStack has the page as a child. The other two
// lists hold strong references, because their pages must outlive removal from the stack until
// their signals are sent.
struct ViewData {
  GtkWidget* stack = nullptr;
  std::vector<GtkWidget*> pages;                 // bottom first; the GtkStack owns them
  std::vector<qor_core::GRef<GObject>> leaving;  // popped, still sliding out
  std::vector<qor_core::GRef<GObject>> hiding;   // covered or popped, "page-hidden" not yet sent
  unsigned next_name = 0;
};

struct QorNavPage {
  GtkWidget parent_instance;
};
struct QorNavPageClass {
  GtkWidgetClass parent_class;
};
struct QorNavView {
  GtkWidget parent_instance;
};
struct QorNavViewClass {
  GtkWidgetClass parent_class;
};

// Each offset is first set by register_type and then adjusted in class init to the final distance
// between an instance and its private data.
gint g_page_offset = 0;
gpointer g_page_parent_class = nullptr;
gint g_view_offset = 0;
gpointer g_view_parent_class = nullptr;
guint g_popped_signal = 0;
guint g_page_hidden_signal = 0;

// Does no type check, so the caller must already know this is a page. Public functions that are
// handed a page from outside go through checked_page instead.
PageData& page_data(gpointer page) {
  return *static_cast<PageData*>(G_STRUCT_MEMBER_P(page, g_page_offset));
}
ViewData& view_data(gpointer view) {
  return *static_cast<ViewData*>(G_STRUCT_MEMBER_P(view, g_view_offset));
}

PageData& checked_page(GtkWidget* page) {
  if (!is_qor_nav_page(page)) qor::panic("not a QorNavPage");
  return page_data(page);
}
ViewData& checked_view(GtkWidget* view) {
  if (!is_qor_nav_view(view)) qor::panic("not a QorNavView");
  return view_data(view);
}

// The root page never shows a back button; the others while the user may pop them.
void refresh_back_buttons(ViewData& data) {
  // With can_pop values true, false, true from the bottom up, only the third page shows its
  // button: the first is the root and the second forbids popping. Pages without a header are
  // skipped.
  for (std::size_t i = 0; i < data.pages.size(); ++i) {
    PageData& page = page_data(data.pages[i]);
    if (page.back_button == nullptr) continue;
    gtk_widget_set_visible(page.back_button, i > 0 && page.can_pop);
  }
}

// Removes the popped pages from the GtkStack once nothing slides any more.
void drop_leaving_pages(ViewData& data) {
  // The stack is null once the view is disposed. During a slide nothing is lost by returning,
  // since the end of the transition queues another attempt.
  if (data.stack == nullptr || gtk_stack_get_transition_running(GTK_STACK(data.stack))) return;
  std::vector<qor_core::GRef<GObject>> leaving = std::exchange(data.leaving, {});
  for (const qor_core::GRef<GObject>& page : leaving) {
    // gtk_stack_remove accepts only a direct child, so a page that has already left the stack is
    // just released.
    if (gtk_widget_get_parent(GTK_WIDGET(page.get())) == data.stack) {
      gtk_stack_remove(GTK_STACK(data.stack), GTK_WIDGET(page.get()));
    }
  }
}

// Sends "page-hidden" for the pages that stopped showing, once nothing slides any more. The list
// is taken first: a handler may push or pop.
void emit_hidden_pages(GtkWidget* view) {
  ViewData& data = view_data(view);
  if (data.stack == nullptr || gtk_stack_get_transition_running(GTK_STACK(data.stack))) return;
  // Pages that a handler covers or pops go into the fresh list and not into the one being walked.
  std::vector<qor_core::GRef<GObject>> hidden = std::exchange(data.hiding, {});
  for (const qor_core::GRef<GObject>& page : hidden) {
    g_signal_emit(view, g_page_hidden_signal, 0, page.get());
  }
}

gboolean drop_leaving_pages_later(gpointer data) noexcept {
  qor::ffi_guard([&] {
    // The view may have been finalized between queuing and running. Locking the weak reference
    // either finds it gone or keeps it alive through both calls, including the signal handlers.
    qor_core::GRef<GObject> view = static_cast<qor_core::GWeak<GObject>*>(data)->lock();
    if (!view) return;
    drop_leaving_pages(view_data(view.get()));
    emit_hidden_pages(GTK_WIDGET(view.get()));
  });
  return G_SOURCE_REMOVE;
}

void delete_weak(gpointer data) noexcept { delete static_cast<qor_core::GWeak<GObject>*>(data); }

// Needs at least one page, since back() on an empty vector is undefined. The transition type is
// set first because changing the visible child starts the animation with the type in force.
void show_top(ViewData& data, GtkStackTransitionType transition) {
  gtk_stack_set_transition_type(GTK_STACK(data.stack), transition);
  gtk_stack_set_visible_child(GTK_STACK(data.stack), data.pages.back());
  refresh_back_buttons(data);
}

void page_dispose(GObject* object) noexcept {
  qor::ffi_guard([&] {
    PageData& data = page_data(object);
    // GObject may run dispose more than once. The exchange leaves null behind, so a second run
    // does not unparent again.
    if (data.box != nullptr) gtk_widget_unparent(std::exchange(data.box, nullptr));
    // These widgets sit inside the box just given up and may be gone with it, so later calls must
    // find null.
    data.child = data.title_widget = data.back_button = nullptr;
  });
  G_OBJECT_CLASS(g_page_parent_class)->dispose(object);
}

void page_finalize(GObject* object) noexcept {
  // GLib frees the private memory without knowing about C++ members, so the destructor is called
  // here, before the parent class finalizes the instance.
  qor::ffi_guard([&] { page_data(object).~PageData(); });
  G_OBJECT_CLASS(g_page_parent_class)->finalize(object);
}

void page_class_init(gpointer klass, gpointer) noexcept {
  g_page_parent_class = g_type_class_peek_parent(klass);
  if (g_page_offset != 0) g_type_class_adjust_private_offset(klass, &g_page_offset);
  G_OBJECT_CLASS(klass)->dispose = &page_dispose;
  G_OBJECT_CLASS(klass)->finalize = &page_finalize;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
}

void page_init(GTypeInstance* instance, gpointer) noexcept {
  // GLib only zero-fills private memory. Placement new builds the string and sets can_pop to true.
  PageData* data = new (G_STRUCT_MEMBER_P(instance, g_page_offset)) PageData();
  data->box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_parent(data->box, GTK_WIDGET(instance));
}

void view_dispose(GObject* object) noexcept {
  qor::ffi_guard([&] {
    ViewData& data = view_data(object);
    data.pages.clear();
    // Moved into locals so that these references are dropped at the end of the lambda, after the
    // stack has been unparented. Signals still owed to `hiding` are not sent.
    std::vector<qor_core::GRef<GObject>> leaving = std::exchange(data.leaving, {});
    std::vector<qor_core::GRef<GObject>> hiding = std::exchange(data.hiding, {});
    if (data.stack != nullptr) gtk_widget_unparent(std::exchange(data.stack, nullptr));
  });
  G_OBJECT_CLASS(g_view_parent_class)->dispose(object);
}

void view_finalize(GObject* object) noexcept {
  qor::ffi_guard([&] { view_data(object).~ViewData(); });
  G_OBJECT_CLASS(g_view_parent_class)->finalize(object);
}

void view_class_init(gpointer klass, gpointer) noexcept {
  g_view_parent_class = g_type_class_peek_parent(klass);
  if (g_view_offset != 0) g_type_class_adjust_private_offset(klass, &g_view_offset);
  G_OBJECT_CLASS(klass)->dispose = &view_dispose;
  G_OBJECT_CLASS(klass)->finalize = &view_finalize;
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_BIN_LAYOUT);
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GENERIC);
  // Signal ids are created with the class, which exists before its first instance, so they are
  // ready for every emission. Both signals carry the page as their one argument.
  g_popped_signal = g_signal_new("popped", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr,
                                 nullptr, nullptr, G_TYPE_NONE, 1, GTK_TYPE_WIDGET);
  g_page_hidden_signal = g_signal_new("page-hidden", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                      nullptr, nullptr, nullptr, G_TYPE_NONE, 1, GTK_TYPE_WIDGET);
}

void view_init(GTypeInstance* instance, gpointer) noexcept {
  ViewData* data = new (G_STRUCT_MEMBER_P(instance, g_view_offset)) ViewData();
  data->stack = gtk_stack_new();
  // With homogeneous sizing off, the stack asks for the size of the visible page and not that of
  // its largest one.
  gtk_stack_set_hhomogeneous(GTK_STACK(data->stack), FALSE);
  gtk_stack_set_vhomogeneous(GTK_STACK(data->stack), FALSE);
  gtk_widget_set_parent(data->stack, GTK_WIDGET(instance));
  GtkWidget* view = GTK_WIDGET(instance);
  // The stack finishes its transition after this notification: the pages leave afterwards.
  qor_core::connect(data->stack, "notify::transition-running", [view](GtkStack*, GParamSpec*) {
    // The idle source can outlive the view, so it gets a weak reference, which delete_weak frees
    // with the source. The start of a slide also notifies; an idle that runs while the slide goes
    // on finds it running and does nothing.
    g_idle_add_full(G_PRIORITY_DEFAULT, &drop_leaving_pages_later,
                    new qor_core::GWeak<GObject>(G_OBJECT(view)), &delete_weak);
  });
}

// Registers a direct GtkWidget subclass and stores its private data offset. The class is
// initialized only when first used, so the offset is set before class_init adjusts it.
GType register_type(const char* name, guint class_size, GClassInitFunc class_init,
                    guint instance_size, GInstanceInitFunc instance_init, gsize private_size,
                    gint* offset) {
  if (g_type_from_name(name) != 0) qor::panic("a type named {} already exists", name);
  const GType type = g_type_register_static_simple(GTK_TYPE_WIDGET, g_intern_static_string(name),
                                                   class_size, class_init, instance_size,
                                                   instance_init, static_cast<GTypeFlags>(0));
  if (type == 0) qor::panic("GLib refused to register the {} type", name);
  *offset = g_type_add_instance_private(type, private_size);
  return type;
}

// Builds a page around an optional child. The result is a floating reference, as for other new
// widgets, and is taken over by the first parent. Title and back button pointers stay null without
// a header.
GtkWidget* make_page(GtkWidget* child, std::string_view title, bool header) {
  GtkWidget* page = GTK_WIDGET(g_object_new(qor_nav_page_get_type(), nullptr));
  PageData& data = page_data(page);
  data.title = std::string(title);
  if (header) {
    GtkWidget* bar = adw_header_bar_new();
    adw_header_bar_set_show_start_title_buttons(ADW_HEADER_BAR(bar), FALSE);
    adw_header_bar_set_show_end_title_buttons(ADW_HEADER_BAR(bar), FALSE);
    data.title_widget = adw_window_title_new(data.title.c_str(), nullptr);
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(bar), data.title_widget);
    data.back_button = gtk_button_new_from_icon_name("go-previous-symbolic");
    gtk_widget_set_tooltip_text(data.back_button, "Back");
    // Starts hidden because a page outside a view has nothing to go back to; refresh_back_buttons
    // decides once it is pushed.
    gtk_widget_set_visible(data.back_button, FALSE);
    adw_header_bar_pack_start(ADW_HEADER_BAR(bar), data.back_button);
    qor_core::connect(data.back_button, "clicked", [page](GtkButton*) {
      GtkWidget* view = gtk_widget_get_ancestor(page, qor_nav_view_get_type());
      // A popped page that is still sliding out keeps the view as its ancestor. With pages A, B, C
      // and C just popped, a second click on C's button finds B visible and does nothing, where it
      // would otherwise pop B as well.
      if (view != nullptr && nav_view_visible_page(view) == page) nav_view_pop_by_user(view);
    });
    gtk_box_append(GTK_BOX(data.box), bar);
  }
  if (child != nullptr) {
    data.child = child;
    gtk_widget_set_vexpand(child, TRUE);
    gtk_box_append(GTK_BOX(data.box), child);
  }
  return page;
}

}  // namespace

GType qor_nav_view_get_type() {
  // The function-local static makes registration happen once; a second attempt would panic in
  // register_type because the name is taken.
  static const GType type =
      register_type(kViewTypeName, sizeof(QorNavViewClass), &view_class_init, sizeof(QorNavView),
                    &view_init, sizeof(ViewData), &g_view_offset);
  return type;
}

GType qor_nav_page_get_type() {
  static const GType type =
      register_type(kPageTypeName, sizeof(QorNavPageClass), &page_class_init, sizeof(QorNavPage),
                    &page_init, sizeof(PageData), &g_page_offset);
  return type;
}

bool is_qor_nav_view(GtkWidget* widget) noexcept {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_nav_view_get_type());
}

bool is_qor_nav_page(GtkWidget* widget) noexcept {
  return widget != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(widget, qor_nav_page_get_type());
}

GtkWidget* new_nav_page(GtkWidget* child, std::string_view title) {
  return make_page(child, title, false);
}

GtkWidget* new_nav_page_with_header(GtkWidget* child, std::string_view title) {
  return make_page(child, title, true);
}

GtkWidget* nav_page_child(GtkWidget* page) { return checked_page(page).child; }

void nav_page_take_child(GtkWidget* page) {
  PageData& data = checked_page(page);
  if (data.child == nullptr) return;
  // Removing the child drops the box's reference, so a caller who wants to keep the widget must
  // hold one of its own first.
  gtk_box_remove(GTK_BOX(data.box), std::exchange(data.child, nullptr));
}

std::string nav_page_title(GtkWidget* page) { return checked_page(page).title; }

void set_nav_page_title(GtkWidget* page, std::string_view title) {
  PageData& data = checked_page(page);
  if (data.title == title) return;
  data.title = std::string(title);
  if (data.title_widget != nullptr) {
    adw_window_title_set_title(ADW_WINDOW_TITLE(data.title_widget), data.title.c_str());
  }
}

bool nav_page_can_pop(GtkWidget* page) { return checked_page(page).can_pop; }

void set_nav_page_can_pop(GtkWidget* page, bool can_pop) {
  PageData& data = checked_page(page);
  if (data.can_pop == can_pop) return;
  data.can_pop = can_pop;
  // A page outside any view only stores the flag; the push that adds it refreshes the buttons and
  // reads it then.
  if (GtkWidget* view = gtk_widget_get_ancestor(page, qor_nav_view_get_type())) {
    refresh_back_buttons(view_data(view));
  }
}

GtkWidget* nav_page_back_button(GtkWidget* page) { return checked_page(page).back_button; }

GtkWidget* new_nav_view() { return GTK_WIDGET(g_object_new(qor_nav_view_get_type(), nullptr)); }

void nav_view_push(GtkWidget* view, GtkWidget* page) {
  ViewData& data = checked_view(view);
  checked_page(page);
  // A popped page is still a child of the stack until its slide ends, so pushing it again before
  // then panics too.
  if (gtk_widget_get_parent(page) != nullptr) qor::panic("nav page already has a parent");
  GtkStack* stack = GTK_STACK(data.stack);
  // The stack's page is read by the page's title, not by its class name.
  const std::string& title = checked_page(page).title;
  GtkStackPage* stack_page = gtk_stack_add_child(stack, page);
  if (title.empty()) {
    label_with_text_key(GTK_ACCESSIBLE(stack_page), "qor_content");
  } else {
    label_accessible(GTK_ACCESSIBLE(stack_page), title);
  }
  // The covered page stays in the stack but is owed "page-hidden". A first push covers nothing and
  // queues nothing.
  if (!data.pages.empty()) {
    data.hiding.push_back(qor_core::GRef<GObject>::retain(G_OBJECT(data.pages.back())));
  }
  data.pages.push_back(page);
  // The first page appears without animation; from the second on, the new page slides in from the
  // right.
  show_top(data, data.pages.size() == 1 ? GTK_STACK_TRANSITION_TYPE_NONE
                                        : GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT);
  // Sends at once when no slide started, for example with animations off; otherwise the idle
  // callback sends it after the slide.
  emit_hidden_pages(view);
}

// Pops the top page whatever its can_pop says and answers false when only the root, or nothing, is
// left. The page leaves `pages` first, so show_top already sees the new top.
bool nav_view_pop(GtkWidget* view) {
  ViewData& data = checked_view(view);
  if (data.pages.size() < 2) return false;
  qor_core::GRef<GObject> popped = qor_core::GRef<GObject>::retain(G_OBJECT(data.pages.back()));
  data.pages.pop_back();
  data.leaving.push_back(popped);
  data.hiding.push_back(popped);
  show_top(data, GTK_STACK_TRANSITION_TYPE_SLIDE_RIGHT);
  // Without a running slide the page leaves the stack here. The local reference keeps it alive for
  // the "popped" handlers, which see the updated stack.
  drop_leaving_pages(data);
  g_signal_emit(view, g_popped_signal, 0, popped.get());
  emit_hidden_pages(view);
  return true;
}

bool nav_view_pop_by_user(GtkWidget* view) {
  ViewData& data = checked_view(view);
  // The user's way back respects can_pop of the top page, unlike nav_view_pop.
  if (data.pages.size() < 2 || !page_data(data.pages.back()).can_pop) return false;
  return nav_view_pop(view);
}

// Removes a page at any depth, root included, without a slide and without "popped". Answers false
// for a page that is not in the logical stack, including one already popped.
bool nav_view_remove(GtkWidget* view, GtkWidget* page) {
  ViewData& data = checked_view(view);
  const auto found = std::find(data.pages.begin(), data.pages.end(), page);
  if (found == data.pages.end()) return false;
  // Worked out before the erase, which invalidates the iterator.
  const bool was_top = found + 1 == data.pages.end();
  // Held until "page-hidden" went out: the stack drops its reference now.
  const qor_core::GRef<GObject> removed = qor_core::GRef<GObject>::retain(G_OBJECT(page));
  data.pages.erase(found);
  gtk_stack_remove(GTK_STACK(data.stack), page);
  // When the last page goes there is no top to show, and show_top must not be called on an empty
  // list.
  if (was_top && !data.pages.empty()) show_top(data, GTK_STACK_TRANSITION_TYPE_NONE);
  // Also needed when a covered page goes: removing A from A, B, C makes B the root, so its back
  // button must disappear.
  refresh_back_buttons(data);
  // A covered page is not announced here, because covering it already queued its "page-hidden".
  if (was_top) g_signal_emit(view, g_page_hidden_signal, 0, page);
  return true;
}

// Answers a copy, so later pushes and pops do not disturb a caller's loop, but its pointers do not
// keep the pages alive.
std::vector<GtkWidget*> nav_view_stack(GtkWidget* view) { return checked_view(view).pages; }

GtkWidget* nav_view_visible_page(GtkWidget* view) {
  ViewData& data = checked_view(view);
  // This is the logical top: during a pop's slide it is already the page being revealed, not the
  // one sliding out.
  return data.pages.empty() ? nullptr : data.pages.back();
}

}  // namespace qor_toolkit_gtk
