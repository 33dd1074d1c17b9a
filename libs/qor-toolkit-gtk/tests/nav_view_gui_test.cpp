// QorNavView and QorNavPage: pushing and popping, the user's pop and can-pop, titles, the back
// button, removal, and that pages and views are released.
#include "compat/nav_view.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "qor_core/gobject.hpp"
#include "qor_testing/finalize_watch.hpp"
#include "qor_testing/gui_environment.hpp"

namespace qor_toolkit_gtk::nav_view_gui_test {
namespace {

using qor_core::GRef;

// Holds a reference through GRef for as long as the caller keeps the result. It is for widgets
// that no parent owns, such as the view itself or a page that is never pushed.
GRef<GtkWidget> sunk(GtkWidget* widget) { return GRef<GtkWidget>::retain(widget); }

// Fixture around one view that sits in no window. Its handlers log each signal twice: the page
// goes into a vector of its own kind, and the signal's name into signals_, the only place where
// the order between the two kinds can be read.
class NavView : public testing::Test {
 protected:
  void SetUp() override {
    view_ = sunk(new_nav_view());
    qor_core::connect(view(), "popped", [this](GtkWidget*, GtkWidget* page) {
      popped_.push_back(page);
      signals_.push_back("popped");
    });
    qor_core::connect(view(), "page-hidden", [this](GtkWidget*, GtkWidget* page) {
      hidden_.push_back(page);
      signals_.push_back("page-hidden");
    });
  }
  GtkWidget* view() const { return view_.get(); }
  // Returns a borrowed pointer, since the page belongs to the view once pushed. The title doubles
  // as the label's text; without a header the page has no back button.
  GtkWidget* push(const char* title, bool header = true) {
    GtkWidget* page = header ? new_nav_page_with_header(gtk_label_new(title), title)
                             : new_nav_page(gtk_label_new(title), title);
    nav_view_push(view(), page);
    return page;
  }

  GRef<GtkWidget> view_;
  // Pages are logged as bare pointers for comparison only. No reference is taken, so an entry must
  // not be dereferenced after its page may have gone.
  std::vector<GtkWidget*> popped_;
  std::vector<GtkWidget*> hidden_;
  std::vector<const char*> signals_;
};

TEST_F(NavView, APageThatStopsShowingIsReportedHiddenOnce) {
  // Nothing slides in an unmapped view, so each report comes at once.
  GtkWidget* root = push("root", false);
  EXPECT_TRUE(hidden_.empty()) << "the first page covers nothing";
  GtkWidget* detail = push("detail");
  EXPECT_EQ(hidden_, (std::vector<GtkWidget*>{root})) << "covered, still on the stack";
  GtkWidget* more = push("more");
  EXPECT_EQ(hidden_, (std::vector<GtkWidget*>{root, detail}));

  // Drops what the three pushes logged, so the comparison below sees the pop's two signals and
  // nothing else.
  signals_.clear();
  ASSERT_TRUE(nav_view_pop(view()));
  EXPECT_EQ(hidden_.back(), more);
  EXPECT_EQ(signals_, (std::vector<const char*>{"popped", "page-hidden"}))
      << "hidden once it has left the stack";

  // The stack is now root, detail. Removing root leaves detail showing, so nothing is reported;
  // removing detail then empties the view, and that one is.
  hidden_.clear();
  EXPECT_TRUE(nav_view_remove(view(), root));
  EXPECT_TRUE(hidden_.empty()) << "a covered page that goes was not showing";
  EXPECT_TRUE(nav_view_remove(view(), detail));
  EXPECT_EQ(hidden_, (std::vector<GtkWidget*>{detail})) << "the page showing was removed";
}

TEST(NavViewType, BothTypesAreRegisteredUnderTheirNames) {
  EXPECT_STREQ(g_type_name(qor_nav_view_get_type()), "QorNavView");
  EXPECT_STREQ(g_type_name(qor_nav_page_get_type()), "QorNavPage");
  // A GType name can be registered only once per process, so the second call has to return the
  // type the first one made.
  EXPECT_EQ(qor_nav_view_get_type(), qor_nav_view_get_type());
}

TEST_F(NavView, PushShowsTheNewTopAndPopReturnsToTheOneBelow) {
  GtkWidget* root = push("root", false);
  GtkWidget* detail = push("detail");
  // nav_view_stack lists pages from the bottom up, so the last entry is the visible one.
  EXPECT_EQ(nav_view_stack(view()), (std::vector<GtkWidget*>{root, detail}));
  EXPECT_EQ(nav_view_visible_page(view()), detail);

  EXPECT_TRUE(nav_view_pop(view()));
  EXPECT_EQ(nav_view_stack(view()), (std::vector<GtkWidget*>{root}));
  EXPECT_EQ(nav_view_visible_page(view()), root);
  EXPECT_EQ(popped_, (std::vector<GtkWidget*>{detail}));

  // The root page stays.
  EXPECT_FALSE(nav_view_pop(view()));
  // The refused pop must not emit either: the count is still the one from detail.
  EXPECT_EQ(popped_.size(), 1u);
}

TEST_F(NavView, TheUserPopsOnlyWhatMayBePopped) {
  push("root", false);
  GtkWidget* detail = push("detail");
  // The lock belongs to the page, not to the view, and is consulted when the user pops.
  set_nav_page_can_pop(detail, false);
  EXPECT_FALSE(nav_page_can_pop(detail));
  EXPECT_FALSE(nav_view_pop_by_user(view()));
  EXPECT_TRUE(popped_.empty());

  // Programmatic pops ignore the lock.
  EXPECT_TRUE(nav_view_pop(view()));
  EXPECT_EQ(popped_, (std::vector<GtkWidget*>{detail}));
}

TEST_F(NavView, BackButtonShowsWhileThePageMayBePoppedAndPopsIt) {
  GtkWidget* root = push("root");
  GtkWidget* detail = push("detail");
  // The root has a header and thus a button, but with nothing below it there is nowhere to go back
  // to, so the button stays hidden.
  EXPECT_FALSE(gtk_widget_get_visible(nav_page_back_button(root)));
  GtkWidget* back = nav_page_back_button(detail);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(back));
  // The button has to follow the flag while the page is already on the stack, in both directions.
  set_nav_page_can_pop(detail, false);
  EXPECT_FALSE(gtk_widget_get_visible(back));
  set_nav_page_can_pop(detail, true);
  EXPECT_TRUE(gtk_widget_get_visible(back));

  g_signal_emit_by_name(back, "clicked");
  EXPECT_EQ(popped_, (std::vector<GtkWidget*>{detail}));
  EXPECT_EQ(nav_view_visible_page(view()), root);
}

TEST_F(NavView, TitleIsKeptAndShownInTheHeader) {
  GtkWidget* page = push("first");
  EXPECT_EQ(nav_page_title(page), "first");
  set_nav_page_title(page, "renamed");
  EXPECT_EQ(nav_page_title(page), "renamed");
  GtkWidget* plain = new_nav_page(nullptr, "");
  // This page is never pushed, so the reference here is what keeps it alive during the checks.
  GRef<GtkWidget> hold = sunk(plain);
  EXPECT_EQ(nav_page_back_button(plain), nullptr);
  EXPECT_EQ(nav_page_child(plain), nullptr);
}

TEST_F(NavView, RemovingAPageTakesItOffWithoutPopped) {
  GtkWidget* root = push("root");
  GtkWidget* middle = push("middle");
  GtkWidget* top = push("top");
  // Taking a page out of the middle leaves the others in order and the top showing; taking the top
  // shows the next one down.
  EXPECT_TRUE(nav_view_remove(view(), middle));
  EXPECT_EQ(nav_view_stack(view()), (std::vector<GtkWidget*>{root, top}));
  EXPECT_TRUE(nav_view_remove(view(), top));
  EXPECT_EQ(nav_view_visible_page(view()), root);
  EXPECT_FALSE(nav_view_remove(view(), top));
  EXPECT_TRUE(popped_.empty());
}

TEST_F(NavView, PushingAParentedPageIsAProgrammingError) {
  GtkWidget* page = push("root");
  // The first push gave the page a parent, and a widget can have only one, so the second push
  // panics instead of moving it.
  EXPECT_THROW(nav_view_push(view(), page), qor::Panic);
}

TEST_F(NavView, PagesAndChildrenAreReleasedWithTheView) {
  GtkWidget* child = gtk_label_new("content");
  const qor_testing::FinalizeWatch child_watch(child);
  GtkWidget* page = new_nav_page_with_header(child, "t");
  const qor_testing::FinalizeWatch page_watch(page);
  const qor_testing::FinalizeWatch view_watch(view());
  nav_view_push(view(), page);
  // A second page goes on and off before the release, so a reference leaked by pushing or popping
  // would show up as a watch that never fires.
  push("second");
  ASSERT_TRUE(nav_view_pop(view()));
  view_.reset();
  EXPECT_TRUE(view_watch.finalized()) << "the last reference went";
  EXPECT_TRUE(page_watch.finalized());
  EXPECT_TRUE(child_watch.finalized());
}

// In a shown window the popped page slides out first, then leaves the GtkStack and is released.
TEST_F(NavView, APoppedPageIsReleasedAfterItsSlideInAWindow) {
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), view());
  push("root");
  GtkWidget* detail = push("detail");
  // The pop below ends in the page's release, so its end is observed through a weak reference
  // rather than the bare pointer.
  const qor_core::GWeak<GtkWidget> weak(detail);
  gtk_window_present(GTK_WINDOW(window));
  // The slide only happens in a mapped view, so the pop has to wait until the page is really on
  // screen.
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(detail); }));
  ASSERT_TRUE(nav_view_pop(view()));
  // The view's own stack drops the page at once, while the widget lives on until its slide ends.
  EXPECT_EQ(nav_view_stack(view()).size(), 1u);
  EXPECT_TRUE(qor_testing::pump_until([&] { return !weak.lock(); }));
  // GTK keeps its own reference to a toplevel, so the window goes only when destroyed explicitly.
  gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
}  // namespace qor_toolkit_gtk::nav_view_gui_test
