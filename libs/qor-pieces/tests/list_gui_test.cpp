// A store-backed List built through the GTK backend: the native list view reads the List's
// props and description, its visible rows show the right records, store changes reach the rows
// after the drain, and a row picked in the view reaches the List's selection binding.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "list_test_support.hpp"
#include "pieces_gui_support.hpp"
#include "qor_core/event_road.hpp"
#include "qor_core/list_operations.hpp"
#include "qor_core/posters.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_pieces/leaves/label.hpp"
#include "qor_reactive/binding.hpp"
#include "qor_reactive/owner.hpp"
#include "qor_reactive/scope.hpp"
#include "qor_reactive/signal.hpp"
#include "qor_testing/gui_environment.hpp"

namespace list_gui_test {
namespace {

using qor_core::NodeId;
using qor_pieces::List;
using qor_pieces::StoreRows;
using qor_pieces_test::Item;
using qor_pieces_test::ItemStore;
using Ids = std::vector<std::uint64_t>;

void settle(int ms = 60) {
  qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(ms));
}

GtkWidget* find_label(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* label = find_label(child)) return label;
  }
  return nullptr;
}

GtkWidget* find_list_view(GtkWidget* widget) {
  if (GTK_IS_LIST_VIEW(widget)) return widget;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    if (GtkWidget* view = find_list_view(child)) return view;
  }
  return nullptr;
}

// A row of the view: its widget, its top in the view and the text its cell shows.
struct ShownRow {
  GtkWidget* row = nullptr;
  float top = 0;
  std::string text;
};

// A row: a label "item <id>" that follows the record its cell is bound to.
qor_core::AnyPiece item_row(const StoreRows::RowSignals& row) {
  return qor_core::box_piece(qor_pieces::Label(qor_pieces::Source<std::string>::reactive(
      [id = row.id] { return "item " + std::to_string(id.get()); })));
}

class ListGui : public qor_pieces_test::GtkTreeTest {
 protected:
  ListGui() : GtkTreeTest({.width = kWidth, .height = kHeight, .size_window = true}) {}

  // Builds a List of `count` store records, each row a label "item <id>", bound to `selected`.
  NodeId build_list(std::uint64_t count) {
    store_ = ItemStore::create();
    for (std::uint64_t id = 1; id <= count; ++id) store_.push(Item{id, "", false});
    const NodeId root =
        qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
    const NodeId list = qor_reactive::with_owner(owner_, [&] {
      return List<StoreRows>::of(StoreRows::all(store_), item_row)
          .selection(qor_reactive::Binding<std::optional<std::uint64_t>>::from_signal(selected_))
          .build(root);
    });
    qor_core::relayout();
    gtk_window_present(GTK_WINDOW(window_));
    return list;
  }

  GtkWidget* view_of(NodeId list) {
    std::optional<qor_core::GRef<GObject>> handle = qor_core::with_tree(
        [&](qor_core::Tree& t) { return qor_core::TreeStructure(t).native_handle(list); });
    return handle ? find_list_view(GTK_WIDGET(handle->get())) : nullptr;
  }

  // The view's rows that hold a cell, top to bottom.
  static std::vector<ShownRow> shown_rows(GtkWidget* view) {
    std::vector<ShownRow> rows;
    for (GtkWidget* row = gtk_widget_get_first_child(view); row != nullptr;
         row = gtk_widget_get_next_sibling(row)) {
      GtkWidget* cell = gtk_widget_get_first_child(row);
      graphene_rect_t bounds;
      if (cell == nullptr || !gtk_widget_get_child_visible(row) ||
          !gtk_widget_compute_bounds(row, view, &bounds)) {
        continue;
      }
      GtkWidget* label = find_label(cell);
      rows.push_back({row, bounds.origin.y, label ? gtk_label_get_text(GTK_LABEL(label)) : ""});
    }
    std::sort(rows.begin(), rows.end(),
              [](const ShownRow& a, const ShownRow& b) { return a.top < b.top; });
    return rows;
  }

  static guint model_size(GtkWidget* view) {
    return g_list_model_get_n_items(G_LIST_MODEL(gtk_list_view_get_model(GTK_LIST_VIEW(view))));
  }

  // The texts the first `n` rows must show, from the store's order.
  std::vector<std::string> expected_texts(std::size_t n) const {
    std::vector<std::string> texts;
    for (std::uint64_t id : store_.keys()) {
      if (texts.size() == n) break;
      texts.push_back("item " + std::to_string(id));
    }
    return texts;
  }
  // The texts of the rows from the top of the view, as many as fill the window.
  std::vector<std::string> top_texts(GtkWidget* view) const {
    std::vector<std::string> texts;
    for (const ShownRow& row : shown_rows(view)) {
      if (row.top >= kHeight) break;
      texts.push_back(row.text);
    }
    return texts;
  }

  // Whether the view comes to show, from its top, at least five rows holding the store's first
  // records in order; `top` is what it showed last. A busy machine may lay the view out over
  // several frames, so it is asked until a deadline.
  bool shows_the_stores_first_records(GtkWidget* view, std::vector<std::string>& top) const {
    return qor_testing::pump_until(
        [&] {
          top = top_texts(view);
          return top.size() >= 5 && top == expected_texts(top.size());
        },
        std::chrono::seconds(5));
  }

  static constexpr int kWidth = 400;
  static constexpr int kHeight = 500;
  ItemStore store_;
  qor_reactive::Signal<std::optional<std::uint64_t>> selected_ =
      qor_reactive::Signal<std::optional<std::uint64_t>>::create(std::nullopt);
};

TEST_F(ListGui, AStoreListShowsItsRowsFollowsTheStoreAndReportsTheSelection) {
  const NodeId list = build_list(200);
  GtkWidget* view = view_of(list);
  ASSERT_NE(view, nullptr) << "the list node is a native list view";
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_rows(view).size() > 5; }));
  settle();
  EXPECT_EQ(model_size(view), 200u);
  // A selection binding makes the view selectable.
  EXPECT_TRUE(GTK_IS_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view))));

  // The rows on screen show the store's first records in order.
  std::vector<std::string> top;
  EXPECT_TRUE(shows_the_stores_first_records(view, top))
      << testing::PrintToString(top) << " for "
      << testing::PrintToString(expected_texts(top.size()));

  // A record inserted at the top and one deleted below it: after the drain the model has one
  // row more and one less, and the rows on screen show the new order.
  store_.push(Item{500, "", false});
  ASSERT_TRUE(store_.move_to(store_.size() - 1, 0));
  ASSERT_TRUE(store_.remove(3));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    const std::vector<std::string> now = top_texts(view);
    return !now.empty() && now.front() == "item 500";
  }));
  settle();
  EXPECT_EQ(model_size(view), 200u);
  EXPECT_TRUE(shows_the_stores_first_records(view, top))
      << testing::PrintToString(top) << " for "
      << testing::PrintToString(expected_texts(top.size()));
  EXPECT_EQ(std::count(top.begin(), top.end(), "item 3"), 0);

  // Picking the fifth row on screen through the row action a click runs ("listitem.select")
  // sends kind 6 to the List, which writes that record's id into the binding.
  const std::vector<ShownRow> rows = shown_rows(view);
  ASSERT_GE(rows.size(), 5u);
  ASSERT_TRUE(gtk_widget_activate_action(rows[4].row, "listitem.select", "(bb)", FALSE, FALSE));
  const std::uint64_t picked = store_.keys().at(4);
  ASSERT_TRUE(qor_testing::pump_until([&] {
    return selected_.get_untracked() == std::optional<std::uint64_t>(picked);
  })) << "the selection binding holds "
      << selected_.get_untracked().value_or(0);
  settle();
  // The List's own post of the selection leaves the picked row selected.
  EXPECT_EQ(gtk_single_selection_get_selected(
                GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view)))),
            4u);
  EXPECT_EQ(selected_.get_untracked(), std::optional<std::uint64_t>(picked));

  // Scrolled to the end, the cells GTK reuses are rebound to the last records in order.
  GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    const std::vector<std::string> now = top_texts(view);
    return !now.empty() && now.back() == "item 200";
  })) << "the last row shown";
  settle();
  const std::vector<std::string> bottom = top_texts(view);
  const std::vector<std::string> all = expected_texts(store_.size());
  ASSERT_GE(bottom.size(), 5u);
  EXPECT_TRUE(std::equal(bottom.rbegin(), bottom.rend(), all.rbegin()))
      << "rows shown from " << bottom.front() << " to " << bottom.back();

  // The application selects another record: the view follows.
  selected_.set(std::uint64_t{10});
  const std::vector<std::uint64_t> keys = store_.keys();
  const auto at = static_cast<guint>(std::find(keys.begin(), keys.end(), 10) - keys.begin());
  EXPECT_TRUE(qor_testing::pump_until([&] {
    return gtk_single_selection_get_selected(
               GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view)))) == at;
  }));
}

// A row moved or deleted by the list itself (a drag, a swipe, an automation step): the native
// highlight moves with the selected record instead of staying on its old position.
TEST_F(ListGui, TheHighlightFollowsTheSelectedRecordThroughLocalMovesAndDeletes) {
  store_ = ItemStore::create();
  for (std::uint64_t id = 1; id <= 5; ++id) store_.push(Item{id, "", false});
  qor_pieces::ReorderConfig reorder;
  reorder.handler = qor::share_fn<void(std::uint64_t, std::uint64_t)>(
      [store = store_](std::uint64_t from, std::uint64_t to) {
        (void)store.move_to(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
      });
  qor_pieces::DeleteConfig remove;
  remove.handler = qor::share_fn<void(std::uint64_t)>([store = store_](std::uint64_t position) {
    (void)store.remove(store.keys().at(static_cast<std::size_t>(position)));
  });
  const NodeId root =
      qor_core::with_tree([](qor_core::Tree& t) { return qor_core::TreeStructure(t).root(); });
  selected_.set(std::uint64_t{2});
  const NodeId list = qor_reactive::with_owner(owner_, [&] {
    return List<StoreRows>::of(StoreRows::all(store_), item_row)
        .selection(qor_reactive::Binding<std::optional<std::uint64_t>>::from_signal(selected_))
        .reorder(std::move(reorder))
        .delete_rows(std::move(remove))
        .build(root);
  });
  qor_core::relayout();
  gtk_window_present(GTK_WINDOW(window_));
  GtkWidget* view = view_of(list);
  ASSERT_NE(view, nullptr);
  GtkSingleSelection* selection =
      GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view)));
  const auto highlighted_at = [&](guint position) {
    return qor_testing::pump_until(
        [&] { return gtk_single_selection_get_selected(selection) == position; });
  };
  ASSERT_TRUE(highlighted_at(1));

  ASSERT_TRUE(qor_core::script_list_reorder(list, 1, 4).ok());  // record 2 to the end
  settle();
  EXPECT_EQ(store_.keys(), (std::vector<std::uint64_t>{1, 3, 4, 5, 2}));
  EXPECT_TRUE(highlighted_at(4)) << gtk_single_selection_get_selected(selection);
  ASSERT_TRUE(qor_core::script_list_reorder(list, 0, 2).ok());  // a row the selection is not on
  settle();
  EXPECT_TRUE(highlighted_at(4)) << gtk_single_selection_get_selected(selection);
  ASSERT_FALSE(qor_core::script_list_delete(list, 0).has_value());  // a row above it
  settle();
  EXPECT_EQ(store_.keys(), (std::vector<std::uint64_t>{4, 1, 5, 2}));
  EXPECT_TRUE(highlighted_at(3)) << gtk_single_selection_get_selected(selection);
  EXPECT_EQ(selected_.get_untracked(), std::optional<std::uint64_t>(2));
}

// A change GTK is told of as it happened leaves the rows it does not touch alone: the row widget
// that has the focus keeps it and still shows its record, and the row at the top of the view stays
// the same record at the same place, whether the change is above the view or below it.
TEST_F(ListGui, RowsAChangeDoesNotTouchKeepTheirWidgetsFocusAndPlace) {
  const NodeId list = build_list(300);
  GtkWidget* view = view_of(list);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_rows(view).size() > 5; }));
  GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
  ASSERT_TRUE(qor_testing::pump_until([&] {
    gtk_adjustment_set_value(adjustment, 2000.0);
    return gtk_adjustment_get_value(adjustment) == 2000.0 && top_texts(view).size() > 5;
  }));
  settle();
  // The row covering the top edge of the view.
  const auto top_row = [&]() -> ShownRow {
    const std::vector<ShownRow> rows = shown_rows(view);
    ShownRow top = rows.empty() ? ShownRow{} : rows.front();
    for (const ShownRow& row : rows) {
      if (row.top <= 0.5f) top = row;
    }
    return top;
  };
  const std::vector<ShownRow> before = shown_rows(view);
  ASSERT_GT(before.size(), 8u);
  const ShownRow focused = before[6];
  gtk_widget_grab_focus(focused.row);
  ASSERT_EQ(gtk_root_get_focus(GTK_ROOT(window_)), focused.row);

  struct Case {
    const char* what;
    std::function<void()> change;
  };
  std::uint64_t next_id = 1000;
  const std::vector<Case> cases = {
      {"an insert above the view",
       [&] {
         store_.insert_record(next_id, qor_model::share_value(Item{next_id, "", false}), 0);
       }},
      {"a remove above the view", [&] { ASSERT_TRUE(store_.remove(store_.keys().at(1))); }},
      {"an insert below the view",
       [&] {
         store_.insert_record(next_id, qor_model::share_value(Item{next_id, "", false}), 250);
       }},
      {"a remove below the view", [&] { ASSERT_TRUE(store_.remove(store_.keys().at(260))); }},
      {"a move across the view", [&] { ASSERT_TRUE(store_.move_to(2, 280)); }},
  };
  for (const Case& c : cases) {
    const ShownRow top = top_row();
    c.change();
    ++next_id;
    ASSERT_TRUE(qor_testing::pump_until([&] { return model_size(view) == store_.size(); }))
        << c.what;
    settle();
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(window_)), focused.row) << c.what;
    const std::optional<std::string> focused_text = [&]() -> std::optional<std::string> {
      for (const ShownRow& row : shown_rows(view)) {
        if (row.row == focused.row) return row.text;
      }
      return std::nullopt;
    }();
    EXPECT_EQ(focused_text, focused.text) << c.what << ": the focused row shows its record";
    const ShownRow after = top_row();
    EXPECT_EQ(after.text, top.text) << c.what << ": the top row";
    EXPECT_NEAR(after.top, top.top, 1.0) << c.what << ": the top row's place";
    // The rows on screen show a run of the store's records in order, none stale.
    std::vector<std::string> texts;
    for (const ShownRow& row : shown_rows(view)) texts.push_back(row.text);
    const std::vector<std::string> all = expected_texts(store_.size());
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(std::search(all.begin(), all.end(), texts.begin(), texts.end()), all.end())
        << c.what << ": rows from " << texts.front() << " to " << texts.back();
  }
}

// A record added at the end of a long list and selected in the same turn, as a new item is: the
// view scrolls until the whole row is inside the viewport, not to a row short of it.
TEST_F(ListGui, ANewLastRowSelectedIsScrolledFullyIntoView) {
  const NodeId list = build_list(1000);
  GtkWidget* view = view_of(list);
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(qor_testing::pump_until([&] { return shown_rows(view).size() > 5; }));
  settle();
  GtkWidget* scrolled = gtk_widget_get_ancestor(view, GTK_TYPE_SCROLLED_WINDOW);
  ASSERT_NE(scrolled, nullptr);
  // The row's bounds within the scrolled window's viewport, once it is placed on screen.
  const auto inside_viewport = [&](const std::string& text) {
    for (const ShownRow& row : shown_rows(view)) {
      if (row.text != text) continue;
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(row.row, scrolled, &bounds)) return false;
      return bounds.origin.y >= -0.5f &&
             bounds.origin.y + bounds.size.height <=
                 static_cast<float>(gtk_widget_get_height(scrolled)) + 0.5f;
    }
    return false;
  };
  // Where the row is, for the failure message.
  const auto where = [&](const std::string& text) {
    GtkAdjustment* adjustment = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
    std::string out = "value " + std::to_string(gtk_adjustment_get_value(adjustment)) + " upper " +
                      std::to_string(gtk_adjustment_get_upper(adjustment)) + " page " +
                      std::to_string(gtk_adjustment_get_page_size(adjustment)) + " viewport " +
                      std::to_string(gtk_widget_get_height(scrolled)) + "; ";
    for (const ShownRow& row : shown_rows(view)) {
      graphene_rect_t bounds;
      if (gtk_widget_compute_bounds(row.row, scrolled, &bounds) && row.text == text) {
        out += "row at " + std::to_string(bounds.origin.y) + " height " +
               std::to_string(bounds.size.height);
      }
    }
    return out + " (last shown " +
           (shown_rows(view).empty() ? std::string() : shown_rows(view).back().text) + ")";
  };
  for (std::uint64_t id : {1001u, 1002u}) {
    store_.push(Item{id, "", false});
    selected_.set(id);
    const std::string text = "item " + std::to_string(id);
    EXPECT_TRUE(qor_testing::pump_until([&] { return inside_viewport(text); }))
        << text << " is not fully inside the viewport: " << where(text);
    settle(300);
    EXPECT_TRUE(inside_viewport(text)) << text << " left the viewport";
    EXPECT_EQ(gtk_single_selection_get_selected(
                  GTK_SINGLE_SELECTION(gtk_list_view_get_model(GTK_LIST_VIEW(view)))),
              static_cast<guint>(store_.size() - 1));
  }
}

}  // namespace
}  // namespace list_gui_test
