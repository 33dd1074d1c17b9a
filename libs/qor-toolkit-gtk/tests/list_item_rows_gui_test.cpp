// List item rows of a list bound through a real tree, as a screen reader and the fonts see them:
// the name a row announces when a search gives it another item, and the rows' heights and places
// after the system font changes, with and without a search.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "delivered_events.hpp"
#include "lists/list_item_names.hpp"
#include "lists/list_views.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_lists.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::list_item_rows_gui_test {
namespace {

using qor_core::GOwned;
using qor_core::GRef;
using qor_core::NodeId;
using U = qor_core::ListItemUpdate;

// An item of the list: its title and its kind, which the row shows as its subtitle.
struct Item {
  std::uint64_t id = 0;
  std::string title;
  std::string kind;
};

// A row bound to another item takes its title, then its kind, as a row's reactive texts do.
struct ItemRowHandle final : qor_core::RowHandle {
  ItemRowHandle(std::shared_ptr<const std::vector<Item>> shown, NodeId row)
      : shown(std::move(shown)), row(row) {}
  void rebind(std::uint64_t position) override {
    const Item& item = (*shown)[position];
    for (U change : {U{U::Title{item.title}}, U{U::Subtitle{item.kind}}}) {
      qor_core::with_tree([&](qor_core::Tree& tree) {
        qor_core::TreeNodeProps(tree).update_props(row, change, true);
      });
    }
  }
  std::shared_ptr<const std::vector<Item>> shown;
  NodeId row;
};

std::string font_of(GtkWidget* label) {
  const PangoFontDescription* font =
      pango_context_get_font_description(gtk_widget_get_pango_context(label));
  return GOwned<gchar>(pango_font_description_to_string(font)).get();
}

// GTK's font setting, set for the test and put back after it.
class SystemFont {
 public:
  explicit SystemFont(const char* font) {
    GtkSettings* settings = gtk_settings_get_default();
    g_object_get(settings, "gtk-font-name", &old_, nullptr);
    g_object_set(settings, "gtk-font-name", font, nullptr);
  }
  ~SystemFont() {
    g_object_set(gtk_settings_get_default(), "gtk-font-name", old_, nullptr);
    g_free(old_);
  }
  SystemFont(const SystemFont&) = delete;
  SystemFont& operator=(const SystemFont&) = delete;

 private:
  gchar* old_ = nullptr;
};

// The natural height of a row box at its width, its frame (size request) cleared for the measure.
int unframed_height(GtkWidget* box) {
  int frame_width = -1;
  int frame_height = -1;
  gtk_widget_get_size_request(box, &frame_width, &frame_height);
  gtk_widget_set_size_request(box, -1, -1);
  int natural = 0;
  gtk_widget_measure(box, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(box), nullptr, &natural,
                     nullptr, nullptr);
  gtk_widget_set_size_request(box, frame_width, frame_height);
  return natural;
}

class ListItemRowsTest : public testing::Test {
 protected:
  void SetUp() override {
    deliver_events_into(events_);
    content_ = GRef<GObject>::retain(G_OBJECT(gtk_fixed_new()));
    qor_core::install_tree(
        std::make_unique<qor_core::Tree>(std::make_unique<GtkBackend>(), content_, 400, 600));
  }
  void TearDown() override {
    observe_list_item_names(nullptr);
    if (window_ != nullptr) {
      gtk_window_set_child(GTK_WINDOW(window_), nullptr);
      qor_core::with_tree([&](qor_core::Tree& t) {
        qor_core::TreeStructure(t).detach(list_);
        qor_core::TreeLayout(t).commit_layout();
      });
      gtk_window_destroy(GTK_WINDOW(window_));
    }
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(10));
    qor_core::install_tree(nullptr);
  }

  // `count` items, "Quiz <n>", each an idea or a note in turn.
  void make_items(std::size_t count) {
    for (std::size_t n = 0; n < count; ++n) {
      all_.push_back({n + 1, "Quiz " + std::to_string(n), n % 2 == 0 ? "Idea" : "Note"});
    }
    *shown_ = all_;
  }

  qor_core::ListSource item_rows() {
    qor_core::ListSource s;
    s.measure_rows = 1;
    s.row_height = 44;
    s.row_count = qor::share_fn<std::size_t()>([shown = shown_] { return shown->size(); });
    s.row_key = qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
        [shown = shown_](std::size_t row) -> std::optional<std::uint64_t> {
          if (row >= shown->size()) return std::nullopt;
          return (*shown)[row].id;
        });
    s.build_row = qor::share_fn<qor_core::BuiltRow(std::size_t, NodeId)>(
        [shown = shown_](std::size_t position, NodeId cell) {
          qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
          qor_core::ListItemProps props;
          props.title = (*shown)[position].title;
          props.subtitle = (*shown)[position].kind;
          qor_core::LayoutHints hints;
          hints.fill_width = true;
          hints.row_flag = true;
          NodeId row;
          qor_reactive::with_owner(owner, [&] {
            qor_core::with_tree([&](qor_core::Tree& t) {
              row = qor_core::TreeStructure(t).create_node(
                  "qor.list_item", props, std::make_shared<const qor_core::LeafLayout>(), hints,
                  true, false, owner);
              qor_core::TreeStructure(t).append_child(cell, row);
            });
          });
          return qor_core::BuiltRow{owner, std::make_shared<ItemRowHandle>(shown, row)};
        });
    return s;
  }

  // The list of the items, shown in a 400 x 600 window once its first rows are bound.
  void show_list() {
    list_ = qor_core::with_tree([&](qor_core::Tree& t) {
      qor_core::ListProps props;
      props.selectable = true;
      return qor_core::TreeStructure(t).create_node("qor.list", props, nullptr, {}, true, false,
                                                    {});
    });
    qor_core::bind_list_rows(list_, item_rows());
    GtkWidget* outer = GTK_WIDGET(qor_core::with_tree([&](qor_core::Tree& t) {
                                    return qor_core::TreeStructure(t).native_handle(list_);
                                  })->get());
    state_ = list_view_state(outer);
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 600);
    gtk_window_set_child(GTK_WINDOW(window_), outer);
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(qor_testing::pump_until([&] { return !shown_rows().empty(); }));
    wait_frames(3);
  }

  // The list shows the items whose title holds `text` (all of them for none).
  void search(const std::string& text) {
    std::vector<Item> found;
    for (const Item& item : all_) {
      if (item.title.find(text) != std::string::npos) found.push_back(item);
    }
    *shown_ = std::move(found);
    qor_core::with_tree([&](qor_core::Tree& t) { qor_core::TreeLists(t).refresh_list(list_); });
  }

  // Waits for `count` more frames of the window to be drawn.
  void wait_frames(int count) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    ASSERT_NE(clock, nullptr);
    const gint64 until = gdk_frame_clock_get_frame_counter(clock) + count;
    ASSERT_TRUE(qor_testing::pump_until([&] {
      gtk_widget_queue_draw(window_);
      return gdk_frame_clock_get_frame_counter(clock) >= until;
    }));
  }

  // The row boxes on screen, from the top.
  std::vector<GtkWidget*> shown_rows() {
    std::vector<GtkWidget*> boxes;
    for (const auto& [item, cell] : bound_rows(*state_)) {
      GtkWidget* row = gtk_widget_get_parent(cell);
      GtkWidget* box = gtk_widget_get_first_child(cell);
      if (row_on_screen(row) && box != nullptr) boxes.push_back(box);
    }
    return boxes;
  }

  // What is wrong with the rows on screen: a row whose height is not the one its box asks for,
  // or one that does not start where the row above it ends. Empty when every row is right.
  std::vector<std::string> misplaced_rows() {
    std::vector<std::string> wrong;
    GtkWidget* view = GTK_WIDGET(state_->view.lock().get());
    std::optional<double> bottom_above;
    for (GtkWidget* box : shown_rows()) {
      GtkWidget* row = gtk_widget_get_parent(gtk_widget_get_parent(box));
      const std::string title = gtk_label_get_text(GTK_LABEL(first_label(box)));
      const int wanted = std::max(unframed_height(box), 44);
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(row, view, &bounds)) continue;
      if (std::fabs(bounds.size.height - wanted) > 1.0) {
        wrong.push_back(title + ": " + std::to_string(bounds.size.height) + " high, wants " +
                        std::to_string(wanted));
      }
      if (bottom_above && std::fabs(bounds.origin.y - *bottom_above) > 1.0) {
        wrong.push_back(title + ": starts at " + std::to_string(bounds.origin.y) +
                        ", the row above ends at " + std::to_string(*bottom_above));
      }
      bottom_above = bounds.origin.y + bounds.size.height;
    }
    return wrong;
  }

  static GtkWidget* first_label(GtkWidget* box) {
    for (GtkWidget* child = gtk_widget_get_first_child(box); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      if (GTK_IS_LABEL(child)) return child;
    }
    return nullptr;
  }

  // What is wrong with the rows in the first frame drawn once the rows' titles no longer show
  // `font`.
  std::vector<std::string> misplaced_in_first_frame_after(const std::string& font) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    std::optional<std::vector<std::string>> found;
    const gulong handler = qor_core::connect(clock, "after-paint", [&](GdkFrameClock*) {
      if (found) return;
      const std::vector<GtkWidget*> rows = shown_rows();
      if (!rows.empty() && font_of(first_label(rows.front())) != font) found = misplaced_rows();
    });
    const bool drawn = qor_testing::pump_until([&] {
      gtk_widget_queue_draw(window_);
      return found.has_value();
    });
    g_signal_handler_disconnect(clock, handler);
    if (!drawn) return {"no frame drawn after " + font};
    return *found;
  }

  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  GRef<GObject> content_;
  GtkWidget* window_ = nullptr;
  NodeId list_;
  std::shared_ptr<ListViewState> state_;
  std::vector<Item> all_;
  std::shared_ptr<std::vector<Item>> shown_ = std::make_shared<std::vector<Item>>();
};

// A search that gives the rows other items: each row announces the whole name of its new item,
// once, and never one that mixes the new title with the old kind.
TEST_F(ListItemRowsTest, ARowGivenAnotherItemAnnouncesItsWholeNameOnce) {
  make_items(60);
  show_list();
  std::set<std::string> whole_names;
  for (const Item& item : all_) whole_names.insert(list_item_label(item.title, item.kind, ""));
  auto told = std::make_shared<std::map<GtkWidget*, std::vector<std::string>>>();
  observe_list_item_names(qor::share_fn<void(GtkWidget*, std::string_view)>(
      [told](GtkWidget* widget, std::string_view name) { (*told)[widget].emplace_back(name); }));

  // Every row from the second on shows another item: an idea where a note was, and back; then
  // the search cleared, and the rows past the found ones built or bound again.
  for (const char* text : {"Quiz 1", ""}) {
    SCOPED_TRACE(std::string("searched for \"") + text + "\"");
    told->clear();
    search(text);
    ASSERT_TRUE(qor_testing::pump_until([&] { return told->size() >= 4; }));
    wait_frames(2);
    for (const auto& [widget, names] : *told) {
      SCOPED_TRACE(names.back());
      EXPECT_EQ(names.size(), 1u) << "first told " << names.front();
      for (const std::string& name : names) EXPECT_TRUE(whole_names.contains(name)) << name;
    }
  }
}

// The system font made larger and smaller again, with a search typed and cleared between: every
// row on screen is as high as its texts ask and starts where the row above it ends, from the first
// frame drawn in each font.
TEST_F(ListItemRowsTest, RowsTakeTheHeightOfANewSystemFontInItsFirstFrame) {
  make_items(200);
  show_list();
  ASSERT_TRUE(misplaced_rows().empty());
  const std::string normal = font_of(first_label(shown_rows().front()));
  std::string large;
  {
    const SystemFont larger("Sans 16");
    const std::vector<std::string> in_larger = misplaced_in_first_frame_after(normal);
    EXPECT_TRUE(in_larger.empty()) << in_larger.front();

    search("Quiz 1");
    wait_frames(3);
    search("");
    wait_frames(3);
    const std::vector<std::string> searched = misplaced_rows();
    EXPECT_TRUE(searched.empty()) << "after a search: " << searched.front();
    large = font_of(first_label(shown_rows().front()));
  }
  const std::vector<std::string> back = misplaced_in_first_frame_after(large);
  EXPECT_TRUE(back.empty()) << "back in " << normal << ": " << back.front();
}

// Accessible states are kept only by a context, which GTK makes only when GTK_A11Y allows it
// (read at the process's first context): each case runs alone.
class ListRowExtentsTest : public ListItemRowsTest {
 protected:
  void SetUp() override {
    a11y_.emplace("GTK_A11Y", "test");
    ListItemRowsTest::SetUp();
  }
  void TearDown() override {
    ListItemRowsTest::TearDown();
    a11y_.reset();
  }

  // What is wrong with the rows the accessibility tree holds, in its order, at the places GTK
  // reports for them: one out of order or over another, a row on screen left out, or none read.
  std::vector<std::string> misread_rows() {
    std::vector<std::string> wrong;
    GtkWidget* view = GTK_WIDGET(state_->view.lock().get());
    GtkWidget* window = GTK_WIDGET(gtk_widget_get_root(view));
    std::optional<double> bottom_above;
    int read = 0;
    for (GtkWidget* row = gtk_widget_get_first_child(view); row != nullptr;
         row = gtk_widget_get_next_sibling(row)) {
      GtkWidget* cell = gtk_widget_get_first_child(row);
      GtkWidget* box = cell != nullptr ? gtk_widget_get_first_child(cell) : nullptr;
      if (box == nullptr) continue;
      const std::string title = gtk_label_get_text(GTK_LABEL(first_label(box)));
      const bool left_out =
          gtk_test_accessible_has_state(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_STATE_HIDDEN);
      if (left_out) {
        if (gtk_widget_get_mapped(row)) wrong.push_back(title + ": on screen, left out");
        continue;
      }
      ++read;
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(row, window, &bounds)) {
        wrong.push_back(title + ": read, with no place");
        continue;
      }
      if (bottom_above && bounds.origin.y < *bottom_above - 1.0) {
        wrong.push_back(title + ": read at " + std::to_string(bounds.origin.y) +
                        ", above the end of the row read before it, " +
                        std::to_string(*bottom_above));
      }
      bottom_above = bounds.origin.y + bounds.size.height;
    }
    if (read == 0) wrong.push_back("no row read");
    return wrong;
  }

  std::optional<qor_testing::ScopedEnv> a11y_;
};

// Scrolled down, further down and back up, then shown in a larger font: the rows a screen reader
// finds are the ones on screen, one under the other, in the order shown.
TEST_F(ListRowExtentsTest, RowsInTheAccessibilityTreeStandWhereTheyAreShown) {
  make_items(1000);
  show_list();
  ASSERT_TRUE(misread_rows().empty()) << misread_rows().front();
  GtkWidget* view = GTK_WIDGET(state_->view.lock().get());
  GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
  for (const double value : {3000.0, 6000.0, 2000.0}) {
    SCOPED_TRACE("scrolled to " + std::to_string(value));
    gtk_adjustment_set_value(adjustment, value);
    wait_frames(3);
    const std::vector<std::string> misread = misread_rows();
    EXPECT_TRUE(misread.empty()) << misread.front();
  }
  const std::string normal = font_of(first_label(shown_rows().front()));
  const SystemFont larger("Sans 16");
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return font_of(first_label(shown_rows().front())) != normal; }));
  wait_frames(3);
  const std::vector<std::string> misread = misread_rows();
  EXPECT_TRUE(misread.empty()) << "in a larger font: " << misread.front();
}

}  // namespace
}  // namespace qor_toolkit_gtk::list_item_rows_gui_test
