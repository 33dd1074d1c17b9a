#pragma once

// QorNavView and QorNavPage: a stack of pages shown one at a time. Pushing slides the new page in
// from the end, popping slides it out again; only the top page shows. A page holds one child and
// a title, and says whether the user may pop it. Pages made with a header show a header bar
// without window buttons, with the title and a back button that is shown while the user may pop
// the page. The view emits "popped" (the page, a GtkWidget) after every pop, user or
// programmatic, once the page has left the navigation stack, and "page-hidden" (the page) when a
// page stops showing: covered by a push or popped, once the slide has finished (at once when
// nothing slides), and removed while it showed. Main thread.

#include <gtk/gtk.h>

#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk {

// The GTypes "QorNavView" and "QorNavPage", registered on first use. Panic when a type of that
// name exists already.
GType qor_nav_view_get_type();
GType qor_nav_page_get_type();

bool is_qor_nav_view(GtkWidget* widget) noexcept;
bool is_qor_nav_page(GtkWidget* widget) noexcept;

// A new floating page holding `child` directly.
GtkWidget* new_nav_page(GtkWidget* child, std::string_view title);
// A new floating page with a header bar (title and back button) over `child`.
GtkWidget* new_nav_page_with_header(GtkWidget* child, std::string_view title);

GtkWidget* nav_page_child(GtkWidget* page);
// Takes the child out of the page, which then shows nothing.
void nav_page_take_child(GtkWidget* page);
std::string nav_page_title(GtkWidget* page);
void set_nav_page_title(GtkWidget* page, std::string_view title);
bool nav_page_can_pop(GtkWidget* page);
// Whether the user may pop the page; programmatic pops ignore it.
void set_nav_page_can_pop(GtkWidget* page, bool can_pop);
// The back button of a page with a header; nullptr otherwise.
GtkWidget* nav_page_back_button(GtkWidget* page);

// A new floating, empty view.
GtkWidget* new_nav_view();
// Puts the page on top and shows it. The first page shows without a transition. Panics "nav
// page already has a parent" when the page sits elsewhere.
void nav_view_push(GtkWidget* view, GtkWidget* page);
// Takes the top page off and shows the one below; nothing when fewer than two pages are on the
// stack. Answers whether it popped.
bool nav_view_pop(GtkWidget* view);
// The user's pop (back button): only when the top page may be popped.
bool nav_view_pop_by_user(GtkWidget* view);
// Takes the page out of the view wherever it sits on the stack, without a transition and without
// "popped" ("page-hidden" when it was the page showing); answers whether it was there.
bool nav_view_remove(GtkWidget* view, GtkWidget* page);
// The pages on the stack, bottom first.
std::vector<GtkWidget*> nav_view_stack(GtkWidget* view);
GtkWidget* nav_view_visible_page(GtkWidget* view);

}  // namespace qor_toolkit_gtk
