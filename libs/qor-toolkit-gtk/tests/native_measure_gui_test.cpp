// What the backend keeps about widgets feeding their measurement: label records, navigation-menu
// rows and text-area records; the cells' width callbacks and the sidebar rule; monitors, window
// clean-up and visible list rows on a real display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backend/gtk_owned.hpp"
#include "conversions/list_selections.hpp"
#include "conversions/native_conversions.hpp"
#include "delivered_events.hpp"
#include "layout/cell_width_callbacks.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/list_props.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "structure/structure_records.hpp"
#include "text/label_record.hpp"
#include "text/text_measure.hpp"
#include "widgets/text_area_sizing.hpp"

namespace qor_toolkit_gtk::native_measure_gui_test {
namespace {

using qor_core::GRef;
using qor_core::TreeEvent;

GRef<GObject> sunk(GtkWidget* widget) { return GRef<GObject>::retain(G_OBJECT(widget)); }
GtkWidget* widget_of(const GRef<GObject>& ref) { return GTK_WIDGET(ref.get()); }

void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(NativeMeasure, LabelRecordsMeasureStyledTextAndPlainTextFromTheLabel) {
  GtkBackend backend;
  const GRef<GObject> label = sunk(gtk_label_new("Plain words"));
  const qor_core::Size plain = backend.measure_label(label.get(), "qor.label", {});
  // A record without styled text still measures what the label shows.
  auto record = std::make_shared<LabelRecord>();
  record->style.text_style = qor_core::TextStyleKind::Display;
  text_records().label_texts.insert(label.get(), record);
  EXPECT_EQ(backend.measure_label(label.get(), "qor.label", {}), plain);

  record->text = "Styled words, larger";  // styled text, even without runs, measures as markup
  const qor_core::Size styled = backend.measure_label(label.get(), "qor.label", {});
  EXPECT_GT(styled.height, plain.height);
  EXPECT_GT(styled.width, plain.width);

  // A link run measures like the same run without its link.
  qor_core::LabelRun run;
  run.start = 0;
  run.end = 6;
  run.style.weight = qor_core::FontWeight::Bold;
  record->runs.push_back(run);
  const qor_core::Size unlinked = backend.measure_label(label.get(), "qor.label", {});
  record->runs.back().link = "https://example.org";
  EXPECT_EQ(backend.measure_label(label.get(), "qor.label", {}), unlinked);
  EXPECT_EQ(record->runs.back().link, "https://example.org");
}

TEST(NativeMeasure, NavMenuHeightFollowsItsRows) {
  GtkBackend backend;
  const GRef<GObject> box = sunk(gtk_list_box_new());
  for (const char* title : {"A", "B", "C", "D", "E"}) {
    gtk_list_box_append(GTK_LIST_BOX(box.get()), gtk_label_new(title));
  }
  // Without a record the rows count as none.
  EXPECT_EQ(backend.measure_label(box.get(), "qor.nav_menu", {}), (qor_core::Size{220, 8}));
  structure_records().nav_menus.insert(box.get(), nullptr);
  EXPECT_EQ(backend.measure_label(box.get(), "qor.nav_menu", {}), (qor_core::Size{220, 188}));
}

TEST(NativeMeasure, TextAreaHeightStaysBetweenItsLineCounts) {
  const GRef<GObject> area = sunk(gtk_scrolled_window_new());
  const GRef<GObject> view = sunk(gtk_text_view_new());
  struct Case {
    const char* what;
    int natural_height;
    std::uint32_t max_lines;
    std::optional<double> width;
    qor_core::Size size;
  };
  const Case cases[] = {
      {"raised to two lines", 30, 5, 200.0, {200, 48}},
      {"lowered to five lines", 200, 5, 200.0, {200, 108}},
      {"no maximum", 200, 0, 200.0, {200, 200}},
      {"width at least 120", 30, 5, 80.0, {120, 48}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gtk_widget_set_size_request(widget_of(view), 150, c.natural_height);
    text_area_registry().insert(
        widget_of(area),
        TextAreaRecord{view.cast<GtkWidget>(), std::make_shared<bool>(false), 20, 2, c.max_lines});
    EXPECT_EQ(GtkBackend().measure_label(area.get(), "qor.text_area", {c.width, std::nullopt}),
              c.size);
  }
  const auto natural = measure_clamped(widget_of(area), {});
  ASSERT_TRUE(natural.has_value());
  EXPECT_GE(natural->width, 150);
  EXPECT_FALSE(measure_clamped(widget_of(view), {}).has_value());
}

TEST(CellWidthCallbacks, ReportersEmitPositiveSizes) {
  const auto events = capture_delivered_events();
  const GRef<GObject> cell = sunk(new_fill_cell());
  const CellAllocateHook every = size_reporter(7);
  const CellAllocateHook changes = change_reporter(8);
  for (const auto& [w, h] : {std::pair{0, 40}, {100, 40}, {100, 40}, {100, -1}, {120, 40}}) {
    (*every)(w, h);
    (*changes)(w, h);
  }
  const Delivered expected{{7, TreeEvent::Resized{100, 40}},
                           {8, TreeEvent::Resized{100, 40}},
                           {7, TreeEvent::Resized{100, 40}},
                           {7, TreeEvent::Resized{120, 40}},
                           {8, TreeEvent::Resized{120, 40}}};
  EXPECT_EQ(*events, expected);

  // Installed on a cell, the callback hears the cell's allocations.
  events->clear();
  set_cell_width_callback(widget_of(cell), size_reporter(9));
  gtk_widget_allocate(widget_of(cell), 30, 20, -1, nullptr);
  EXPECT_EQ(*events, (Delivered{{9, TreeEvent::Resized{30, 20}}}));
  set_cell_width_callback(widget_of(cell), nullptr);
  gtk_widget_allocate(widget_of(cell), 31, 20, -1, nullptr);
  EXPECT_EQ(events->size(), 1u);
}

TEST(CellWidthCallbacks, SidebarHidesWhenNarrowAndReturnsWithRoomToSpare) {
  auto split = std::make_shared<SidebarSplit>();
  split->sidebar = sunk(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
  split->main = sunk(gtk_paned_new(GTK_ORIENTATION_HORIZONTAL));
  split->outer_paned = sunk(gtk_paned_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_widget_set_size_request(widget_of(split->sidebar), 200, -1);
  gtk_widget_set_size_request(widget_of(split->main), 300, -1);
  gtk_paned_set_start_child(GTK_PANED(split->outer_paned.get()), widget_of(split->sidebar));
  gtk_paned_set_end_child(GTK_PANED(split->outer_paned.get()), widget_of(split->main));
  GtkPaned* outer = GTK_PANED(split->outer_paned.get());
  const CellAllocateHook rule = sidebar_collapse_rule(split);
  GtkWidget* sidebar = widget_of(split->sidebar);

  (*rule)(600, 400);
  EXPECT_FALSE(split->collapse.narrow);
  (*rule)(500, 400);
  EXPECT_TRUE(split->collapse.narrow);
  EXPECT_TRUE(gtk_widget_get_visible(sidebar));  // the change applies from an idle step
  run_pending();
  EXPECT_FALSE(gtk_widget_get_visible(sidebar));

  gtk_paned_set_position(outer, 10);
  (*rule)(564, 400);
  EXPECT_TRUE(split->collapse.narrow);
  (*rule)(565, 400);
  EXPECT_FALSE(split->collapse.narrow);
  run_pending();
  EXPECT_TRUE(gtk_widget_get_visible(sidebar));
  EXPECT_EQ(gtk_paned_get_position(outer), 240);

  // While collapsed by the user nothing changes, and the sidebar stays hidden.
  split->collapse.collapsed = true;
  (*rule)(100, 400);
  EXPECT_FALSE(split->collapse.narrow);
  apply_sidebar_visibility(*split);
  EXPECT_FALSE(gtk_widget_get_visible(sidebar));
}

TEST(DisplayValues, MonitorsOfTheDisplay) {
  const auto monitors = list_monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_TRUE(monitors.front().primary);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(monitors[i].id.empty());
    EXPECT_EQ(monitors[i].primary, i == 0);
    EXPECT_GT(monitors[i].width, 0);
    EXPECT_EQ(monitors[i].work_width, monitors[i].width);
    EXPECT_GE(monitors[i].scale, 1);
  }
}

TEST(DisplayValues, FontFamilyNamesInPangoOrder) {
  const auto context = qor_core::GRef<PangoContext>::adopt(
      pango_font_map_create_context(pango_cairo_font_map_get_default()));
  qor_core::GOwned<PangoFontFamily*> families;
  int count = 0;
  pango_context_list_families(context.get(), qor_core::out_param(families), &count);
  ASSERT_GT(count, 0);
  const auto names = font_family_names({families.get(), static_cast<std::size_t>(count)});
  ASSERT_EQ(names.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(names.front(), pango_font_family_get_name(families.get()[0]));
}

TEST(WindowCleanUp, DestroysOnlyTheWindowsOfTheOwner) {
  const GRef<GObject> owner = sunk(gtk_label_new("owner"));
  const GRef<GObject> other = sunk(gtk_label_new("other"));
  std::vector<OwnedWindow> windows;
  std::vector<qor_core::GWeak<GObject>> watched;
  for (const GRef<GObject>* by : {&owner, &other, &owner}) {
    GRef<GObject> window = GRef<GObject>::retain(G_OBJECT(gtk_window_new()));
    watched.emplace_back(window.get());
    windows.push_back({std::move(window), *by});
  }
  const GRef<GObject> nobody = sunk(gtk_label_new("nobody"));
  EXPECT_EQ(destroy_owned_windows(windows, widget_of(nobody)), 0u);
  EXPECT_EQ(windows.size(), 3u);
  EXPECT_EQ(destroy_owned_windows(windows, widget_of(owner)), 2u);
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].owner.get(), other.get());
  run_pending();
  EXPECT_FALSE(watched[0].lock());
  EXPECT_TRUE(watched[1].lock());
  EXPECT_FALSE(watched[2].lock());
  gtk_window_destroy(GTK_WINDOW(windows[0].window.get()));
}

using WeakItems = std::unordered_map<GtkListItem*, qor_core::GWeak<GObject>>;

void keep_list_item(GtkSignalListItemFactory*, GObject* item, gpointer items) {
  gtk_list_item_set_child(GTK_LIST_ITEM(item), gtk_label_new("row"));
  static_cast<WeakItems*>(items)->emplace(GTK_LIST_ITEM(item), qor_core::GWeak<GObject>(item));
}

TEST(DisplayValues, VisibleRowsOfAShownList) {
  const char* const strings[] = {"one", "two", "three", nullptr};
  GtkStringList* model = gtk_string_list_new(strings);
  auto weak_items = std::make_shared<WeakItems>();
  GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
  g_signal_connect(factory, "setup", G_CALLBACK(&keep_list_item), weak_items.get());
  GtkWidget* list =
      gtk_list_view_new(GTK_SELECTION_MODEL(gtk_no_selection_new(G_LIST_MODEL(model))), factory);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 300);
  gtk_window_set_child(GTK_WINDOW(window), list);
  gtk_window_present(GTK_WINDOW(window));
  for (int i = 0; i < 50 && weak_items->size() < 3; ++i) run_pending();
  for (int i = 0; i < 20; ++i) run_pending();

  auto rows = visible_list_rows(*weak_items, list);
  ASSERT_EQ(rows.size(), 3u);
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.position < b.position; });
  for (std::uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rows[i].position, i);
    EXPECT_GT(rows[i].row.height, 0);
    EXPECT_GE(rows[i].child.y, rows[i].row.y);
  }
  EXPECT_LT(rows[0].row.y, rows[1].row.y);
  gtk_window_destroy(GTK_WINDOW(window));
}

// The natural length of a list item row along `orientation` as GTK measures it once its frame
// (its size request) is cleared, the frame then put back.
int unframed(GtkWidget* box, GtkOrientation orientation, int for_size) {
  int frame_width = -1;
  int frame_height = -1;
  gtk_widget_get_size_request(box, &frame_width, &frame_height);
  gtk_widget_set_size_request(box, -1, -1);
  int minimum = 0;
  int natural = 0;
  gtk_widget_measure(box, orientation, for_size, &minimum, &natural, nullptr, nullptr);
  gtk_widget_set_size_request(box, frame_width, frame_height);
  return natural;
}

// A list item row is measured at each layout of its list row, in a frame it already has: the
// measure answers the row's own height, as if it had no frame, and leaves the frame and GTK's
// sizes alone, so the window is not laid out again for it.
TEST(NativeMeasure, AListItemRowIsMeasuredWithoutItsFrameAndWithoutANewLayout) {
  qor_core::ListItemProps plain;
  plain.title = "Groceries";
  qor_core::ListItemProps full = plain;
  full.subtitle = "Milk, eggs and a loaf of bread for the weekend";
  full.detail = "3";
  full.insets = {6, 14, 6, 10};
  const struct {
    const char* what;
    const qor_core::ListItemProps& props;
  } cases[] = {{"a title", plain}, {"subtitle, detail and insets", full}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GtkBackend backend;
    const GRef<GObject> row = backend.create_node_widgets("qor.list_item", c.props, 1);
    GtkWidget* box = widget_of(row);
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(column), box);
    gtk_window_set_child(GTK_WINDOW(window), column);
    // The frame a layout gave it, taller than the row needs.
    gtk_widget_set_size_request(box, 300, 120);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_height(box) == 120; }));
    int layouts = 0;
    gint64 last_layout = g_get_monotonic_time();
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    const gulong counting = qor_core::connect(clock, "layout", [&](GdkFrameClock*) {
      ++layouts;
      last_layout = g_get_monotonic_time();
    });
    // The window settles first: its first frames and its activation lay it out again, later on a
    // busy machine.
    constexpr gint64 kSettledMicroseconds = 300'000;
    ASSERT_TRUE(qor_testing::pump_until(
        [&] { return g_get_monotonic_time() - last_layout > kSettledMicroseconds; },
        std::chrono::seconds(10)));
    layouts = 0;

    const qor_core::Size measured = backend.measure_label(row.get(), "qor.list_item", {280.0, {}});
    const qor_core::Size unconstrained = backend.measure_label(row.get(), "qor.list_item", {});
    qor_testing::pump_until([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(layouts, 0) << "measuring the row laid the window out again";
    int frame_width = 0;
    int frame_height = 0;
    gtk_widget_get_size_request(box, &frame_width, &frame_height);
    EXPECT_EQ(frame_width, 300);
    EXPECT_EQ(frame_height, 120);

    EXPECT_EQ(measured.width, 280);
    EXPECT_EQ(measured.height, std::max(unframed(box, GTK_ORIENTATION_VERTICAL, 280), 44));
    EXPECT_LT(measured.height, 120);
    EXPECT_EQ(unconstrained.height, std::max(unframed(box, GTK_ORIENTATION_VERTICAL, -1), 44));
    EXPECT_EQ(unconstrained.width, unframed(box, GTK_ORIENTATION_HORIZONTAL, -1));
    EXPECT_NE(unconstrained.width, 300);
    g_signal_handler_disconnect(clock, counting);
    gtk_window_destroy(GTK_WINDOW(window));
    run_pending();
  }
}

// Rows that show the same options at the same width in the same fonts are as tall as each other,
// so a row bound to an item another row showed takes its height; one that shows more lines, or
// is shown in a larger font, is measured again.
TEST(NativeMeasure, AListItemRowShowingWhatAnotherShowedTakesItsHeightAndNothingElse) {
  using U = qor_core::ListItemUpdate;
  GtkBackend backend;
  qor_core::ListItemProps props;
  props.title = "Groceries";
  props.detail = "3";
  const GRef<GObject> first = backend.create_node_widgets("qor.list_item", props, 1);
  const GRef<GObject> second = backend.create_node_widgets("qor.list_item", props, 2);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_append(GTK_BOX(column), widget_of(first));
  gtk_box_append(GTK_BOX(column), widget_of(second));
  gtk_window_set_child(GTK_WINDOW(window), column);
  gtk_window_present(GTK_WINDOW(window));
  ASSERT_TRUE(qor_testing::pump_until([&] { return gtk_widget_get_mapped(widget_of(second)); }));
  const auto height = [&](const GRef<GObject>& row) {
    return backend.measure_label(row.get(), "qor.list_item", {280.0, {}}).height;
  };
  const auto update = [&](const GRef<GObject>& row, U change) {
    backend.update_node_widgets(row.get(), qor_core::NativeKind::ListItem, "qor.list_item",
                                change, nullptr);
  };
  const auto fresh = [&](const GRef<GObject>& row) {
    return std::max(unframed(widget_of(row), GTK_ORIENTATION_VERTICAL, 280), 44);
  };

  const double one_line = height(first);
  EXPECT_EQ(one_line, fresh(first));
  EXPECT_EQ(height(second), one_line);

  // Three lines of detail make the row taller, measured as it is.
  update(second, U{U::Detail{"3\n4\n5"}});
  const double three_lines = height(second);
  EXPECT_EQ(three_lines, fresh(second));
  EXPECT_GT(three_lines, one_line);
  // The first row, bound to what the second shows now, takes that height; back, its own again.
  update(first, U{U::Detail{"3\n4\n5"}});
  EXPECT_EQ(height(first), three_lines);
  update(first, U{U::Detail{"3"}});
  EXPECT_EQ(height(first), one_line);

  // Another name in plain letters is as tall, and the row takes that height; a name in another
  // script, with an emoji or over two lines is measured as it is.
  update(second, U{U::Detail{"3"}});
  update(second, U{U::Title{"Something else entirely, 42"}});
  EXPECT_EQ(height(second), one_line);
  EXPECT_EQ(fresh(second), one_line);
  for (const char* title : {"Groceries\nand bread", "\xe9\xa3\x9f\xe6\x96\x99 \xf0\x9f\x8d\x9e"}) {
    SCOPED_TRACE(title);
    update(second, U{U::Title{title}});
    EXPECT_EQ(height(second), fresh(second));
  }
  update(second, U{U::Title{"Groceries\nand bread"}});
  EXPECT_GT(height(second), one_line);
  update(second, U{U::Title{"Groceries"}});

  // A larger font on one row: that row is measured in it, the other keeps its height.
  const auto css = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_data(css.get(), ".qor-test-large label { font-size: 40px; }", -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                             GTK_STYLE_PROVIDER(css.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  update(second, U{U::Detail{"3"}});
  gtk_widget_add_css_class(widget_of(second), "qor-test-large");
  ASSERT_TRUE(qor_testing::pump_until([&] { return fresh(second) > one_line; }));
  EXPECT_EQ(height(second), fresh(second));
  EXPECT_EQ(height(first), one_line);
  gtk_style_context_remove_provider_for_display(gdk_display_get_default(),
                                                GTK_STYLE_PROVIDER(css.get()));
  gtk_window_destroy(GTK_WINDOW(window));
  run_pending();
}

}  // namespace
}  // namespace qor_toolkit_gtk::native_measure_gui_test
