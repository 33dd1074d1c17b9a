// Native lists and tree views on real widgets: rows bound through a real tree or through
// hand-made callbacks, scrolled through the adjustment, with the events that reach the tree and
// the backend's records checked.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "backend/registry_accessors.hpp"
#include "corrections/decoration_names.hpp"
#include "delivered_events.hpp"
#include "lists/list_records.hpp"
#include "layout/qor_cell.hpp"
#include "lists/list_views.hpp"
#include "menus/menu_records.hpp"
#include "qor/function.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/lists.hpp"
#include "qor_core/menu_item.hpp"
#include "qor_core/node_id.hpp"
#include "qor_core/props.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_layout.hpp"
#include "qor_core/tree_node_props.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_core/update_records.hpp"
#include "qor_core/wrap_layouts.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/sanitizers.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/widget_controllers.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "widgets/leaf_records.hpp"

namespace qor_toolkit_gtk::list_views_gui_test {
namespace {

using qor_core::GRef;
using qor_core::NodeId;
using qor_core::TreeEvent;
using Positions = std::vector<std::uint64_t>;

void settle(int ms = 40) {
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(ms));
}

guint model_size(ListViewState& state) {
  const GRef<GObject> model = state.model.lock();
  return model ? g_list_model_get_n_items(G_LIST_MODEL(model.get())) : 0;
}

std::size_t row_position_entries() {
  std::size_t count = 0;
  list_records().row_positions.read([&](GtkWidget*, std::uint32_t) { ++count; });
  return count;
}

// The rows bound now, by position.
Positions bound_positions(ListViewState& state) {
  Positions positions;
  for (const auto& [item, cell] : bound_rows(state)) {
    positions.push_back(gtk_list_item_get_position(GTK_LIST_ITEM(item.get())));
  }
  return positions;
}

// Every bound row has its one host -> position entry, and nothing else is registered.
void expect_one_entry_per_bound_row(ListViewState& state) {
  const auto rows = bound_rows(state);
  EXPECT_EQ(row_position_entries(), rows.size());
  for (const auto& [item, cell] : rows) {
    EXPECT_EQ(list_records().row_positions.lookup(cell),
              gtk_list_item_get_position(GTK_LIST_ITEM(item.get())));
  }
}

void list_update(GtkBackend& backend, const GRef<GObject>& list,
                 qor_core::ListUpdate::Payload payload) {
  backend.update_node_widgets(list.get(), qor_core::NativeKind::List, "qor.list",
                              qor_core::ListUpdate{std::move(payload)}, nullptr);
}

class NativeListTest : public testing::Test {
 protected:
  void SetUp() override { deliver_events_into(events_); }
  void TearDown() override {
    if (window_ != nullptr) gtk_window_destroy(GTK_WINDOW(window_));
    window_ = nullptr;
    settle(10);
  }

  // Shows `widget` as the content of a 400 x 600 window.
  void show(GtkWidget* widget) {
    if (window_ == nullptr) {
      window_ = gtk_window_new();
      gtk_window_set_default_size(GTK_WINDOW(window_), 400, 600);
    }
    gtk_window_set_child(GTK_WINDOW(window_), widget);
    gtk_window_present(GTK_WINDOW(window_));
    ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_height(widget) > 100; }));
  }

  // A list bound to `callbacks` and shown in the window, once its first rows are bound and the
  // window has settled.
  GRef<GObject> show_bound_list(const qor_core::ListProps& props, std::uint64_t node,
                                qor_core::ListCallbacks callbacks) {
    const GRef<GObject> list = backend_.create_node_widgets("qor.list", props, node);
    backend_.bind_list(list.get(), std::move(callbacks));
    show(GTK_WIDGET(list.get()));
    const auto state = list_view_state(GTK_WIDGET(list.get()));
    EXPECT_TRUE(qor_testing::pump_until([&] { return !bound_positions(*state).empty(); }));
    settle();
    return list;
  }

  std::vector<TreeEvent> events_for(std::uint64_t node) const {
    std::vector<TreeEvent> found;
    for (const auto& [target, event] : *events_) {
      if (target == node) found.push_back(event);
    }
    return found;
  }

  GtkBackend backend_;
  std::shared_ptr<Delivered> events_ = std::make_shared<Delivered>();
  GtkWidget* window_ = nullptr;
};

// Callbacks of a list whose rows are 40 high and empty; binds are logged.
struct FakeList {
  std::shared_ptr<std::uint64_t> count = std::make_shared<std::uint64_t>(0);
  std::shared_ptr<Positions> binds = std::make_shared<Positions>();
  std::shared_ptr<Positions> copies = std::make_shared<Positions>();
  std::shared_ptr<Positions> first_visible = std::make_shared<Positions>();
  std::shared_ptr<std::vector<std::pair<std::uint64_t, std::uint64_t>>> moves =
      std::make_shared<std::vector<std::pair<std::uint64_t, std::uint64_t>>>();
  // The row keys by position; none: the rows have no keys.
  std::shared_ptr<std::vector<std::uint64_t>> keys = std::make_shared<std::vector<std::uint64_t>>();
  std::shared_ptr<std::size_t> releases = std::make_shared<std::size_t>(0);
  // The section headers by position, as the callbacks answer them now.
  std::shared_ptr<Positions> headers = std::make_shared<Positions>();
  // The rows' heights asked for.
  std::shared_ptr<std::size_t> measures = std::make_shared<std::size_t>(0);

  qor_core::ListCallbacks callbacks(Positions section_headers = {}) const {
    qor_core::ListCallbacks c;
    if (!keys->empty()) {
      c.key_at = qor::share_fn<std::optional<std::uint64_t>(std::uint64_t)>(
          [keys = keys](std::uint64_t position) -> std::optional<std::uint64_t> {
            if (position >= keys->size()) return std::nullopt;
            return (*keys)[position];
          });
    }
    c.release_row = qor::share_fn<void(GObject*)>([n = releases](GObject*) { ++*n; });
    c.item_count = qor::share_fn<std::uint64_t()>([n = count] { return *n; });
    c.bind_row = qor::share_fn<void(std::uint64_t, GObject*)>(
        [log = binds](std::uint64_t position, GObject*) { log->push_back(position); });
    c.bind_row_copy = qor::share_fn<void(std::uint64_t, GObject*)>(
        [log = copies](std::uint64_t position, GObject*) { log->push_back(position); });
    c.row_height = qor::share_fn<double(GObject*)>([n = measures](GObject*) {
      ++*n;
      return 40.0;
    });
    if (!section_headers.empty()) {
      *headers = std::move(section_headers);
      c.is_header = qor::share_fn<bool(std::uint64_t)>([headers = headers](std::uint64_t position) {
        return std::find(headers->begin(), headers->end(), position) != headers->end();
      });
    }
    c.first_visible = qor::share_fn<void(std::uint64_t)>([log = first_visible](std::uint64_t row) {
      if (log->empty() || log->back() != row) log->push_back(row);
    });
    c.reorder_guard = qor::share_fn<std::optional<std::uint64_t>(std::uint64_t, std::uint64_t)>(
        [](std::uint64_t, std::uint64_t to) { return std::optional<std::uint64_t>(to); });
    c.move = qor::share_fn<void(std::uint64_t, std::uint64_t)>(
        [log = moves](std::uint64_t from, std::uint64_t to) { log->emplace_back(from, to); });
    return c;
  }
};

// Waits until each of the list's `count` rows is bound, then for the window to settle.
void wait_every_row_bound(ListViewState& state, std::size_t count) {
  ASSERT_TRUE(qor_testing::pump_until([&] { return bound_positions(state).size() == count; }));
  settle();
}

qor_core::ListProps list_props(bool selectable, bool reorderable = false, bool sectioned = false) {
  qor_core::ListProps props;
  props.selectable = selectable;
  props.reorderable = reorderable;
  props.sectioned = sectioned;
  return props;
}

TEST_F(NativeListTest, AVetoedSelectionRestoresThePreviousRowAndSendsNothing) {
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", list_props(true), 77);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  ASSERT_TRUE(state);
  FakeList rows;
  *rows.count = 6;
  backend_.bind_list(list.get(), rows.callbacks({0, 3}));
  ASSERT_TRUE(qor_testing::pump_until([&] { return model_size(*state) == 6; }));
  auto* selection = GTK_SINGLE_SELECTION(state->selection.lock().get());
  EXPECT_EQ(gtk_single_selection_get_selected(selection), GTK_INVALID_LIST_POSITION);

  gtk_single_selection_set_selected(selection, 2);
  gtk_single_selection_set_selected(selection, 3);  // a header: refused
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return gtk_single_selection_get_selected(selection) == 2; }));
  settle();
  EXPECT_EQ(events_for(77), (std::vector<TreeEvent>{TreeEvent::Selected{2}}));
  gtk_single_selection_set_selected(selection, GTK_INVALID_LIST_POSITION);
  EXPECT_EQ(events_for(77).back(), TreeEvent{TreeEvent::Selected{~std::uint64_t{0}}});
}

TEST_F(NativeListTest, RefreshFollowsTheCountAndKeepsOnlyASelectionThatStillExists) {
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", list_props(true), 5);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 6;
  backend_.bind_list(list.get(), rows.callbacks());
  show(GTK_WIDGET(list.get()));
  ASSERT_TRUE(qor_testing::pump_until([&] { return bound_positions(*state).size() == 6; }));
  auto* selection = GTK_SINGLE_SELECTION(state->selection.lock().get());
  gtk_single_selection_set_selected(selection, 4);
  ASSERT_EQ(events_for(5).size(), 1u);

  // Shrinking below the selected row: nothing selected, nothing reported.
  *rows.count = 3;
  refresh_list_view(*state);
  EXPECT_EQ(model_size(*state), 3u);
  EXPECT_EQ(gtk_single_selection_get_selected(selection), GTK_INVALID_LIST_POSITION);
  EXPECT_EQ(events_for(5).size(), 1u);
  ASSERT_TRUE(qor_testing::pump_until([&] { return bound_positions(*state).size() == 3; }));
  expect_one_entry_per_bound_row(*state);

  // Growing 3 -> 5: two items appended, the rows bound below 5 bound again.
  rows.binds->clear();
  *rows.count = 5;
  refresh_list_view(*state);
  EXPECT_EQ(model_size(*state), 5u);
  Positions bound = *rows.binds;
  std::sort(bound.begin(), bound.end());
  EXPECT_EQ(bound, (Positions{0, 1, 2, 3, 4})) << "GTK binds the new rows; each row once";
  ASSERT_TRUE(qor_testing::pump_until([&] { return bound_positions(*state).size() == 5; }));
  expect_one_entry_per_bound_row(*state);
  EXPECT_EQ(events_for(5).size(), 1u);

  // The tree's selection reaches the widget without coming back as an event.
  list_update(backend_, list, qor_core::ListUpdate::Select{{1}});
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return gtk_single_selection_get_selected(selection) == 1; }));
  EXPECT_EQ(events_for(5).size(), 1u);
}

// A reload binds again only the rows that show another key than before at their place; a new
// description, or rows given anew, bind every row again.
TEST_F(NativeListTest, AReloadBindsAgainOnlyTheRowsWhoseKeyChanged) {
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", list_props(true), 6);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 6;
  *rows.keys = {10, 11, 12, 13, 14, 15};
  backend_.bind_list(list.get(), rows.callbacks());
  show(GTK_WIDGET(list.get()));
  wait_every_row_bound(*state, 6);
  const auto sorted_binds = [&] {
    Positions bound = std::exchange(*rows.binds, {});
    std::sort(bound.begin(), bound.end());
    return bound;
  };
  (void)sorted_binds();

  // The same rows, as switching back to a list or clearing a search that kept them gives.
  const std::size_t measured = *rows.measures;
  list_update(backend_, list, qor_core::ListUpdate::Reload{});
  settle();
  EXPECT_EQ(sorted_binds(), Positions{}) << "no row bound again";
  EXPECT_EQ(*rows.measures, measured) << "no row measured again";

  (*rows.keys)[2] = 20;
  (*rows.keys)[3] = 21;
  list_update(backend_, list, qor_core::ListUpdate::Reload{});
  settle();
  EXPECT_EQ(sorted_binds(), (Positions{2, 3}));

  backend_.bind_list(list.get(), rows.callbacks());
  settle();
  EXPECT_EQ(sorted_binds(), (Positions{0, 1, 2, 3, 4, 5})) << "a new description";

  list_update(backend_, list, qor_core::ListUpdate::Rows{});
  settle();
  EXPECT_EQ(sorted_binds(), (Positions{0, 1, 2, 3, 4, 5})) << "rows given anew";
  expect_one_entry_per_bound_row(*state);
}

TEST_F(NativeListTest, RowsBeforeADescriptionStayEmptyAndDisabledRowsAreNotInteractive) {
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", list_props(true), 9);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  // The model gets rows before the tree binds the list: GTK binds them, nothing is recorded.
  const char* strings[] = {"", "", "", nullptr};
  gtk_string_list_splice(GTK_STRING_LIST(state->model.lock().get()), 0, 0, strings);
  show(GTK_WIDGET(list.get()));
  settle();
  EXPECT_TRUE(bound_positions(*state).empty());
  EXPECT_EQ(row_position_entries(), 0u);

  FakeList rows;
  *rows.count = 3;
  backend_.bind_list(list.get(), rows.callbacks({1}));
  ASSERT_TRUE(qor_testing::pump_until([&] { return bound_positions(*state).size() == 3; }));
  for (const auto& [item, cell] : bound_rows(*state)) {
    const bool disabled = gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) == 1;
    EXPECT_EQ(gtk_list_item_get_selectable(GTK_LIST_ITEM(item.get())) != FALSE, !disabled);
    EXPECT_EQ(gtk_list_item_get_activatable(GTK_LIST_ITEM(item.get())) != FALSE, !disabled);
  }
  expect_one_entry_per_bound_row(*state);
}

GtkDropTarget* drop_target_of(GtkWidget* view) {
  for (const auto& controller : qor_testing::widget_controllers(view)) {
    // The view keeps the controller.
    if (GTK_IS_DROP_TARGET(controller.get())) return GTK_DROP_TARGET(controller.get());
  }
  return nullptr;
}

// The y of the middle of the bound row at `position`, in the list view's coordinates.
double middle_of_row(ListViewState& state, std::uint64_t position) {
  for (const auto& [item, cell] : bound_rows(state)) {
    if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) != position) continue;
    graphene_rect_t bounds;
    if (row_on_screen(gtk_widget_get_parent(cell)) &&
        gtk_widget_compute_bounds(gtk_widget_get_parent(cell), GTK_WIDGET(state.view.lock().get()),
                                  &bounds)) {
      return bounds.origin.y + bounds.size.height / 2;
    }
  }
  return -1;
}

gboolean drop_at(GtkDropTarget* target, double y) {
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_UINT64);
  gboolean handled = FALSE;
  g_signal_emit_by_name(target, "drop", &value, 10.0, y, &handled);
  g_value_unset(&value);
  return handled;
}

TEST_F(NativeListTest, DroppingARowMovesItOnlyOntoAnotherRow) {
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", list_props(false, true), 3);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 8;
  backend_.bind_list(list.get(), rows.callbacks());
  show(GTK_WIDGET(list.get()));
  ASSERT_TRUE(qor_testing::pump_until([&] { return bound_positions(*state).size() == 8; }));
  settle();
  // Rows are bound before they are laid out: wait until they have their places.
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return middle_of_row(*state, 5) > middle_of_row(*state, 2); }));
  GtkWidget* view = GTK_WIDGET(state->view.lock().get());
  GtkDropTarget* target = drop_target_of(view);
  ASSERT_NE(target, nullptr);

  // No drag from this list: nothing accepted.
  EXPECT_FALSE(drop_at(target, middle_of_row(*state, 5)));
  // Starting a drag on row 2 records it and offers the row's index.
  GtkWidget* row_two = nullptr;
  for (const auto& [item, cell] : bound_rows(*state)) {
    if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) == 2) row_two = cell;
  }
  ASSERT_NE(row_two, nullptr);
  const auto controllers = qor_testing::widget_controllers(row_two);
  ASSERT_EQ(controllers.size(), 1u);
  GdkContentProvider* provided = nullptr;
  g_signal_emit_by_name(controllers[0].get(), "prepare", 3.0, 4.0, &provided);
  const auto offered = GRef<GdkContentProvider>::adopt(provided);
  ASSERT_TRUE(offered);
  GValue index = G_VALUE_INIT;
  g_value_init(&index, G_TYPE_UINT64);
  EXPECT_TRUE(gdk_content_provider_get_value(offered.get(), &index, nullptr));
  EXPECT_EQ(g_value_get_uint64(&index), 2u);
  g_value_unset(&index);
  ASSERT_TRUE(list_records().drag_state.borrow()->has_value());
  EXPECT_EQ((*list_records().drag_state.borrow())->index, 2u);
  EXPECT_EQ(list_drop_target(*state, middle_of_row(*state, 5)), 5u);
  EXPECT_TRUE(drop_at(target, middle_of_row(*state, 2)));
  EXPECT_TRUE(rows.moves->empty());
  EXPECT_TRUE(drop_at(target, middle_of_row(*state, 5)));
  EXPECT_EQ(*rows.moves, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{2, 5}}));
  // A drag from another list is not ours.
  const GRef<GObject> other = backend_.create_node_widgets("qor.list", list_props(false, true), 4);
  const auto other_state = list_view_state(GTK_WIDGET(other.get()));
  *list_records().drag_state.borrow_mut() =
      DragState{qor_core::GWeak<GObject>(other_state->view.lock().get()), 2};
  EXPECT_EQ(list_drop_target(*state, middle_of_row(*state, 5)), std::nullopt);
}

// Rows added or taken out under a held drag (a change from elsewhere) leave its place on another
// row: the drop then moves nothing, rather than the row that came to that place.
TEST_F(NativeListTest, ADropAfterTheRowsChangedUnderTheDragMovesNothing) {
  FakeList rows;
  *rows.keys = {100, 101, 102, 103, 104, 105, 106, 107};
  *rows.count = rows.keys->size();
  const GRef<GObject> list = show_bound_list(list_props(false, true), 3, rows.callbacks());
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  wait_every_row_bound(*state, 8);
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return middle_of_row(*state, 5) > middle_of_row(*state, 2); }));
  GtkDropTarget* target = drop_target_of(GTK_WIDGET(state->view.lock().get()));
  ASSERT_NE(target, nullptr);
  const auto start_drag_at = [&](std::uint64_t position) {
    for (const auto& [item, cell] : bound_rows(*state)) {
      if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) != position) continue;
      GdkContentProvider* provided = nullptr;
      g_signal_emit_by_name(qor_testing::widget_controllers(cell).at(0).get(), "prepare", 1.0,
                            1.0, &provided);
      return GRef<GdkContentProvider>::adopt(provided);
    }
    return GRef<GdkContentProvider>();
  };
  ASSERT_TRUE(start_drag_at(2));
  // A row comes in at the top: the dragged row 102 is at 3 now, and 101 at 2.
  rows.keys->insert(rows.keys->begin(), 200);
  *rows.count = rows.keys->size();
  list_update(backend_, list, qor_core::ListUpdate::Splice{0, 0, 1});
  ASSERT_TRUE(qor_testing::pump_until([&] { return !state->sync_posted; }));
  settle();
  EXPECT_EQ(list_drop_target(*state, middle_of_row(*state, 6)), std::nullopt);
  EXPECT_FALSE(drop_at(target, middle_of_row(*state, 6)));
  EXPECT_TRUE(rows.moves->empty()) << testing::PrintToString(*rows.moves);
  // A drag that starts on the rows as they are now drops.
  ASSERT_TRUE(start_drag_at(3));
  EXPECT_TRUE(drop_at(target, middle_of_row(*state, 6)));
  EXPECT_EQ(*rows.moves, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{3, 6}}));
}

TEST_F(NativeListTest, ARowItsGuardRefusesCannotBeDragged) {
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", list_props(false, true), 3);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 3;
  backend_.bind_list(list.get(), rows.callbacks({1}));  // row 1 is a section header
  show(GTK_WIDGET(list.get()));
  ASSERT_TRUE(qor_testing::pump_until([&] { return bound_positions(*state).size() == 3; }));
  const auto prepare_row = [&](std::uint64_t position) {
    for (const auto& [item, cell] : bound_rows(*state)) {
      if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) != position) continue;
      const auto controllers = qor_testing::widget_controllers(cell);
      EXPECT_EQ(controllers.size(), 1u);
      GdkContentProvider* provided = nullptr;
      g_signal_emit_by_name(controllers.at(0).get(), "prepare", 1.0, 1.0, &provided);
      return GRef<GdkContentProvider>::adopt(provided);
    }
    ADD_FAILURE() << "no bound row " << position;
    return GRef<GdkContentProvider>();
  };
  EXPECT_FALSE(prepare_row(1));
  EXPECT_FALSE(list_records().drag_state.borrow()->has_value()) << "no drag recorded";
  EXPECT_TRUE(prepare_row(2));
  ASSERT_TRUE(list_records().drag_state.borrow()->has_value());
  EXPECT_EQ((*list_records().drag_state.borrow())->index, 2u);
}

// A screen reader reads a list's rows out of view as well: the icon on a button in every row is
// left out of the accessibility tree, in view or not, as the list is first shown and after its
// rows were given new keys while its page was not shown.
TEST_F(NativeListTest, IconsInRowsBoundOutOfViewAreLeftOutOfTheAccessibilityTree) {
  // Accessible states are kept only by a context, which GTK makes only when GTK_A11Y allows it
  // (read at the process's first context; each case runs alone).
  qor_testing::ScopedEnv a11y("GTK_A11Y", "test");
  name_decorations_as_shown();
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", list_props(true), 6);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 200;
  for (std::uint64_t key = 0; key < 200; ++key) rows.keys->push_back(key);
  qor_core::ListCallbacks callbacks = rows.callbacks();
  // Each bind gives the row a new button with an icon.
  callbacks.bind_row = qor::share_fn<void(std::uint64_t, GObject*)>(
      [log = rows.binds](std::uint64_t position, GObject* cell) {
    log->push_back(position);
    if (GtkWidget* old = gtk_widget_get_first_child(GTK_WIDGET(cell))) gtk_widget_unparent(old);
    attach_cell_child(GTK_WIDGET(cell), gtk_button_new_from_icon_name("list-add-symbolic"));
  });
  backend_.bind_list(list.get(), std::move(callbacks));
  GtkWidget* stack = gtk_stack_new();
  gtk_stack_add_named(GTK_STACK(stack), GTK_WIDGET(list.get()), "list");
  gtk_stack_add_named(GTK_STACK(stack), gtk_label_new("other"), "other");
  show(stack);
  ASSERT_TRUE(qor_testing::pump_until([&] { return !bound_positions(*state).empty(); }));
  settle();

  // The icons under the list: how many, how many of them are not left out, and how many sit in
  // rows out of view.
  struct Icons {
    int all = 0;
    int read = 0;
    int out_of_view = 0;
  };
  const auto icons = [&] {
    Icons found;
    const std::function<void(GtkWidget*)> walk = [&](GtkWidget* top) {
      for (GtkWidget* child = gtk_widget_get_first_child(top); child != nullptr;
           child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_IMAGE(child)) {
          ++found.all;
          if (!gtk_test_accessible_has_state(GTK_ACCESSIBLE(child), GTK_ACCESSIBLE_STATE_HIDDEN)) {
            ++found.read;
          }
          if (!gtk_widget_get_mapped(child)) ++found.out_of_view;
        }
        walk(child);
      }
    };
    walk(GTK_WIDGET(list.get()));
    return found;
  };
  // Rows out of view are looked at once the main loop is idle, which a busy machine may delay
  // past a fixed wait.
  const auto all_left_out = [&] { return icons().read == 0; };
  (void)qor_testing::pump_until(all_left_out);
  const Icons shown = icons();
  EXPECT_GT(shown.all, 0);
  EXPECT_EQ(shown.read, 0) << "bound while the list is shown";

  // Every row given a new key while the list's page is not shown, then the page shown again.
  gtk_stack_set_visible_child_name(GTK_STACK(stack), "other");
  settle();
  for (std::uint64_t& key : *rows.keys) key += 1000;
  *rows.binds = {};
  list_update(backend_, list, qor_core::ListUpdate::Reload{});
  ASSERT_TRUE(qor_testing::pump_until([&] { return !rows.binds->empty(); }));
  (void)qor_testing::pump_until(all_left_out);
  EXPECT_EQ(icons().read, 0) << "bound while the list's page is not shown";
  gtk_stack_set_visible_child_name(GTK_STACK(stack), "list");
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(list.get())); }));
  settle();
  (void)qor_testing::pump_until(all_left_out);
  const Icons again = icons();
  EXPECT_GT(again.out_of_view, 0) << "the list keeps rows out of view";
  EXPECT_EQ(again.read, 0) << "the page shown again";
}

TEST_F(NativeListTest, PinnedRebindPastTheEndDoesNothing) {
  const GRef<GObject> list =
      backend_.create_node_widgets("qor.list", list_props(false, false, true), 6);
  ASSERT_TRUE(GTK_IS_OVERLAY(list.get()));
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  ASSERT_TRUE(state && state->pinned);
  FakeList rows;
  *rows.count = 4;
  backend_.bind_list(list.get(), rows.callbacks({0, 2}));
  state->pinned->placement.pending_header = 4;
  rebind_pinned_header(*state);
  EXPECT_TRUE(rows.copies->empty());
  EXPECT_EQ(state->pinned->placement.bound_header, std::nullopt);
  state->pinned->placement.pending_header = 2;
  rebind_pinned_header(*state);
  EXPECT_EQ(*rows.copies, (Positions{2}));
  EXPECT_EQ(state->pinned->placement.bound_header, 2u);
  EXPECT_EQ(state->pinned->placement.pending_header, std::nullopt);
}

TEST_F(NativeListTest, StyleSheetsAndTheListItemRow) {
  // Accessible states are kept only by a context, which GTK makes only when GTK_A11Y allows it
  // (read at the process's first context; each case runs alone).
  qor_testing::ScopedEnv a11y("GTK_A11Y", "test");
  const GRef<GObject> a = backend_.create_node_widgets("qor.list", list_props(false), 1);
  qor_core::ListProps separated = list_props(false);
  separated.separators = qor_core::ListSeparators::On;
  const GRef<GObject> b = backend_.create_node_widgets("qor.list", separated, 2);
  const std::size_t installed_once = leaf_records().installed_css.borrow()->size();
  const GRef<GObject> c = backend_.create_node_widgets("qor.list", separated, 3);
  const GRef<GObject> d = backend_.create_node_widgets("qor.tree", qor_core::TreeProps{}, 4);
  const auto& installed = *leaf_records().installed_css.borrow();
  EXPECT_EQ(installed.size(), installed_once);
  EXPECT_TRUE(installed.contains(std::string(kListCss)));
  EXPECT_TRUE(installed.contains(std::string(kListSeparatorCss)));
  EXPECT_TRUE(gtk_widget_has_css_class(
      GTK_WIDGET(list_view_state(GTK_WIDGET(c.get()))->view.lock().get()), "qor-separators"));

  qor_core::ListItemProps props;
  props.title = "Groceries";
  const GRef<GObject> row = backend_.create_node_widgets("qor.list_item", props, 8);
  GtkWidget* box = GTK_WIDGET(row.get());
  // One grid: the title over the subtitle, then the detail and the check mark (every widget of a
  // row is restyled and laid out on every row, so the row has no boxes inside it).
  ASSERT_TRUE(GTK_IS_GRID(box));
  GtkWidget* title = gtk_widget_get_first_child(box);
  GtkWidget* subtitle = gtk_widget_get_next_sibling(title);
  GtkWidget* detail = gtk_widget_get_next_sibling(subtitle);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(title)), "Groceries");
  const auto cell_of = [&](GtkWidget* part) {
    int column = 0, row = 0, width = 0, height = 0;
    gtk_grid_query_child(GTK_GRID(box), part, &column, &row, &width, &height);
    return fmt::format("{},{} {}x{}", column, row, width, height);
  };
  EXPECT_EQ(cell_of(title), "1,0 1x1");
  EXPECT_EQ(cell_of(subtitle), "1,1 1x1");
  EXPECT_EQ(cell_of(detail), "2,0 1x2");
  EXPECT_EQ(cell_of(gtk_widget_get_last_child(box)), "3,0 1x2");
  // Hidden parts leave no spacing behind: a row of a title alone is the title's size and its
  // margins.
  const auto natural = [](GtkWidget* widget, GtkOrientation orientation) {
    int minimum = 0, size = 0;
    gtk_widget_measure(widget, orientation, -1, &minimum, &size, nullptr, nullptr);
    return size;
  };
  EXPECT_EQ(natural(box, GTK_ORIENTATION_HORIZONTAL),
            natural(title, GTK_ORIENTATION_HORIZONTAL) + gtk_widget_get_margin_start(box) +
                gtk_widget_get_margin_end(box));
  EXPECT_EQ(natural(box, GTK_ORIENTATION_VERTICAL),
            natural(title, GTK_ORIENTATION_VERTICAL) + gtk_widget_get_margin_top(box) +
                gtk_widget_get_margin_bottom(box));
  EXPECT_FALSE(gtk_widget_get_visible(subtitle));
  EXPECT_FALSE(gtk_widget_get_visible(detail));
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_last_child(box))) << "check mark";
  EXPECT_EQ(list_item_accessible_label(box), "Groceries");

  using U = qor_core::ListItemUpdate;
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Detail{"3"}}, nullptr);
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::CheckMark{true}}, nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(detail));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(detail)), "3");
  // The detail and the check mark span the two lines; with no subtitle the row is one line high.
  EXPECT_EQ(natural(box, GTK_ORIENTATION_VERTICAL),
            std::max({natural(title, GTK_ORIENTATION_VERTICAL),
                      natural(detail, GTK_ORIENTATION_VERTICAL),
                      natural(gtk_widget_get_last_child(box), GTK_ORIENTATION_VERTICAL)}) +
                gtk_widget_get_margin_top(box) + gtk_widget_get_margin_bottom(box));
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_last_child(box)));
  EXPECT_EQ(list_item_accessible_label(box), "Groceries, 3");
  // A checked row reads as checked, never as the list's selection.
  EXPECT_EQ(qor_core::GOwned<gchar>(gtk_test_accessible_check_state(
                GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_STATE_CHECKED, GTK_ACCESSIBLE_TRISTATE_TRUE)),
            nullptr);
  EXPECT_FALSE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(box), GTK_ACCESSIBLE_STATE_SELECTED));

  // A leading image shows only with an icon, as the row's first child over both lines; a symbol
  // without a theme icon is drawn.
  const auto leading = [&]() -> GtkWidget* {
    GtkWidget* first = gtk_widget_get_first_child(box);
    return first != title ? first : nullptr;
  };
  EXPECT_EQ(leading(), nullptr);
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Icon{qor_core::ListItemIcon{std::uint8_t{43}}}}, nullptr);
  ASSERT_NE(leading(), nullptr);
  EXPECT_EQ(gtk_widget_get_next_sibling(leading()), title);
  EXPECT_EQ(cell_of(leading()), "0,0 1x2");
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(leading())), 16);
  EXPECT_EQ(gtk_widget_get_valign(leading()), GTK_ALIGN_CENTER);
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Icon{}}, nullptr);
  EXPECT_EQ(leading(), nullptr);

  // Without an icon the tint is the row's leading colour: a swatch drawn in it, redrawn when the
  // tint changes.
  const auto swatch_centre = [&] {
    GtkWidget* swatch = leading();
    EXPECT_TRUE(swatch != nullptr && GTK_IS_IMAGE(swatch));
    if (swatch == nullptr || !GTK_IS_IMAGE(swatch)) return std::string("<none>");
    GdkPaintable* paintable = gtk_image_get_paintable(GTK_IMAGE(swatch));
    if (!GDK_IS_TEXTURE(paintable)) return std::string("<no texture>");
    GdkTexture* texture = GDK_TEXTURE(paintable);
    const int width = gdk_texture_get_width(texture);
    const int height = gdk_texture_get_height(texture);
    std::vector<guchar> bgra(static_cast<std::size_t>(width * height * 4));
    gdk_texture_download(texture, bgra.data(), static_cast<gsize>(width) * 4);
    const guchar* px = &bgra[static_cast<std::size_t>(((height / 2) * width + width / 2) * 4)];
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", px[2], px[1], px[0], px[3]);
  };
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::TintColor{{52 / 255.0, 120 / 255.0, 246 / 255.0, 1}}},
                               nullptr);
  EXPECT_EQ(swatch_centre(), "#3478f6ff");
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::TintColor{{242 / 255.0, 145 / 255.0, 10 / 255.0, 1}}},
                               nullptr);
  EXPECT_EQ(swatch_centre(), "#f2910aff");
  EXPECT_EQ(gtk_widget_get_next_sibling(leading()), title) << "one leading image";
  // An icon takes the leading place again, and the swatch leaves it.
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Icon{qor_core::ListItemIcon{std::uint8_t{43}}}}, nullptr);
  EXPECT_EQ(gtk_image_get_pixel_size(GTK_IMAGE(leading())), 16);
  EXPECT_EQ(gtk_widget_get_next_sibling(leading()), title) << "one leading image";
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Icon{}}, nullptr);
  EXPECT_EQ(swatch_centre(), "#f2910aff") << "the tint shows again without the icon";
  EXPECT_EQ(gtk_widget_get_next_sibling(leading()), title);

  // The accessory takes the trailing place: a text shows as the detail, a flag as the check mark.
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Accessory{qor_core::ListItemAccessory{std::string("7")}}},
                               nullptr);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(detail)), "7");
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_last_child(box)));
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Accessory{qor_core::ListItemAccessory{true}}}, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(detail));
  EXPECT_TRUE(gtk_widget_get_visible(gtk_widget_get_last_child(box)));
  EXPECT_EQ(list_item_accessible_label(box), "Groceries");
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Accessory{qor_core::ListItemAccessory{false}}}, nullptr);
  EXPECT_FALSE(gtk_widget_get_visible(gtk_widget_get_last_child(box)));

  // Insets become whole-pixel margins; a NaN, an infinity or a negative inset none.
  EXPECT_EQ(gtk_widget_get_margin_top(box), 8);
  EXPECT_EQ(gtk_widget_get_margin_start(box), 0);
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Insets{{5, 12.4, 5.6, 24}}}, nullptr);
  EXPECT_EQ(gtk_widget_get_margin_top(box), 5);
  EXPECT_EQ(gtk_widget_get_margin_start(box), 12);
  EXPECT_EQ(gtk_widget_get_margin_bottom(box), 6);
  EXPECT_EQ(gtk_widget_get_margin_end(box), 24);
  const double inf = std::numeric_limits<double>::infinity();
  backend_.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::Insets{{std::nan(""), -3, inf, 1e12}}}, nullptr);
  EXPECT_EQ(gtk_widget_get_margin_top(box), 0);
  EXPECT_EQ(gtk_widget_get_margin_start(box), 0);
  EXPECT_EQ(gtk_widget_get_margin_bottom(box), 0);
  EXPECT_EQ(gtk_widget_get_margin_end(box), 10000) << "a huge inset is held to a sane margin";

  // Foreign props: a quiet placeholder.
  const GRef<GObject> foreign =
      backend_.create_node_widgets("qor.list_item", qor_core::LabelProps{}, 9);
  EXPECT_TRUE(GTK_IS_LABEL(foreign.get()));
  EXPECT_EQ(list_item_label("", "b", ""), "b");
}

// Rows show a few tints over many rows: each tint's swatch is drawn once and shared, and a row's
// swatch image is touched only when its tint changes, never by an update of its texts or check.
TEST_F(NativeListTest, ASwatchIsDrawnOncePerTintAndChangesOnlyWithTheTint) {
  using U = qor_core::ListItemUpdate;
  const qor_core::Rgba blue{52 / 255.0, 120 / 255.0, 246 / 255.0, 1};
  const qor_core::Rgba orange{242 / 255.0, 145 / 255.0, 10 / 255.0, 1};
  qor_core::ListItemProps props;
  props.title = "Groceries";
  props.has_tint = 1;
  props.tint = blue;
  const GRef<GObject> first = backend_.create_node_widgets("qor.list_item", props, 20);
  const GRef<GObject> second = backend_.create_node_widgets("qor.list_item", props, 21);
  const auto swatch_of = [](const GRef<GObject>& row) {
    return gtk_widget_get_first_child(GTK_WIDGET(row.get()));
  };
  const auto texture_of = [&](const GRef<GObject>& row) {
    GtkWidget* swatch = swatch_of(row);
    return swatch != nullptr && GTK_IS_IMAGE(swatch) ? gtk_image_get_paintable(GTK_IMAGE(swatch))
                                                     : nullptr;
  };
  GdkPaintable* blue_texture = texture_of(first);
  ASSERT_TRUE(GDK_IS_TEXTURE(blue_texture));
  EXPECT_EQ(texture_of(second), blue_texture) << "one texture for every row of a tint";

  GtkWidget* swatch = swatch_of(first);
  struct Change {
    const char* what;
    U update;
  };
  for (const Change& change : {Change{"title", U{U::Title{"Errands"}}},
                               Change{"subtitle", U{U::Subtitle{"Today"}}},
                               Change{"detail", U{U::Detail{"3"}}},
                               Change{"check", U{U::CheckMark{true}}},
                               Change{"same tint", U{U::TintColor{blue}}}}) {
    SCOPED_TRACE(change.what);
    backend_.update_node_widgets(first.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                                 change.update, nullptr);
    EXPECT_EQ(swatch_of(first), swatch);
    EXPECT_EQ(texture_of(first), blue_texture);
  }
  backend_.update_node_widgets(first.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::TintColor{orange}}, nullptr);
  EXPECT_EQ(swatch_of(first), swatch) << "the image stays; its texture changes";
  GdkPaintable* orange_texture = texture_of(first);
  EXPECT_NE(orange_texture, blue_texture);
  backend_.update_node_widgets(second.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::TintColor{orange}}, nullptr);
  EXPECT_EQ(texture_of(second), orange_texture);
  backend_.update_node_widgets(first.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                               U{U::TintColor{blue}}, nullptr);
  EXPECT_EQ(texture_of(first), blue_texture) << "a tint seen before is not drawn again";
}

// The top of a bound row relative to the list's visible area; NaN when the row is not bound.
double top_of_row(ListViewState& state, std::uint64_t position) {
  for (const auto& [item, cell] : bound_rows(state)) {
    if (gtk_list_item_get_position(GTK_LIST_ITEM(item.get())) != position) continue;
    graphene_rect_t bounds;
    if (row_on_screen(gtk_widget_get_parent(cell)) &&
        gtk_widget_compute_bounds(gtk_widget_get_parent(cell), GTK_WIDGET(state.view.lock().get()),
                                  &bounds)) {
      return bounds.origin.y;
    }
  }
  return std::nan("");
}

GtkAdjustment* adjustment_of(ListViewState& state) {
  return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(state.scrolled.lock().get()));
}

TEST_F(NativeListTest, ScrollingToARowAndReportingTheFirstVisible) {
  qor_core::ListProps props = list_props(false);
  props.row_height = {0, 40};
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", props, 12);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 100;
  backend_.bind_list(list.get(), rows.callbacks());
  EXPECT_EQ(*rows.first_visible, (Positions{0})) << "told at once when bound";
  show(GTK_WIDGET(list.get()));
  ASSERT_TRUE(qor_testing::pump_until([&] { return !bound_positions(*state).empty(); }));
  settle();

  list_update(backend_, list, qor_core::ListUpdate::ScrollToRow{50});
  ASSERT_TRUE(qor_testing::pump_until([&] { return std::fabs(top_of_row(*state, 50)) < 1; }))
      << top_of_row(*state, 50);
  const double row_height = top_of_row(*state, 51) - top_of_row(*state, 50);
  EXPECT_NEAR(gtk_adjustment_get_value(adjustment_of(*state)), 50 * row_height, 1);
  // The report estimates from the row height the props give.
  EXPECT_EQ(rows.first_visible->back(),
            static_cast<std::uint64_t>(gtk_adjustment_get_value(adjustment_of(*state)) / 40));

  // Rows of uneven heights: the row still ends at the top.
  backend_.bind_list(list.get(), [&] {
    qor_core::ListCallbacks uneven = rows.callbacks();
    uneven.row_height = qor::share_fn<double(GObject*)>([](GObject* cell) {
      const auto position = list_records().row_positions.lookup(GTK_WIDGET(cell));
      return position && *position % 2 == 1 ? 120.0 : 40.0;
    });
    return uneven;
  }());
  settle();
  list_update(backend_, list, qor_core::ListUpdate::ScrollToRow{70});
  ASSERT_TRUE(qor_testing::pump_until([&] { return std::fabs(top_of_row(*state, 70)) < 1; }))
      << top_of_row(*state, 70);

  list_update(backend_, list, qor_core::ListUpdate::ScrollToEnd{});
  GtkAdjustment* adjustment = adjustment_of(*state);
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return gtk_adjustment_get_value(adjustment) ==
           gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
  }));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    const Positions shown = bound_positions(*state);
    return !shown.empty() && shown.back() == 99;
  }));
}

// A row appended at the end of a list scrolled there and selected with it, as a new item is: GTK
// binds it during the change and again for the selection that follows; it is filled once.
TEST_F(NativeListTest, ARowAppendedAndSelectedAtOnceIsFilledOnce) {
  qor_core::ListProps props = list_props(true);
  props.row_height = {0, 40};
  const GRef<GObject> list = backend_.create_node_widgets("qor.list", props, 12);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 100;
  backend_.bind_list(list.get(), rows.callbacks());
  show(GTK_WIDGET(list.get()));
  ASSERT_TRUE(qor_testing::pump_until([&] { return !bound_positions(*state).empty(); }));
  list_update(backend_, list, qor_core::ListUpdate::ScrollToEnd{});
  ASSERT_TRUE(qor_testing::pump_until([&] {
    const Positions shown = bound_positions(*state);
    return !shown.empty() && shown.back() == 99;
  }));
  settle();

  for (std::uint64_t added = 100; added < 103; ++added) {
    SCOPED_TRACE(added);
    rows.binds->clear();
    *rows.count = added + 1;
    list_update(backend_, list, qor_core::ListUpdate::Splice{added, 0, 1});
    list_update(backend_, list, qor_core::ListUpdate::Select{{added}});
    list_update(backend_, list, qor_core::ListUpdate::ScrollToRow{added});
    ASSERT_TRUE(qor_testing::pump_until([&] {
      const Positions shown = bound_positions(*state);
      return !shown.empty() && shown.back() == added;
    }));
    settle();
    EXPECT_EQ(std::count(rows.binds->begin(), rows.binds->end(), added), 1)
        << testing::PrintToString(*rows.binds);
    EXPECT_EQ(std::count(rows.binds->begin(), rows.binds->end(), added - 1), 0)
        << "the row selected before is bound again";
    EXPECT_EQ(gtk_single_selection_get_selected(
                  GTK_SINGLE_SELECTION(state->selection.lock().get())),
              added);
    expect_one_entry_per_bound_row(*state);
  }
}

// A move reaches the list as a removal and an insertion; GTK binds each row they shift once per
// change, and the row is filled once, at the position it ends at.
TEST_F(NativeListTest, ARowAMoveShiftsTwiceIsFilledOnce) {
  FakeList rows;
  *rows.count = 8;
  const GRef<GObject> list = show_bound_list(list_props(true), 15, rows.callbacks());
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  wait_every_row_bound(*state, 8);
  rows.binds->clear();
  // The row at 5 moved up to 1: the rows from 1 to 4 shift down one.
  list_update(backend_, list, qor_core::ListUpdate::Splice{5, 1, 0});
  list_update(backend_, list, qor_core::ListUpdate::Splice{1, 0, 1});
  ASSERT_TRUE(qor_testing::pump_until([&] { return !rows.binds->empty(); }));
  settle();
  Positions filled = *rows.binds;
  std::sort(filled.begin(), filled.end());
  EXPECT_TRUE(std::adjacent_find(filled.begin(), filled.end()) == filled.end())
      << "a row filled twice: " << testing::PrintToString(*rows.binds);
  for (const std::uint64_t moved : {1, 2, 3, 4, 5}) {
    EXPECT_TRUE(std::binary_search(filled.begin(), filled.end(), moved)) << moved;
  }
  EXPECT_EQ(bound_positions(*state), (Positions{0, 1, 2, 3, 4, 5, 6, 7}));
  expect_one_entry_per_bound_row(*state);
}

// Rows with keys: GTK binds every row after a change again, but a row that still shows the same
// key, where it was or where the change moved it, keeps what it shows and is not filled again;
// the rest are filled once, at their positions after the last change, and released first.
TEST_F(NativeListTest, ARowThatEndsWhereItWasWithItsKeyIsNotFilledAgain) {
  using Splice = qor_core::ListUpdate::Splice;
  const struct {
    const char* what;
    std::vector<Splice> splices;
    std::vector<std::uint64_t> keys_after;
    Positions filled;
  } cases[] = {
      // The rows between move up and keep their rows; the moved row lands in a row GTK made.
      {"a move down", {{1, 1, 0}, {3, 0, 1}}, {100, 102, 103, 101, 104, 105, 106, 107}, {3}},
      {"a move and its undo", {{1, 1, 0}, {3, 0, 1}, {3, 1, 0}, {1, 0, 1}},
       {100, 101, 102, 103, 104, 105, 106, 107}, {1}},
      // Every row after the deleted one moves up, showing the key it showed.
      {"a deletion", {{2, 1, 0}}, {100, 101, 103, 104, 105, 106, 107}, {}},
      {"an insertion", {{2, 0, 1}}, {100, 101, 200, 102, 103, 104, 105, 106, 107}, {2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeList rows;
    *rows.keys = {100, 101, 102, 103, 104, 105, 106, 107};
    *rows.count = rows.keys->size();
    const GRef<GObject> list = show_bound_list(list_props(true), 16, rows.callbacks());
    const auto state = list_view_state(GTK_WIDGET(list.get()));
    wait_every_row_bound(*state, 8);
    rows.binds->clear();
    *rows.releases = 0;
    *rows.keys = c.keys_after;
    *rows.count = c.keys_after.size();
    for (const Splice& splice : c.splices) list_update(backend_, list, splice);
    ASSERT_TRUE(qor_testing::pump_until([&] { return !state->sync_posted; }));
    settle();
    Positions filled = *rows.binds;
    std::sort(filled.begin(), filled.end());
    EXPECT_EQ(filled, c.filled);
    // Each row filled again left its old row first; a row GTK made new had none.
    EXPECT_LE(*rows.releases, filled.size());
    EXPECT_EQ(bound_positions(*state).size(), c.keys_after.size());
    expect_one_entry_per_bound_row(*state);
    for (const auto& [cell, key] : *state->shown_keys.borrow()) {
      const std::optional<std::uint32_t> position = list_records().row_positions.lookup(cell);
      ASSERT_TRUE(position);
      EXPECT_EQ(key, c.keys_after.at(*position)) << "the row at " << *position;
    }
  }
}

// A deletion tears the deleted row's cell down and sets a blank one up for the row that comes
// into view: that row is shown in the torn-down cell, whose row is bound again rather than built
// anew, and a torn-down cell no row takes has its row removed once the change is over.
TEST_F(NativeListTest, ACellADeletionTearsDownShowsTheRowThatComesIntoView) {
  using Splice = qor_core::ListUpdate::Splice;
  const struct {
    const char* what;
    std::size_t rows_before;
    Splice deletion;
    // Whether a row comes into view to take the torn-down cell.
    bool row_comes_into_view;
  } cases[] = {
      {"in the middle of a long list", 500, {5, 1, 0}, true},
      {"the last row of a short list", 4, {3, 1, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeList rows;
    for (std::uint64_t key = 0; key < c.rows_before; ++key) rows.keys->push_back(100 + key);
    *rows.count = rows.keys->size();
    auto cells = std::make_shared<std::vector<GObject*>>();
    auto removed = std::make_shared<std::vector<GObject*>>();
    qor_core::ListCallbacks callbacks = rows.callbacks();
    callbacks.bind_row = qor::share_fn<void(std::uint64_t, GObject*)>(
        [cells, log = rows.binds](std::uint64_t position, GObject* cell) {
          log->push_back(position);
          cells->push_back(cell);
        });
    callbacks.remove_row =
        qor::share_fn<void(GObject*)>([removed](GObject* cell) { removed->push_back(cell); });
    const GRef<GObject> list = show_bound_list(list_props(true), 16, std::move(callbacks));
    const auto state = list_view_state(GTK_WIDGET(list.get()));
    ASSERT_TRUE(qor_testing::pump_until([&] { return !bound_positions(*state).empty(); }));
    settle();
    // The cells GTK holds now, by the key each shows.
    std::map<std::uint64_t, GtkWidget*> cell_of_key;
    for (const auto& [cell, key] : *state->shown_keys.borrow()) cell_of_key[key] = cell;
    const std::uint64_t deleted_key = (*rows.keys)[c.deletion.position];
    ASSERT_TRUE(cell_of_key.contains(deleted_key));
    GtkWidget* deleted_cell = cell_of_key[deleted_key];
    const std::size_t shown_before = bound_positions(*state).size();
    rows.binds->clear();
    cells->clear();
    removed->clear();
    rows.keys->erase(rows.keys->begin() + static_cast<std::ptrdiff_t>(c.deletion.position));
    *rows.count = rows.keys->size();
    list_update(backend_, list, c.deletion);
    ASSERT_TRUE(qor_testing::pump_until([&] { return !state->sync_posted; }));
    settle();
    ASSERT_TRUE(qor_testing::pump_until([&] { return state->parked_cells.empty(); }));
    // Every row shows the row of the key at its place.
    for (const auto& [cell, key] : *state->shown_keys.borrow()) {
      const std::optional<std::uint32_t> position = list_records().row_positions.lookup(cell);
      ASSERT_TRUE(position);
      EXPECT_EQ(key, rows.keys->at(*position)) << "the row at " << *position;
    }
    expect_one_entry_per_bound_row(*state);
    const bool refilled = std::find(cells->begin(), cells->end(), reinterpret_cast<GObject*>(deleted_cell)) !=
                          cells->end();
    if (c.row_comes_into_view) {
      EXPECT_EQ(bound_positions(*state).size(), shown_before);
      EXPECT_TRUE(refilled) << "the row that came into view is shown in a new cell";
      EXPECT_TRUE(removed->empty());
      for (GObject* cell : *cells) {
        EXPECT_TRUE(cell == reinterpret_cast<GObject*>(deleted_cell) ||
                    std::any_of(cell_of_key.begin(), cell_of_key.end(),
                                [cell](const auto& entry) { return reinterpret_cast<GObject*>(entry.second) == cell; }))
            << "a row was filled in a cell made for it";
      }
    } else {
      EXPECT_FALSE(refilled);
      EXPECT_EQ(*removed, std::vector<GObject*>{reinterpret_cast<GObject*>(deleted_cell)});
    }
  }
}

// The list's own selection moves without binding a row again: GTK binds the rows whose
// selected state changes once more, each to the item it already shows, and those rows keep what
// the tree bound. A selection made in the widget (a click) still reaches the tree.
TEST_F(NativeListTest, TheListsOwnSelectionBindsNoRowAgain) {
  FakeList rows;
  *rows.count = 6;
  const GRef<GObject> list = show_bound_list(list_props(true), 14, rows.callbacks());
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  wait_every_row_bound(*state, 6);
  auto* selection = GTK_SINGLE_SELECTION(state->selection.lock().get());
  const struct {
    const char* what;
    std::vector<std::uint64_t> select;
    guint selected;
  } steps[] = {
      {"a first row", {2}, 2}, {"another row", {4}, 4}, {"none", {}, GTK_INVALID_LIST_POSITION}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    rows.binds->clear();
    list_update(backend_, list, qor_core::ListUpdate::Select{step.select});
    ASSERT_TRUE(qor_testing::pump_until(
        [&] { return gtk_single_selection_get_selected(selection) == step.selected; }));
    settle();
    EXPECT_EQ(*rows.binds, Positions{});
    EXPECT_EQ(bound_positions(*state), (Positions{0, 1, 2, 3, 4, 5}));
    expect_one_entry_per_bound_row(*state);
  }
  EXPECT_TRUE(events_for(14).empty());

  gtk_single_selection_set_selected(selection, 3);
  EXPECT_EQ(events_for(14), (std::vector<TreeEvent>{TreeEvent::Selected{3}}));
  settle();
  EXPECT_EQ(bound_positions(*state), (Positions{0, 1, 2, 3, 4, 5}));
  expect_one_entry_per_bound_row(*state);
}

// A row added and selected in a frame is in the list that frame paints, selected: not one frame
// or more behind the rest of the window. Made before the frame's ticks (where GTK hands input to
// the widgets), it is in the list before the frame's layout starts, so the window is laid out
// once; made in a tick, the frame's layout takes it in.
TEST_F(NativeListTest, ARowAddedAndSelectedInAFrameIsShownByThatFrame) {
  enum class ChangedAt : std::uint8_t { BeforeTheTicks, InATick };
  for (const ChangedAt at : {ChangedAt::BeforeTheTicks, ChangedAt::InATick}) {
    SCOPED_TRACE(at == ChangedAt::InATick ? "in a tick" : "before the ticks");
    FakeList rows;
    *rows.count = 5;
    const GRef<GObject> list = show_bound_list(list_props(true), 14, rows.callbacks());
    const auto state = list_view_state(GTK_WIDGET(list.get()));

    struct Frame {
      std::function<void()> change;
      ListViewState* state = nullptr;
      bool changed = false;
      bool done = false;
      guint rows_at_layout = 0;
      guint shown_rows = 0;
      guint selected = GTK_INVALID_LIST_POSITION;
    } frame;
    frame.state = state.get();
    frame.change = [&] {
      *rows.count = 6;
      list_update(backend_, list, qor_core::ListUpdate::Splice{5, 0, 1});
      list_update(backend_, list, qor_core::ListUpdate::Select{{5}});
      frame.changed = true;
    };
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    using Phase = void (*)(GdkFrameClock*, gpointer);
    const Phase change = +[](GdkFrameClock*, gpointer data) {
      auto* f = static_cast<Frame*>(data);
      if (!f->changed) f->change();
    };
    const Phase layout = +[](GdkFrameClock*, gpointer data) {
      auto* f = static_cast<Frame*>(data);
      if (f->changed && !f->done && f->rows_at_layout == 0) {
        f->rows_at_layout = model_size(*f->state);
      }
    };
    const Phase painted = +[](GdkFrameClock*, gpointer data) {
      auto* f = static_cast<Frame*>(data);
      if (!f->changed || f->done) return;
      f->shown_rows = model_size(*f->state);
      f->selected = gtk_single_selection_get_selected(
          GTK_SINGLE_SELECTION(f->state->selection.lock().get()));
      f->done = true;
    };
    std::vector<gulong> handlers{g_signal_connect(clock, "layout", G_CALLBACK(layout), &frame),
                                 g_signal_connect(clock, "after-paint", G_CALLBACK(painted),
                                                  &frame)};
    if (at == ChangedAt::BeforeTheTicks) {
      handlers.push_back(g_signal_connect(clock, "before-paint", G_CALLBACK(change), &frame));
    } else {
      gtk_widget_add_tick_callback(
          window_,
          +[](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
            auto* f = static_cast<Frame*>(data);
            if (!f->changed) f->change();
            return G_SOURCE_REMOVE;
          },
          &frame, nullptr);
    }
    gtk_widget_queue_draw(window_);
    const bool was_painted = qor_testing::pump_until([&] { return frame.done; });
    for (const gulong handler : handlers) g_signal_handler_disconnect(clock, handler);
    ASSERT_TRUE(was_painted);
    if (at == ChangedAt::BeforeTheTicks) {
      EXPECT_EQ(frame.rows_at_layout, 6u);
    }
    EXPECT_EQ(frame.shown_rows, 6u);
    EXPECT_EQ(frame.selected, 5u);
  }
}

// What a change asks of the list is in the frame that follows it, not one frame later: a reload
// (the rows a new filter leaves) and a row added, selected and scrolled to; made while input is
// handled (between frames, at the priority GDK hands input to the widgets) or as a frame begins.
TEST_F(NativeListTest, AChangeIsShownWholeByTheFrameAfterIt) {
  enum class Change : std::uint8_t { Reload, AddSelectAndScroll };
  enum class MadeAt : std::uint8_t { BetweenFrames, AsAFrameBegins };
  struct Case {
    Change kind;
    MadeAt at;
  };
  for (const Case test : {Case{Change::Reload, MadeAt::BetweenFrames},
                          Case{Change::Reload, MadeAt::AsAFrameBegins},
                          Case{Change::AddSelectAndScroll, MadeAt::BetweenFrames},
                          Case{Change::AddSelectAndScroll, MadeAt::AsAFrameBegins}}) {
    const Change kind = test.kind;
    SCOPED_TRACE(kind == Change::Reload ? "reload" : "add, select and scroll");
    SCOPED_TRACE(test.at == MadeAt::AsAFrameBegins ? "as a frame begins" : "between frames");
    qor_core::ListProps props = list_props(true);
    props.row_height = {0, 40};
    FakeList rows;
    *rows.count = 100;
    const GRef<GObject> list = show_bound_list(props, 15, rows.callbacks());
    const auto state = list_view_state(GTK_WIDGET(list.get()));

    struct Frame {
      std::function<void()> change;
      ListViewState* state = nullptr;
      GtkWidget* window = nullptr;
      bool changed = false;
      bool done = false;
      guint shown_rows = 0;
      guint selected = GTK_INVALID_LIST_POSITION;
      Positions on_screen;
      int layouts = 0;  // the frame's layout passes
    } frame;
    frame.state = state.get();
    frame.window = window_;
    frame.change = [&] {
      if (kind == Change::Reload) {
        *rows.count = 3;
        list_update(backend_, list, qor_core::ListUpdate::Reload{});
        return;
      }
      *rows.count = 101;
      list_update(backend_, list, qor_core::ListUpdate::Splice{100, 0, 1});
      list_update(backend_, list, qor_core::ListUpdate::Select{{100}});
      list_update(backend_, list, qor_core::ListUpdate::ScrollToRow{100});
    };
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
    const gulong painted = g_signal_connect(
        clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
          auto* f = static_cast<Frame*>(data);
          if (!f->changed || f->done) return;
          f->shown_rows = model_size(*f->state);
          f->selected = gtk_single_selection_get_selected(
              GTK_SINGLE_SELECTION(f->state->selection.lock().get()));
          for (const auto& [item, cell] : bound_rows(*f->state)) {
            if (row_on_screen(gtk_widget_get_parent(cell))) {
              f->on_screen.push_back(gtk_list_item_get_position(GTK_LIST_ITEM(item.get())));
            }
          }
          f->done = true;
        }),
        &frame);
    const gulong laid_out =
        g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer data) {
                           auto* f = static_cast<Frame*>(data);
                           if (f->changed && !f->done) ++f->layouts;
                         }),
                         &frame);
    // The window echoes the input in the frame. The focus is elsewhere than in the list, as
    // after a click on the add button: a list holding the focus scrolls its own way (GTK would
    // move the focus along with its scroll), and a window made active on a busy machine may
    // have given the list the focus by now.
    const auto make = +[](gpointer data) -> gboolean {
      auto* f = static_cast<Frame*>(data);
      if (f->changed) return G_SOURCE_REMOVE;
      gtk_window_set_focus(GTK_WINDOW(f->window), nullptr);
      f->change();
      gtk_widget_queue_draw(f->window);
      f->changed = true;
      return G_SOURCE_REMOVE;
    };
    gulong begins = 0;
    if (test.at == MadeAt::AsAFrameBegins) {
      begins = g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(make), &frame);
      gtk_widget_queue_draw(window_);
    } else {
      g_idle_add_full(G_PRIORITY_DEFAULT, make, &frame, nullptr);
    }
    const bool was_painted = qor_testing::pump_until([&] { return frame.done; });
    g_signal_handler_disconnect(clock, painted);
    g_signal_handler_disconnect(clock, laid_out);
    if (begins != 0) g_signal_handler_disconnect(clock, begins);
    ASSERT_TRUE(was_painted);
    // Made between frames, the change is laid out once: the row GTK scrolled to is looked at
    // where that layout put it, with no second layout of the window.
    if (test.at == MadeAt::BetweenFrames) {
      EXPECT_EQ(frame.layouts, 1);
    }
    if (kind == Change::Reload) {
      EXPECT_EQ(frame.shown_rows, 3u);
      EXPECT_EQ(frame.on_screen, (Positions{0, 1, 2}));
    } else {
      EXPECT_EQ(frame.shown_rows, 101u);
      EXPECT_EQ(frame.selected, 100u);
      ASSERT_FALSE(frame.on_screen.empty());
      EXPECT_EQ(frame.on_screen.back(), 100u) << testing::PrintToString(frame.on_screen);
    }
    settle();
  }
}

TEST_F(NativeListTest, ThePinnedHeaderFollowsTheSections) {
  const GRef<GObject> list =
      backend_.create_node_widgets("qor.list", list_props(false, false, true), 13);
  const auto state = list_view_state(GTK_WIDGET(list.get()));
  FakeList rows;
  *rows.count = 40;
  backend_.bind_list(list.get(), rows.callbacks({0, 10, 20, 30}));
  show(GTK_WIDGET(list.get()));
  ASSERT_TRUE(qor_testing::pump_until([&] { return !bound_positions(*state).empty(); }));
  settle();
  EXPECT_TRUE(rows.copies->empty()) << "the first header is fully visible";
  GtkWidget* overlay = GTK_WIDGET(list.get());
  GtkWidget* cell = GTK_WIDGET(state->pinned->cell.lock().get());
  const auto cell_top = [&] {
    graphene_rect_t bounds;
    return gtk_widget_compute_bounds(cell, overlay, &bounds) ? bounds.origin.y : -1000.0f;
  };

  GtkAdjustment* adjustment = adjustment_of(*state);
  // Scrolls to `value`, again on each turn until the list holds it: before its first full
  // layout the adjustment may still clamp it.
  const auto hold_at = [&](double value) {
    if (gtk_adjustment_get_value(adjustment) != value) gtk_adjustment_set_value(adjustment, value);
  };
  const auto where = [&] {
    return testing::Message() << "value " << gtk_adjustment_get_value(adjustment) << " upper "
                              << gtk_adjustment_get_upper(adjustment) << " page "
                              << gtk_adjustment_get_page_size(adjustment) << " copies "
                              << testing::PrintToString(*rows.copies) << " bound "
                              << state->pinned->placement.bound_header.value_or(999);
  };
  ASSERT_TRUE(qor_testing::pump_until([&] {
    hold_at(10);
    return rows.copies->size() == 1;
  })) << where();
  settle();
  EXPECT_EQ(*rows.copies, (Positions{0}));
  // The copy is placed by the layout after its rebind, which a busy machine may draw late.
  EXPECT_TRUE(qor_testing::pump_until([&] {
    hold_at(10);
    return cell_top() == 0;
  })) << "copy at " << cell_top() << ", " << where();

  // Where header 10 sits in the list's content.
  const double header_10 = gtk_adjustment_get_value(adjustment) + top_of_row(*state, 10);
  ASSERT_FALSE(std::isnan(header_10));
  // Into the next section: one rebind, however many layouts come first.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    hold_at(header_10 + 5);
    return rows.copies->size() == 2;
  })) << where();
  settle();
  EXPECT_EQ(*rows.copies, (Positions{0, 10}));
  EXPECT_EQ(state->pinned->placement.bound_header, 10u);
  EXPECT_EQ(rows.first_visible->back(), 10u);

  // Back above header 10, whose top is then 20 below the list's top: the copy of header 0 is
  // pushed up by 20.
  ASSERT_TRUE(qor_testing::pump_until([&] {
    hold_at(header_10 - 20);
    return rows.copies->size() == 3;
  })) << where();
  settle();
  EXPECT_EQ(rows.copies->back(), 0u);
  EXPECT_TRUE(qor_testing::pump_until([&] {
    hold_at(header_10 - 20);
    return cell_top() == -20;
  })) << "copy at " << cell_top() << ", " << where();

  // Scrolling to a row under a pinned header stops one header height above it.
  list_update(backend_, list, qor_core::ListUpdate::ScrollToRow{15});
  ASSERT_TRUE(qor_testing::pump_until([&] { return std::fabs(top_of_row(*state, 15) - 40) < 1; }))
      << top_of_row(*state, 15) << " value " << gtk_adjustment_get_value(adjustment) << " upper "
      << gtk_adjustment_get_upper(adjustment) << " page "
      << gtk_adjustment_get_page_size(adjustment) << " header " << pinned_header_height(*state, 15);
  list_update(backend_, list, qor_core::ListUpdate::ScrollToRow{0});
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_adjustment_get_value(adjustment) == 0; }));
}

// Changes of the rows that move no scroll (rows renamed, headers changed, rows spliced above or
// at the top) while the list is scrolled into a section: once the change is drawn, the copy shows
// the header of the top row's section, bound again since its row may have changed, and sits at
// the top. The same for a change that comes while a rebind for the next section is pending.
TEST_F(NativeListTest, ThePinnedHeaderFollowsChangesOfTheRows) {
  using Splice = qor_core::ListUpdate::Splice;
  struct Case {
    std::string_view name;
    // Scrolled to this row's top, 10 more, before the change: into section 10, or onto header
    // 20 for a change made while the rebind to it is pending.
    std::uint64_t scrolled_to;
    bool while_rebind_pending;
    // The change: the rows' headers and count after it, and the splice (none: a reload).
    Positions headers;
    std::uint64_t count;
    std::optional<Splice> splice;
    // The header pinned once it is drawn.
    std::uint64_t pinned;
  };
  const std::vector<Case> cases = {
      {"the rows renamed", 14, false, {0, 10, 20, 30}, 40, std::nullopt, 10},
      {"a row above the top becomes a header", 14, false, {0, 10, 12, 20, 30}, 40, std::nullopt,
       12},
      {"the pinned header becomes a row", 14, false, {0, 20, 30}, 40, std::nullopt, 0},
      {"rows inserted above the top", 14, false, {0, 13, 23, 33}, 43, Splice{2, 0, 3}, 13},
      {"rows removed above the top", 14, false, {0, 7, 17, 27}, 37, Splice{2, 3, 0}, 7},
      {"rows inserted at the top row", 14, false, {0, 10, 22, 32}, 42, Splice{14, 0, 2}, 10},
      {"the next section's header becomes a row while its copy is pending",
       20,
       true,
       {0, 10, 18, 30},
       40,
       std::nullopt,
       18},
  };
  std::uint64_t node = 300;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GRef<GObject> list =
        backend_.create_node_widgets("qor.list", list_props(false, false, true), ++node);
    const auto state = list_view_state(GTK_WIDGET(list.get()));
    FakeList rows;
    *rows.count = 40;
    backend_.bind_list(list.get(), rows.callbacks({0, 10, 20, 30}));
    show(GTK_WIDGET(list.get()));
    ASSERT_TRUE(qor_testing::pump_until([&] { return !bound_positions(*state).empty(); }));
    GtkWidget* overlay = GTK_WIDGET(list.get());
    GtkWidget* cell = GTK_WIDGET(state->pinned->cell.lock().get());
    const auto cell_top = [&] {
      graphene_rect_t bounds;
      return gtk_widget_compute_bounds(cell, overlay, &bounds) ? bounds.origin.y : -1000.0f;
    };
    GtkAdjustment* adjustment = adjustment_of(*state);
    const auto where = [&] {
      return testing::Message() << "value " << gtk_adjustment_get_value(adjustment) << " upper "
                                << gtk_adjustment_get_upper(adjustment) << " copies "
                                << testing::PrintToString(*rows.copies) << " bound "
                                << state->pinned->placement.bound_header.value_or(999)
                                << " copy at " << cell_top();
    };
    // Rows are 40 high: the list's first layout may still clamp the value, which is set again
    // until it holds.
    const double value = 40.0 * static_cast<double>(c.scrolled_to) + 10;
    const auto hold_at = [&](double at) {
      if (gtk_adjustment_get_value(adjustment) != at) gtk_adjustment_set_value(adjustment, at);
    };
    if (c.while_rebind_pending) {
      // Section 10's copy first, so that the scroll to header 20 asks for a rebind.
      ASSERT_TRUE(qor_testing::pump_until([&] {
        hold_at(410);
        return state->pinned->placement.bound_header == 10u && cell_top() == 0;
      })) << where();
      // The change comes once the placement asked for the rebind, before it runs.
      ASSERT_TRUE(qor_testing::pump_until([&] {
        hold_at(value);
        return state->pinned->placement.pending_header == 20u;
      })) << where();
    } else {
      ASSERT_TRUE(qor_testing::pump_until([&] {
        hold_at(value);
        return state->pinned->placement.bound_header == 10u && cell_top() == 0;
      })) << where();
    }
    const std::size_t copies = rows.copies->size();
    *rows.headers = c.headers;
    *rows.count = c.count;
    if (c.splice) {
      list_update(backend_, list, *c.splice);
    } else {
      list_update(backend_, list, qor_core::ListUpdate::Reload{});
    }
    // Nothing scrolls from here on: the placement follows the rows alone.
    EXPECT_TRUE(qor_testing::pump_until([&] {
      return rows.copies->size() > copies && rows.copies->back() == c.pinned &&
             state->pinned->placement.bound_header == c.pinned &&
             !state->pinned->placement.pending_header && cell_top() == 0;
    })) << where();
    if (!c.splice) {
      EXPECT_EQ(gtk_adjustment_get_value(adjustment), value) << "no scroll moved";
    }
  }
}

// Tree views ---------------------------------------------------------------------------------

// Rows 1 (children 10, 11), 2, 3 (a header), 5 (may have children, has none); 10 has 100.
qor_core::TreeViewCallbacks tree_callbacks(std::shared_ptr<Positions> realised) {
  static const std::map<std::uint64_t, Positions> children{
      {0, {1, 2, 3, 5}}, {1, {10, 11}}, {10, {100}}, {5, {}}};
  qor_core::TreeViewCallbacks c;
  c.child_count = qor::share_fn<std::size_t(std::optional<std::uint64_t>)>(
      [](std::optional<std::uint64_t> parent) -> std::size_t {
        const auto found = children.find(parent.value_or(0));
        return found == children.end() ? 0 : found->second.size();
      });
  c.child_at = qor::share_fn<std::uint64_t(std::optional<std::uint64_t>, std::size_t)>(
      [](std::optional<std::uint64_t> parent, std::size_t i) {
        return children.at(parent.value_or(0)).at(i);
      });
  c.has_children =
      qor::share_fn<bool(std::uint64_t)>([](std::uint64_t key) { return children.contains(key); });
  c.is_header = qor::share_fn<bool(std::uint64_t)>([](std::uint64_t key) { return key == 3; });
  c.realize_row = qor::share_fn<void(std::uint64_t, GObject*)>(
      [realised](std::uint64_t key, GObject*) { realised->push_back(key); });
  c.park_row = qor::share_fn<void(GObject*)>([](GObject*) {});
  c.row_height = qor::share_fn<double(GObject*)>([](GObject*) { return 30.0; });
  return c;
}

std::vector<std::string> tree_rows(TreeViewState& state) {
  std::vector<std::string> rows;
  GListModel* model = G_LIST_MODEL(state.tree_model.lock().get());
  for (guint i = 0; i < g_list_model_get_n_items(model); ++i) {
    const auto row =
        GRef<GtkTreeListRow>::adopt(GTK_TREE_LIST_ROW(g_list_model_get_item(model, i)));
    const auto item =
        GRef<GtkStringObject>::adopt(GTK_STRING_OBJECT(gtk_tree_list_row_get_item(row.get())));
    std::string text = gtk_string_object_get_string(item.get());
    if (gtk_tree_list_row_get_expanded(row.get())) text += "+";
    rows.push_back(text);
  }
  return rows;
}

void tree_update(GtkBackend& backend, const GRef<GObject>& tree,
                 qor_core::TreeUpdate::Payload payload) {
  backend.update_node_widgets(tree.get(), qor_core::NativeKind::Tree, "qor.tree",
                              qor_core::TreeUpdate{std::move(payload)}, nullptr);
}

TEST_F(NativeListTest, TreeViewsMirrorTheExpansionAndSelectionTheCoreOwns) {
  const GRef<GObject> tree = backend_.create_node_widgets("qor.tree", qor_core::TreeProps{}, 40);
  const auto state = tree_view_state(GTK_WIDGET(tree.get()));
  ASSERT_TRUE(state);
  // Both wanted before the rows exist: expanding 1 shows 10, which the same walk expands.
  using U = qor_core::TreeUpdate;
  tree_update(backend_, tree, U::Expand{1, true});
  tree_update(backend_, tree, U::Expand{10, true});
  tree_update(backend_, tree, U::Select{{99}});
  auto realised = std::make_shared<Positions>();
  backend_.bind_tree(tree.get(), tree_callbacks(realised));
  ASSERT_TRUE(qor_testing::pump_until([&] { return static_cast<bool>(state->tree_model.lock()); }));
  settle();
  EXPECT_EQ(tree_rows(*state), (std::vector<std::string>{"1+", "10+", "100", "11", "2", "3", "5"}));
  GtkSelectionModel* selection = gtk_list_view_get_model(GTK_LIST_VIEW(state->view.lock().get()));
  EXPECT_FALSE(gtk_selection_model_is_selected(selection, 0)) << "key 99 names no row";
  GtkBitset* none = gtk_selection_model_get_selection(selection);
  EXPECT_TRUE(gtk_bitset_is_empty(none));
  gtk_bitset_unref(none);

  tree_update(backend_, tree, U::Select{{2}});
  ASSERT_TRUE(
      qor_testing::pump_until([&] { return gtk_selection_model_is_selected(selection, 4); }));
  EXPECT_TRUE(events_for(40).empty()) << "the backend's own syncs are not reported";

  show(GTK_WIDGET(tree.get()));
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return std::find(realised->begin(), realised->end(), 5u) != realised->end(); }));
  // A row whose child count is 0 can still expand: its child model is empty.
  const auto five = GRef<GtkTreeListRow>::adopt(
      GTK_TREE_LIST_ROW(g_list_model_get_item(G_LIST_MODEL(selection), 6)));
  EXPECT_TRUE(gtk_tree_list_row_is_expandable(five.get()));
  gtk_tree_list_row_set_expanded(five.get(), TRUE);
  EXPECT_EQ(tree_rows(*state).size(), 7u);
  EXPECT_EQ(events_for(40), (std::vector<TreeEvent>{TreeEvent::RowExpanded{5, true}}));

  // The header row is bound neither selectable nor activatable.
  std::size_t checked = 0;
  GtkWidget* view = GTK_WIDGET(state->view.lock().get());
  for (GtkWidget* child = gtk_widget_get_first_child(view); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    GtkWidget* expander = gtk_widget_get_first_child(child);
    if (expander == nullptr || !GTK_IS_TREE_EXPANDER(expander)) continue;
    GtkWidget* cell = gtk_tree_expander_get_child(GTK_TREE_EXPANDER(expander));
    const std::optional<std::uint64_t> key = list_records().row_keys.lookup(cell);
    if (!key) continue;
    ++checked;
    // GTK marks the rows a list item lets activate.
    EXPECT_EQ(gtk_widget_has_css_class(child, "activatable"), *key != 3) << *key;
  }
  EXPECT_EQ(checked, 7u);

  // A secondary press over a row asks that row's menu builder.
  GtkWidget* first_host = nullptr;
  for (GtkWidget* child = gtk_widget_get_first_child(view); child != nullptr && !first_host;
       child = gtk_widget_get_next_sibling(child)) {
    GtkWidget* expander = gtk_widget_get_first_child(child);
    if (expander == nullptr || !GTK_IS_TREE_EXPANDER(expander)) continue;
    GtkWidget* cell = gtk_tree_expander_get_child(GTK_TREE_EXPANDER(expander));
    if (list_records().row_keys.lookup(cell) == 2u) first_host = cell;
  }
  ASSERT_NE(first_host, nullptr);
  std::vector<std::pair<double, double>> asked;
  menu_records().context_menu_builders.insert(
      first_host,
      qor::share_fn<std::vector<qor_core::MenuItem>(double, double)>([&](double x, double y) {
        asked.emplace_back(x, y);
        return std::vector<qor_core::MenuItem>{};
      }));
  graphene_point_t at;
  const graphene_point_t inside = GRAPHENE_POINT_INIT(20, 5);
  ASSERT_TRUE(gtk_widget_compute_point(first_host, view, &inside, &at));
  for (const auto& controller : qor_testing::widget_controllers(view)) {
    if (GTK_IS_GESTURE_CLICK(controller.get())) {
      g_signal_emit_by_name(controller.get(), "pressed", 1, double{at.x}, double{at.y});
    }
  }
  // Asked on the press, before any release; the row's builder sees the point in the row's own
  // coordinates.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NEAR(asked[0].first, 20, 1e-3);
  EXPECT_NEAR(asked[0].second, 5, 1e-3);
}

// Rows of a tree whose props fix the row height are given that height with their width; rows of
// any other tree only their width, and are measured.
TEST_F(NativeListTest, TreeRowsOfAFixedHeightAreSizedByTheView) {
  struct Sizes {
    std::vector<double> widths;
    std::vector<std::pair<double, double>> sizes;
  };
  auto mount = [&](qor_core::RowHeightSpec height, std::uint64_t node) {
    auto sizes = std::make_shared<Sizes>();
    qor_core::TreeProps props;
    props.row_height = height;
    const GRef<GObject> tree = backend_.create_node_widgets("qor.tree", props, node);
    qor_core::TreeViewCallbacks c = tree_callbacks(std::make_shared<Positions>());
    c.row_width = qor::share_fn<void(GObject*, double)>(
        [sizes](GObject*, double width) { sizes->widths.push_back(width); });
    c.row_size = qor::share_fn<void(GObject*, double, double)>(
        [sizes](GObject*, double width, double h) { sizes->sizes.emplace_back(width, h); });
    backend_.bind_tree(tree.get(), std::move(c));
    return std::pair{tree, sizes};
  };
  const auto [fixed, fixed_sizes] = mount(qor_core::RowHeightSpec{0, 36.0}, 41);
  show(GTK_WIDGET(fixed.get()));
  ASSERT_TRUE(qor_testing::pump_until([sizes = fixed_sizes] { return !sizes->sizes.empty(); }));
  EXPECT_TRUE(fixed_sizes->widths.empty());
  for (const auto& [width, height] : fixed_sizes->sizes) {
    EXPECT_GT(width, 0.0);
    EXPECT_EQ(height, 36.0);
  }

  // A fixed height below 1 is raised to 1.
  const auto [thin, thin_sizes] = mount(qor_core::RowHeightSpec{0, 0.2}, 42);
  show(GTK_WIDGET(thin.get()));
  ASSERT_TRUE(qor_testing::pump_until([sizes = thin_sizes] { return !sizes->sizes.empty(); }));
  EXPECT_EQ(thin_sizes->sizes.front().second, 1.0);

  const auto [measured, measured_sizes] = mount(qor_core::RowHeightSpec{}, 43);
  show(GTK_WIDGET(measured.get()));
  ASSERT_TRUE(qor_testing::pump_until([sizes = measured_sizes] { return !sizes->widths.empty(); }));
  EXPECT_TRUE(measured_sizes->sizes.empty());
}

// Lists through a real tree -------------------------------------------------------------------

// A label row moved to another row: its text follows.
struct LoggingHandle final : qor_core::RowHandle {
  LoggingHandle(std::shared_ptr<Positions> log, NodeId label) : log(std::move(log)), label(label) {}
  void rebind(std::uint64_t row) override {
    log->push_back(row);
    qor_core::with_tree([&](qor_core::Tree& t) {
      qor_core::TreeNodeProps(t).update_props(
          label, qor_core::LabelUpdate{qor_core::LabelUpdate::Text{"row " + std::to_string(row)}},
          false);
    });
  }
  std::shared_ptr<Positions> log;
  NodeId label;
};

class TreeListTest : public NativeListTest {
 protected:
  void SetUp() override {
    content_ = GRef<GObject>::retain(G_OBJECT(gtk_fixed_new()));
    qor_core::install_tree(
        std::make_unique<qor_core::Tree>(std::make_unique<GtkBackend>(), content_, 400, 600));
    NativeListTest::SetUp();
  }
  void TearDown() override {
    NativeListTest::TearDown();
    qor_core::install_tree(nullptr);
  }

  // A list of `count` label rows ("row <n>"), each bind logged in `binds`.
  qor_core::ListSource label_rows(std::size_t count) {
    qor_core::ListSource s;
    s.measure_rows = 0;
    s.row_height = 30;
    s.row_count = qor::share_fn<std::size_t()>([count] { return count; });
    s.row_key = qor::share_fn<std::optional<std::uint64_t>(std::size_t)>(
        [](std::size_t row) { return std::optional<std::uint64_t>(row); });
    s.build_row = qor::share_fn<qor_core::BuiltRow(std::size_t, NodeId)>(
        [log = binds](std::size_t row, NodeId cell) {
          log->push_back(row);
          qor_reactive::OwnerKey owner = qor_reactive::create_child_owner();
          NodeId label;
          qor_reactive::with_owner(owner, [&] {
            qor_core::with_tree([&](qor_core::Tree& t) {
              qor_core::LabelProps props;
              props.text = "row " + std::to_string(row);
              label = qor_core::TreeStructure(t).create_node(
                  "qor.label", props, std::make_shared<const qor_core::LeafLayout>(), {}, true,
                  false, owner);
              qor_core::TreeStructure(t).append_child(cell, label);
            });
          });
          return qor_core::BuiltRow{owner, std::make_shared<LoggingHandle>(log, label)};
        });
    return s;
  }

  NodeId mount_list(std::size_t count) {
    const NodeId list = qor_core::with_tree([&](qor_core::Tree& t) {
      return qor_core::TreeStructure(t).create_node("qor.list", list_props(true), nullptr, {}, true,
                                                    false, {});
    });
    qor_core::bind_list_rows(list, label_rows(count));
    return list;
  }
  GtkWidget* widget_of(NodeId list) {
    return GTK_WIDGET(qor_core::with_tree([&](qor_core::Tree& t) {
                        return qor_core::TreeStructure(t).native_handle(list);
                      })->get());
  }
  void unmount(NodeId list) {
    gtk_window_set_child(GTK_WINDOW(window_), nullptr);
    qor_core::with_tree([&](qor_core::Tree& t) {
      qor_core::TreeStructure(t).detach(list);
      qor_core::TreeLayout(t).commit_layout();
    });
  }

  // Scrolls page by page to the end, checking the registry at every stop. It waits for what it
  // checks, the scroll range and then each page's frame, not for a time in which a loaded machine
  // may draw no frame at all.
  void scroll_through(ListViewState& state, int pages = -1) {
    const GRef<GObject> scrolled = state.scrolled.lock();
    ASSERT_TRUE(scrolled);
    GtkAdjustment* adjustment =
        gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled.get()));
    ASSERT_TRUE(qor_testing::pump_until([&] {
      return gtk_adjustment_get_page_size(adjustment) > 0 &&
             gtk_adjustment_get_upper(adjustment) > gtk_adjustment_get_page_size(adjustment);
    })) << "the list never got more rows than it shows";
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(scrolled.get()));
    ASSERT_NE(clock, nullptr);
    for (int page = 0; pages < 0 || page < pages; ++page) {
      const double limit =
          gtk_adjustment_get_upper(adjustment) - gtk_adjustment_get_page_size(adjustment);
      const double value = gtk_adjustment_get_value(adjustment);
      if (value >= limit) break;
      const gint64 frame = gdk_frame_clock_get_frame_counter(clock);
      gtk_adjustment_set_value(adjustment,
                               std::min(value + gtk_adjustment_get_page_size(adjustment), limit));
      // The rows of the new page are bound when the frame after the change lays the list out.
      ASSERT_TRUE(qor_testing::pump_until(
          [&] { return gdk_frame_clock_get_frame_counter(clock) >= frame + 2; }));
      expect_one_entry_per_bound_row(state);
    }
  }

  GRef<GObject> content_;
  std::shared_ptr<Positions> binds = std::make_shared<Positions>();
};

TEST_F(TreeListTest, ScrollingBindsEachVisibleRowOnceWithOneEntryPerBoundRow) {
  const NodeId list = mount_list(1000);
  GtkWidget* outer = widget_of(list);
  const auto state = list_view_state(outer);
  show(outer);
  ASSERT_TRUE(qor_testing::pump_until([&] { return !binds->empty(); }));
  settle();
  scroll_through(*state);
  ASSERT_FALSE(binds->empty());
  std::map<std::uint64_t, int> per_row;
  for (std::uint64_t row : *binds) ++per_row[row];
  for (const auto& [row, times] : per_row) EXPECT_EQ(times, 1) << "row " << row;
  EXPECT_EQ(per_row.size(), 1000u) << "every row was shown on the way to the end";
  // GTK 4.8 keeps about 200 rows around the visible ones; the rest were unbound.
  EXPECT_LT(bound_positions(*state).size(), 300u) << "rows that left were unbound";
  const Positions shown = bound_positions(*state);
  EXPECT_EQ(shown.back(), 999u);
  // The row cells hold the tree's labels.
  GtkWidget* cell = bound_rows(*state).back().second;
  GtkWidget* label = gtk_widget_get_first_child(cell);
  ASSERT_TRUE(label != nullptr && GTK_IS_LABEL(label));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), "row 999");
  unmount(list);
}

// What the program still holds on its heap, in KiB. Resident memory itself moves by megabytes
// under a loaded machine for reasons outside the heap (thread stacks, mapped fonts and buffers),
// so a leak is looked for where it would be: in the allocator's live bytes.
std::size_t live_heap_kib() {
  const struct mallinfo2 info = ::mallinfo2();
  return (info.uordblks + info.hblkhd) / 1024;
}

TEST_F(TreeListTest, MountingAndUnmountingLeavesNoRecordsBehind) {
  const std::size_t positions = row_position_entries();
  const std::size_t lists = list_records().list_states.size();
  const std::size_t keys = list_records().row_keys.size();
  const std::size_t accessors = accessor_entry_count();
  std::size_t warmed = 0;
  for (int round = 0; round < 100; ++round) {
    const NodeId list = mount_list(1000);
    GtkWidget* outer = widget_of(list);
    const std::weak_ptr<ListViewState> state = list_view_state(outer);
    show(outer);
    ASSERT_TRUE(qor_testing::pump_until([&] { return !bound_rows(*state.lock()).empty(); }));
    scroll_through(*state.lock(), 3);
    unmount(list);
    EXPECT_TRUE(qor_testing::pump_until([&] { return state.expired(); })) << "round " << round;
    EXPECT_EQ(row_position_entries(), positions) << "round " << round;
    EXPECT_EQ(list_records().list_states.size(), lists);
    EXPECT_EQ(list_records().row_keys.size(), keys);
    EXPECT_EQ(accessor_entry_count(), accessors);
    if (round == 39) warmed = live_heap_kib();
  }
  // GTK's caches fill over the first few dozen rounds. AddressSanitizer keeps freed memory in
  // quarantine and allocates outside the allocator asked here, so this tells nothing there.
  if (qor_testing::kResidentMemoryMeaningful) {
    EXPECT_LE(live_heap_kib(), warmed + 2048) << "the heap grew past the first rounds";
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::list_views_gui_test
