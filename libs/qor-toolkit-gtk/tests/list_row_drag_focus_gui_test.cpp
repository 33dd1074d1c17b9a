// A row drag in a reorderable list, held with the X server's own pointer (xdotool) on a window
// holding the X input focus: Escape, another key (which then does what it does), a second button,
// the program's quit and the window's close each end it without a drop, the drag picture gone, and
// the release after it moves no row.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "input_test_support.hpp"
#include "lists/list_records.hpp"
#include "lists/list_views.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/lists.hpp"
#include "qor_toolkit_gtk/app_run.hpp"

namespace qor_toolkit_gtk::list_row_drag_focus_gui_test {
namespace {

using namespace std::chrono_literals;
using qor_core::GRef;
using Moves = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

class RowDrag : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    qor_core::ListProps props;
    props.selectable = true;
    props.reorderable = true;
    list_ = backend_.create_node_widgets("qor.list", props, 31);
    backend_.bind_list(list_.get(), callbacks());
    window_ = show_in_window(GTK_WIDGET(list_.get()), 400, 400);
    ASSERT_TRUE(activate(window_));
    ASSERT_TRUE(qor_testing::pump_until([&] {
      const auto rows = bound_rows(state());
      if (rows.size() != 3) return false;
      graphene_rect_t first, last;
      return gtk_widget_compute_bounds(rows.front().second, window_, &first) &&
             gtk_widget_compute_bounds(rows.back().second, window_, &last) &&
             last.origin.y > first.origin.y + 60;
    }));
  }
  void TearDown() override {
    // A drag a failed case left held lets go.
    (void)std::system("xdotool mouseup 1");
    InputTest::TearDown();
  }

  qor_core::ListCallbacks callbacks() {
    qor_core::ListCallbacks c;
    c.item_count = qor::share_fn<std::uint64_t()>([] { return std::uint64_t{3}; });
    c.row_height = qor::share_fn<double(GObject*)>([](GObject*) { return 40.0; });
    c.bind_row = qor::share_fn<void(std::uint64_t, GObject*)>([](std::uint64_t, GObject* cell) {
      gtk_widget_set_size_request(GTK_WIDGET(cell), -1, 40);
    });
    c.reorder_guard = qor::share_fn<std::optional<std::uint64_t>(std::uint64_t, std::uint64_t)>(
        [](std::uint64_t, std::uint64_t to) { return std::optional<std::uint64_t>(to); });
    c.move = qor::share_fn<void(std::uint64_t, std::uint64_t)>(
        [moves = moves_](std::uint64_t from, std::uint64_t to) { moves->emplace_back(from, to); });
    return c;
  }

  ListViewState& state() const { return *list_view_state(GTK_WIDGET(list_.get())); }
  GtkWidget* row_cell(std::uint64_t position) const {
    for (const auto& [item, cell] : bound_rows(state())) {
      if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) == position) return cell;
    }
    return nullptr;
  }
  static bool dragging() { return list_records().drag_state.borrow()->has_value(); }
  // The GDK drag the first row's drag source holds now.
  GdkDrag* current_drag() const {
    GtkWidget* cell = row_cell(0);
    if (cell == nullptr) return nullptr;
    for (const auto& controller : qor_testing::widget_controllers(cell)) {
      if (GTK_IS_DRAG_SOURCE(controller.get()))
        return gtk_drag_source_get_drag(GTK_DRAG_SOURCE(controller.get()));
    }
    return nullptr;
  }

  // Presses the primary button on the first row and moves, as a hand does, onto the last.
  ::testing::AssertionResult hold_drag_over_last_row() {
    const std::optional<qor_testing::XPoint> from = qor_testing::x_point_of(row_cell(0));
    const std::optional<qor_testing::XPoint> to = qor_testing::x_point_of(row_cell(2), 0.5, 0.75);
    if (!from || !to) return ::testing::AssertionFailure() << "rows not shown";
    std::string command = qor_testing::pointer_moved_to(*from) + " sleep 0.1 mousedown 1 sleep 0.1";
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
      qor_testing::XPoint at = *from;
      at.x += (to->x - from->x) * step / kSteps;
      at.y += (to->y - from->y) * step / kSteps;
      command += qor_testing::pointer_moved_to(at) + " sleep 0.05";
    }
    if (!qor_testing::run_xdotool(command)) return ::testing::AssertionFailure() << "xdotool failed";
    if (!qor_testing::pump_until([&] { return dragging() && current_drag() != nullptr; })) {
      return ::testing::AssertionFailure() << "no drag";
    }
    return ::testing::AssertionSuccess();
  }

  // Lets the primary button go, then moves the pointer to the window's corner and waits until the
  // window sees it there: the release came first.
  ::testing::AssertionResult release_and_wait() {
    std::optional<qor_testing::XPoint> corner = qor_testing::x_point_of(window_, 0.0, 0.0);
    if (!corner) return ::testing::AssertionFailure() << "window not shown";
    corner->x += 5;
    corner->y += 5;
    bool seen = false;
    GtkEventController* motion = gtk_event_controller_motion_new();
    qor_core::connect(motion, "motion", [&seen](GtkEventControllerMotion*, double x, double y) {
      if (x < 20 && y < 20) seen = true;
    });
    gtk_widget_add_controller(window_, motion);
    const bool moved = qor_testing::run_xdotool("mouseup 1 sleep 0.1" + qor_testing::pointer_moved_to(*corner) + " sleep 0.05" +
                               qor_testing::pointer_moved_to({corner->window, corner->x + 2, corner->y + 2}));
    const bool arrived = moved && qor_testing::pump_until([&] { return seen; });
    gtk_widget_remove_controller(window_, motion);
    if (!arrived) return ::testing::AssertionFailure() << "the pointer never came back";
    return ::testing::AssertionSuccess();
  }

  std::shared_ptr<Moves> moves_ = std::make_shared<Moves>();
  GRef<GObject> list_;
  GtkWidget* window_ = nullptr;
  bool window_closed_ = false;
};

// Each way of ending a held drag ends it at once, takes the drag picture away, and leaves the
// rows where they were when the button is let go.
TEST_F(RowDrag, EndsWithoutADropAtEveryCancel) {
  const auto app = GRef<GtkApplication>::adopt(
      gtk_application_new("dev.qor.RowDragTest", G_APPLICATION_NON_UNIQUE));
  ASSERT_TRUE(g_application_register(G_APPLICATION(app.get()), nullptr, nullptr));
  const GRef<GSimpleAction> quit = add_quit_action(app.get());
  const struct {
    const char* what;
    std::function<bool()> act;
  } cases[] = {
      {"Escape", [] { return qor_testing::run_xdotool("key Escape"); }},
      {"a second button", [] { return qor_testing::run_xdotool("mousedown 3 sleep 0.05 mouseup 3"); }},
      // A key the drag has no use for ends it, then reaches the window as without a drag.
      {"another key",
       [this] {
         bool seen = false;
         GtkEventController* keys = gtk_event_controller_key_new();
         qor_core::connect(
             keys, "key-pressed", gboolean{FALSE},
             [&seen](GtkEventControllerKey*, guint keyval, guint, GdkModifierType) -> gboolean {
               seen = seen || keyval == GDK_KEY_a;
               return FALSE;
             });
         gtk_widget_add_controller(window_, keys);
         const bool arrived = qor_testing::run_xdotool("key a") && qor_testing::pump_until([&] { return seen; }, 3s);
         gtk_widget_remove_controller(window_, keys);
         return arrived;
       }},
      {"the program's quit",
       [&] {
         g_action_group_activate_action(G_ACTION_GROUP(app.get()), "quit", nullptr);
         return true;
       }},
      {"the window closed",
       [this] {
         window_closed_ = true;
         gtk_window_close(GTK_WINDOW(window_));
         return true;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (window_ == nullptr) {
      window_ = show_in_window(GTK_WIDGET(list_.get()), 400, 400);
      ASSERT_TRUE(activate(window_));
      ASSERT_TRUE(qor_testing::pump_until([&] { return row_cell(2) != nullptr; }));
    }
    ASSERT_TRUE(hold_drag_over_last_row());
    const auto window = GRef<GtkWidget>::retain(window_);  // a closed window is destroyed
    const auto drag = GRef<GdkDrag>::retain(current_drag());
    const GRef<GdkSurface> picture =
        GRef<GdkSurface>::retain(gdk_drag_get_drag_surface(drag.get()));
    ASSERT_TRUE(c.act());
    EXPECT_TRUE(qor_testing::pump_until([] { return !dragging(); }, 3s)) << "the drag goes on";
    EXPECT_TRUE(qor_testing::pump_until(
        [&] { return picture == nullptr || !gdk_surface_get_mapped(picture.get()); }, 3s))
        << "the drag picture stays";
    if (window_closed_) {
      ASSERT_TRUE(qor_testing::run_xdotool("mouseup 1"));
      std::erase(windows_, window_);
      window_ = nullptr;
    } else {
      ASSERT_TRUE(release_and_wait());
    }
    EXPECT_EQ(*moves_, Moves{});
    EXPECT_FALSE(dragging());
    moves_->clear();
  }
  g_action_map_remove_action(G_ACTION_MAP(app.get()), "quit");
}

// The drag a cancel leaves alone still drops: a release over another row moves the row.
TEST_F(RowDrag, AReleaseStillDrops) {
  ASSERT_TRUE(hold_drag_over_last_row());
  ASSERT_TRUE(release_and_wait());
  EXPECT_EQ(*moves_, (Moves{{0, 2}}));
  EXPECT_FALSE(dragging());
}

}  // namespace
}  // namespace qor_toolkit_gtk::list_row_drag_focus_gui_test
