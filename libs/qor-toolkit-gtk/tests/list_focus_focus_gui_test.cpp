// Where the keyboard focus goes in native lists, on a real window driven with real keys (xdotool
// on the window holding the X input focus): Escape in the header bar's search field goes to the
// list the field searches, even when another list comes first in the window, onto that list's
// selected row, scrolled to; and a focus lost as a row is deleted reaches the row in the deleted
// one's place in the frame that draws the delete, also when the change comes while a frame runs.
#include <adwaita.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "corrections/removed_focus.hpp"
#include "input_test_support.hpp"
#include "lists/list_focus.hpp"
#include "lists/list_views.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/lists.hpp"
#include "shell/shell_records.hpp"
#include "toolbar/toolbar_widgets.hpp"

namespace qor_toolkit_gtk::list_focus_focus_gui_test {
namespace {

using namespace std::chrono_literals;
using qor_core::GRef;

constexpr std::uint64_t kSearchCommand = 9;
constexpr std::uint64_t kRows = 60;

bool press(const std::string& keys) {
  return std::system(("xdotool key --clearmodifiers " + keys).c_str()) == 0;
}
bool type_text(const std::string& text) {
  return std::system(("xdotool type --delay 30 '" + text + "'").c_str()) == 0;
}

// As many rows as `count` holds, 40 pixels high, that show nothing.
qor_core::ListCallbacks plain_rows(std::shared_ptr<std::uint64_t> count) {
  qor_core::ListCallbacks callbacks;
  callbacks.item_count = qor::share_fn<std::uint64_t()>([count] { return *count; });
  callbacks.row_height = qor::share_fn<double(GObject*)>([](GObject*) { return 40.0; });
  return callbacks;
}

// A signal handler connected for a scope.
class ConnectedFor {
 public:
  ConnectedFor(gpointer instance, gulong handler) : instance_(instance), handler_(handler) {}
  ~ConnectedFor() { g_signal_handler_disconnect(instance_, handler_); }
  ConnectedFor(const ConnectedFor&) = delete;
  ConnectedFor& operator=(const ConnectedFor&) = delete;

 private:
  gpointer instance_;
  gulong handler_;
};

// A window whose header bar holds a search field over two lists, the first above the second.
class ListFocus : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    window_ = adw_window_new();
    windows_.push_back(window_);
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 600);
    GtkWidget* header = adw_header_bar_new();
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(column), header);
    first_ = add_list(column, 101, first_rows_);
    second_ = add_list(column, 102, std::make_shared<std::uint64_t>(kRows));
    adw_window_set_content(ADW_WINDOW(window_), column);
    shell_records().header_bars.insert(window_,
                                       HeaderRecord{GRef<GtkWidget>::retain(header), {}, {}});
    qor_core::ItemSpec search;
    search.id = "qor::search";
    search.label = "Search";
    search.kind = qor_core::item::Search{};
    search.command = kSearchCommand;
    ASSERT_TRUE(
        backend_.set_header_items(G_OBJECT(column), {qor_core::toolbar_op::Insert{search, 0}}));
    search_ = toolbar_registry().lookup(header).value()->widgets.at("qor::search").get();
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(activate(window_));
    for (const GRef<GObject>& list : {first_, second_}) {
      ASSERT_TRUE(qor_testing::pump_until([&] { return view(list) != nullptr && row(list, 0); }));
    }
  }

  GRef<GObject> add_list(GtkWidget* column, std::uint64_t node,
                         std::shared_ptr<std::uint64_t> rows) {
    qor_core::ListProps props;
    props.selectable = true;
    GRef<GObject> list = backend_.create_node_widgets("qor.list", props, node);
    backend_.bind_list(list.get(), plain_rows(std::move(rows)));
    gtk_widget_set_vexpand(GTK_WIDGET(list.get()), TRUE);
    gtk_box_append(GTK_BOX(column), GTK_WIDGET(list.get()));
    return list;
  }

  // Each change of the field's text reloads the rows of `searched`, as a filter does.
  void search_filters(GRef<GObject> searched) {
    backend_.set_event_sink(qor::share_fn<void(std::uint64_t, qor_core::TreeEvent)>(
        [this, searched](std::uint64_t, qor_core::TreeEvent event) {
          const auto* toolbar = event.get_if<qor_core::TreeEvent::ToolbarActivated>();
          if (toolbar == nullptr || toolbar->item != kSearchCommand ||
              !std::holds_alternative<std::string>(toolbar->action)) {
            return;
          }
          ++reloads_;
          update_list(searched, qor_core::ListUpdate::Reload{});
        }));
  }

  void update_list(const GRef<GObject>& list, qor_core::ListUpdate::Payload payload) {
    backend_.update_node_widgets(list.get(), qor_core::NativeKind::List, "qor.list",
                                 qor_core::ListUpdate{std::move(payload)}, nullptr);
  }

  static ListViewState& state(const GRef<GObject>& list) {
    return *list_view_state(GTK_WIDGET(list.get()));
  }
  static GtkWidget* view(const GRef<GObject>& list) {
    const GRef<GObject> held = state(list).view.lock();
    return held ? GTK_WIDGET(held.get()) : nullptr;
  }
  // Whether the list has the row at `position` built.
  static bool row(const GRef<GObject>& list, std::uint64_t position) {
    for (const auto& [item, cell] : bound_rows(state(list))) {
      if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) == position) return true;
    }
    return false;
  }
  bool focus_in(const GRef<GObject>& list) const {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
    return focus != nullptr && gtk_widget_is_ancestor(focus, view(list));
  }
  std::string focus_text() const {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
    if (focus == nullptr) return "nothing";
    std::string text = G_OBJECT_TYPE_NAME(focus);
    if (focus_in(first_)) text += " in the first list";
    if (focus_in(second_)) text += " in the second list";
    for (const GRef<GObject>& list : {first_, second_}) {
      if (const auto at = focused_row(state(list))) text += ", row " + std::to_string(*at);
    }
    return text;
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* search_ = nullptr;
  std::shared_ptr<std::uint64_t> first_rows_ = std::make_shared<std::uint64_t>(kRows);
  GRef<GObject> first_;
  GRef<GObject> second_;
  int reloads_ = 0;
};

// The field searches the second list (its text reloads that list's rows); the first list comes
// first in the window. Escape in the emptied field goes to the second list's selected row, out of
// sight until the list scrolls to it; the first list's own selected row and the row GTK last
// focused in the second are passed over.
TEST_F(ListFocus, EscapeInTheSearchFieldGoesToTheSelectedRowOfTheListItSearches) {
  constexpr std::uint64_t kSelected = 40;
  update_list(first_, qor_core::ListUpdate::Select{{3}});
  update_list(second_, qor_core::ListUpdate::Select{{kSelected}});
  search_filters(second_);
  // GTK remembers the second list's top row as its focused one.
  ASSERT_TRUE(qor_testing::pump_until([&] { return row(second_, 1); }));
  GtkWidget* remembered = nullptr;
  for (const auto& [item, cell] : bound_rows(state(second_))) {
    if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) == 1) {
      remembered = gtk_widget_get_parent(cell);
    }
  }
  ASSERT_TRUE(remembered != nullptr && gtk_widget_grab_focus(remembered));
  pump_a_little();

  ASSERT_TRUE(gtk_widget_grab_focus(search_));
  pump_a_little();
  ASSERT_TRUE(type_text("a"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(search_))) == "a"; }, 3s));
  ASSERT_TRUE(press("BackSpace"));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return *gtk_editable_get_text(GTK_EDITABLE(search_)) == '\0'; }, 3s));
  pump_a_little();
  EXPECT_GE(reloads_, 2);

  ASSERT_TRUE(press("Escape"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focused_row(state(second_)) == kSelected; }, 3s))
      << focus_text();
  pump_a_little();
  EXPECT_EQ(focused_row(state(second_)), kSelected) << focus_text();
}

// Until its text has changed a list's rows, the field searches the nearest list around it: the
// first in the window. Escape there goes to that list's selected row.
TEST_F(ListFocus, AFieldThatChangedNoRowsYetGoesToTheNearestList) {
  update_list(first_, qor_core::ListUpdate::Select{{3}});
  update_list(second_, qor_core::ListUpdate::Select{{5}});
  pump_a_little();
  ASSERT_TRUE(gtk_widget_grab_focus(search_));
  pump_a_little();
  ASSERT_TRUE(press("Escape"));
  EXPECT_TRUE(qor_testing::pump_until([&] { return focused_row(state(first_)) == 3u; }, 3s))
      << focus_text();
}

// A change the frame clock drives, made in a frame's update phase: row 4 of the first list is
// deleted and the focused field beside the lists hidden. The frame that draws the list without
// the row ends with the focus on the row in its place, not a frame later.
TEST_F(ListFocus, AFocusLostWhileAFrameRunsReachesTheRowInTheDeletedOnesPlaceInThatFrame) {
  GtkWidget* field = gtk_entry_new();
  gtk_box_append(GTK_BOX(gtk_widget_get_parent(GTK_WIDGET(first_.get()))), field);
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(field) != FALSE; }));
  ASSERT_TRUE(gtk_widget_grab_focus(field));
  pump_a_little();
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
  bool changed = false;
  std::optional<std::uint64_t> focused_when_drawn;
  bool drawn = false;
  // The change, in the update phase of the next frame.
  const auto change = [&](GdkFrameClock*) {
    if (std::exchange(changed, true)) return;
    --*first_rows_;
    update_list(first_, qor_core::ListUpdate::Splice{4, 1, 0});
    set_visible_placing_focus(field, false);
  };
  // Where the focus is as that frame ends.
  const auto drawing = [&](GdkFrameClock*) {
    if (!changed || std::exchange(drawn, true)) return;
    focused_when_drawn = focused_row(state(first_));
  };
  const ConnectedFor in_update(clock, qor_core::connect(clock, "update", change));
  const ConnectedFor after_paint(clock, qor_core::connect(clock, "after-paint", drawing));
  gtk_widget_queue_draw(window_);
  ASSERT_TRUE(qor_testing::pump_until([&] { return drawn; }, 3s));
  EXPECT_EQ(g_list_model_get_n_items(G_LIST_MODEL(state(first_).model.lock().get())), kRows - 1);
  EXPECT_EQ(focused_when_drawn, 4u) << "at the end of the frame that draws the delete";
  pump_a_little();
  EXPECT_EQ(focused_row(state(first_)), 4u) << focus_text();
}

}  // namespace
}  // namespace qor_toolkit_gtk::list_focus_focus_gui_test
