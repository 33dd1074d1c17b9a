// QorCell: measuring, allocating at frames or filling, callbacks and their containment, disposal.
#include "layout/qor_cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "qor/panic.hpp"
#include "qor_core/gobject.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/finalize_watch.hpp"

namespace qor_toolkit_gtk::qor_cell_gui_test {
namespace {

using qor_core::GRef;
using qor_core::Rect;

// Drives the cell widget without a window: a test builds a cell, attaches children, sets frames or
// callbacks, then measures or allocates it by hand and reads back the children's bounds. Frame
// cells place children at stored rectangles, while fill cells stretch them over the whole cell.
// Callbacks may supply a height, react to a new width or hear of an allocation, and a panic in the
// height or width callback must not escape into GTK. The helpers here keep ownership in GRef and
// hand plain pointers to the C functions.
GtkWidget* widget_of(const GRef<GtkWidget>& ref) { return ref.get(); }

// The returned GRef is the only owner of the new cell, which is why tests can finalize a cell by
// dropping it.
GRef<GtkWidget> frame_cell() { return GRef<GtkWidget>::retain(new_frame_cell()); }
GRef<GtkWidget> fill_cell() { return GRef<GtkWidget>::retain(new_fill_cell()); }

// A child with no minimum size of its own.
GRef<GtkWidget> bare_child() { return GRef<GtkWidget>::retain(gtk_fixed_new()); }

// Passing -1 leaves the other dimension open. A cell reports one size as both minimum and natural,
// and the helper checks that on each use.
int measured(GtkWidget* widget, GtkOrientation orientation) {
  int minimum = -1, natural = -1;
  gtk_widget_measure(widget, orientation, -1, &minimum, &natural, nullptr, nullptr);
  EXPECT_EQ(minimum, natural);
  return natural;
}

int measured_height(const GRef<GtkWidget>& cell) {
  return measured(widget_of(cell), GTK_ORIENTATION_VERTICAL);
}

CellMeasureHeight height_of(double value) {
  return qor::share_fn<double(GtkWidget*)>([value](GtkWidget*) { return value; });
}

// The result is in the cell's coordinates and means something only after the cell has been
// allocated, because that is when children get their place.
Rect bounds_in(const GRef<GtkWidget>& cell, const GRef<GtkWidget>& child) {
  graphene_rect_t bounds;
  EXPECT_TRUE(gtk_widget_compute_bounds(widget_of(child), widget_of(cell), &bounds));
  return Rect{bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height};
}

TEST(QorCellType, IsRegisteredOnceUnderItsName) {
  const GType type = qor_cell_get_type();
  EXPECT_EQ(qor_cell_get_type(), type);
  EXPECT_STREQ(g_type_name(type), "QorCell");
  EXPECT_TRUE(g_type_is_a(type, GTK_TYPE_WIDGET));
}

TEST(QorCellType, DroppingTheLastReferenceFinalizesTheCellAndItsChildren) {
  GRef<GtkWidget> cell = frame_cell();
  // No GRef is taken for the child: its parent alone holds it, so it must go when the cell does.
  GtkWidget* child = gtk_fixed_new();
  gtk_widget_set_parent(child, cell.get());
  const qor_testing::FinalizeWatch cell_watch(cell.get());
  const qor_testing::FinalizeWatch child_watch(child);
  GRef<GtkWidget> copy = cell;
  cell.reset();
  EXPECT_FALSE(cell_watch.finalized()) << "the copy keeps it";
  copy.reset();
  EXPECT_TRUE(cell_watch.finalized());
  EXPECT_TRUE(child_watch.finalized());
}

TEST(QorCellType, AnotherTypeOfThatNameIsAProgrammingError) {
  // Type names are global to the process and a static registration cannot be undone. This test
  // therefore needs a process in which QorCell is not registered yet: otherwise the registration
  // below returns 0 and the assertion stops the test.
  GTypeInfo info{};
  info.class_size = sizeof(GtkWidgetClass);
  info.instance_size = sizeof(GtkWidget);
  ASSERT_NE(g_type_register_static(GTK_TYPE_WIDGET, "QorCell", &info, GTypeFlags{}), 0u);
  EXPECT_THROW(qor_cell_get_type(), qor::Panic);
}

TEST(QorCellMeasure, HeightComesFromTheCallbackOrFallsBackToTheFrames) {
  struct Case {
    const char* name;
    std::optional<double> callback;
    std::vector<Rect> frames;
    int height;
  };
  // The second row ends at 20 + 30.5 = 50.5, which rounds up to a height of 51.
  const std::vector<Rect> two_rows = {{0, 0, 100, 20}, {0, 20, 100, 30.5}};
  // A callback's height counts only if it is positive: 24.2 becomes 25, while zero, negative and
  // NaN give the 51 of the frames. 1e12 does not fit an int and is held at the largest one.
  for (const Case& c :
       {Case{"nothing", std::nullopt, {}, 0}, Case{"frames", std::nullopt, two_rows, 51},
        Case{"callback rounds up", 24.2, two_rows, 25}, Case{"zero falls back", 0.0, two_rows, 51},
        Case{"negative falls back", -3.0, two_rows, 51},
        Case{"NaN falls back", std::nan(""), two_rows, 51},
        Case{"huge saturates", 1e12, {}, 2147483647}}) {
    SCOPED_TRACE(c.name);
    GRef<GtkWidget> cell = frame_cell();
    std::vector<GRef<GtkWidget>> children;
    for (const Rect& frame : c.frames) {
      children.push_back(bare_child());
      attach_cell_child(widget_of(cell), widget_of(children.back()));
      set_cell_child_frame(widget_of(cell), widget_of(children.back()), frame);
    }
    // Leaving the callback unset is a case of its own, apart from a callback that answers 0.
    if (c.callback) set_cell_callbacks(widget_of(cell), nullptr, height_of(*c.callback));
    EXPECT_EQ(measured_height(cell), c.height);
    // The width asked for is 0 even with frames 100 wide, so a cell never forces its parent to be
    // wider.
    EXPECT_EQ(measured(widget_of(cell), GTK_ORIENTATION_HORIZONTAL), 0);
  }
}

TEST(QorCellMeasure, FillModeAsksForNothing) {
  GRef<GtkWidget> cell = fill_cell();
  // The callback would answer 40, but a fill cell takes whatever size it is given and so must
  // ignore it.
  set_cell_callbacks(widget_of(cell), nullptr, height_of(40));
  EXPECT_EQ(measured_height(cell), 0);
  EXPECT_EQ(measured(widget_of(cell), GTK_ORIENTATION_HORIZONTAL), 0);
}

TEST(QorCellMeasure, APanickingCallbackIsContainedAndMeasuresZero) {
  qor_testing::CaptureLog log;
  GRef<GtkWidget> cell = frame_cell();
  // GTK calls the measure function from C code, through which an exception must not unwind. The
  // panic is caught at that boundary, logged, and replaced by a height of 0.
  set_cell_callbacks(widget_of(cell), nullptr,
                     qor::share_fn<double(GtkWidget*)>(
                         [](GtkWidget*) -> double { qor::panic("measure failed"); }));
  EXPECT_EQ(measured_height(cell), 0);
  EXPECT_TRUE(log.contains(
      "ERROR qor_spec::ffi_guard: panic contained at an FFI boundary: measure failed"));
}

TEST(QorCellAllocate, ChildrenSitAtTheirRoundedFramesOrTheOriginWithout) {
  GRef<GtkWidget> cell = frame_cell();
  GRef<GtkWidget> framed = bare_child();
  GRef<GtkWidget> unframed = bare_child();
  attach_cell_child(widget_of(cell), widget_of(framed));
  attach_cell_child(widget_of(cell), widget_of(unframed));
  set_cell_child_frame(widget_of(cell), widget_of(framed), Rect{4, 6.5, 10.5, 3.4});
  gtk_widget_allocate(widget_of(cell), 100, 50, -1, nullptr);
  // The position stays as it is, even at 6.5, while the size goes to the nearest whole number:
  // 10.5 becomes 11 and 3.4 becomes 3.
  EXPECT_EQ(bounds_in(cell, framed), (Rect{4, 6.5, 11, 3}));
  EXPECT_EQ(bounds_in(cell, unframed), (Rect{0, 0, 0, 0}));
}

TEST(QorCellAllocate, AChildGetsAtLeastItsMinimumSize) {
  GRef<GtkWidget> cell = frame_cell();
  GRef<GtkWidget> child = bare_child();
  gtk_widget_set_size_request(widget_of(child), 30, 8);
  attach_cell_child(widget_of(cell), widget_of(child));
  set_cell_child_frame(widget_of(cell), widget_of(child), Rect{0, 0, 10.5, 3.4});
  gtk_widget_allocate(widget_of(cell), 100, 50, -1, nullptr);
  // The frame rounds to 11 by 3, but the size request of 30 by 8 is larger in both directions and
  // wins.
  EXPECT_EQ(bounds_in(cell, child), (Rect{0, 0, 30, 8}));
}

// A child whose height depends on its width (a wrapping label) gets at least its minimum height
// for the width it is given, as GTK asks: not its height for no width, one line, which would
// leave the lines it wraps into outside its allocation.
TEST(QorCellAllocate, AWrappingChildGetsItsMinimumHeightForTheWidthItIsGiven) {
  const auto wrapping_label = [] {
    GtkWidget* label = gtk_label_new(
        "A label long enough to wrap into several lines at any narrow width it is given");
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    return GRef<GtkWidget>::retain(label);
  };
  // A width of -1 asks for the height without any width limit, which for this label is a single
  // line.
  const auto minimum_height = [](const GRef<GtkWidget>& widget, int width) {
    int minimum = 0;
    gtk_widget_measure(widget_of(widget), GTK_ORIENTATION_VERTICAL, width, &minimum, nullptr,
                       nullptr, nullptr);
    return minimum;
  };
  struct Case {
    const char* mode;
    bool fill;
  };
  for (const Case& c : {Case{"framed", false}, Case{"filled", true}}) {
    SCOPED_TRACE(c.mode);
    GRef<GtkWidget> cell = c.fill ? fill_cell() : frame_cell();
    GRef<GtkWidget> label = wrapping_label();
    attach_cell_child(widget_of(cell), widget_of(label));
    // A frame height of 1 is less than a line of text, so the label's own minimum decides the
    // result. The filled case gets the same effect from the cell's height of 1.
    if (!c.fill) set_cell_child_frame(widget_of(cell), widget_of(label), Rect{0, 0, 240, 1});
    gtk_widget_allocate(widget_of(cell), 240, 1, -1, nullptr);
    const int for_width = minimum_height(label, 240);
    // Without this check the test could pass on a label that never wrapped, where both heights are
    // equal.
    ASSERT_GT(for_width, minimum_height(label, -1)) << "the case shows the difference";
    EXPECT_EQ(bounds_in(cell, label), (Rect{0, 0, 240, static_cast<double>(for_width)}));
  }
}

// Of the four allocations two are reported: width 0 is skipped, 120 is new, the second 120 changes
// only the height, and 90 is new again.
TEST(QorCellAllocate, WidthCallbackRunsOncePerNewPositiveWidth) {
  GRef<GtkWidget> cell = frame_cell();
  auto widths = std::make_shared<std::vector<double>>();
  set_cell_callbacks(widget_of(cell),
                     qor::share_fn<void(GtkWidget*, double)>(
                         [widths](GtkWidget*, double width) { widths->push_back(width); }),
                     nullptr);
  gtk_widget_allocate(widget_of(cell), 0, 10, -1, nullptr);
  gtk_widget_allocate(widget_of(cell), 120, 10, -1, nullptr);
  gtk_widget_allocate(widget_of(cell), 120, 30, -1, nullptr);
  gtk_widget_allocate(widget_of(cell), 90, 30, -1, nullptr);
  EXPECT_EQ(*widths, (std::vector<double>{120, 90}));
}

TEST(QorCellAllocate, FramesPlacedByTheWidthCallbackAreUsedAtOnce) {
  GRef<GtkWidget> cell = frame_cell();
  GRef<GtkWidget> child = bare_child();
  attach_cell_child(widget_of(cell), widget_of(child));
  // The callback captures a plain pointer, so it adds no reference to the child.
  GtkWidget* child_widget = widget_of(child);
  set_cell_callbacks(
      widget_of(cell),
      qor::share_fn<void(GtkWidget*, double)>([child_widget](GtkWidget* self, double width) {
        // Runs during the cell's own allocation, before the children are placed. The width of 80
        // therefore gives a child 40 wide in the same pass, with no second allocation.
        set_cell_child_frame(self, child_widget, Rect{0, 2, width / 2, 10});
      }),
      nullptr);
  gtk_widget_allocate(widget_of(cell), 80, 20, -1, nullptr);
  EXPECT_EQ(bounds_in(cell, child), (Rect{0, 2, 40, 10}));
}

TEST(QorCellAllocate, APanickingWidthCallbackIsContainedAndAllocationGoesOn) {
  qor_testing::CaptureLog log;
  GRef<GtkWidget> cell = frame_cell();
  GRef<GtkWidget> child = bare_child();
  attach_cell_child(widget_of(cell), widget_of(child));
  set_cell_child_frame(widget_of(cell), widget_of(child), Rect{1, 1, 5, 5});
  set_cell_callbacks(widget_of(cell),
                     qor::share_fn<void(GtkWidget*, double)>(
                         [](GtkWidget*, double) { qor::panic("row layout failed"); }),
                     nullptr);
  gtk_widget_allocate(widget_of(cell), 60, 20, -1, nullptr);
  // The frame set before the panic still applies, so a failing callback costs only its own update
  // and the child is placed as usual.
  EXPECT_EQ(bounds_in(cell, child), (Rect{1, 1, 5, 5}));
  EXPECT_EQ(log.count(qor::Level::Error, "qor_spec::ffi_guard"), 1u);
}

TEST(QorCellAllocate, NewCallbacksOnASizedCellRunOnceAtOnce) {
  GRef<GtkWidget> cell = frame_cell();
  // The cell gets its width of 70 while it has no callback.
  gtk_widget_allocate(widget_of(cell), 70, 20, -1, nullptr);
  auto widths = std::make_shared<std::vector<double>>();
  set_cell_callbacks(widget_of(cell),
                     qor::share_fn<void(GtkWidget*, double)>(
                         [widths](GtkWidget*, double width) { widths->push_back(width); }),
                     nullptr);
  gtk_widget_allocate(widget_of(cell), 70, 20, -1, nullptr);
  // The width was seen before this callback existed, yet it must still be told. Setting callbacks
  // therefore has to forget the last reported width, and the callback hears 70 exactly once.
  EXPECT_EQ(*widths, (std::vector<double>{70}));
}

TEST(QorCellAllocate, FillModeStretchesEveryChildAndTellsTheHook) {
  GRef<GtkWidget> cell = fill_cell();
  GRef<GtkWidget> small = bare_child();
  GRef<GtkWidget> large = bare_child();
  gtk_widget_set_size_request(widget_of(large), 500, 10);
  attach_cell_child(widget_of(cell), widget_of(small));
  attach_cell_child(widget_of(cell), widget_of(large));
  auto sizes = std::make_shared<std::vector<std::pair<int, int>>>();
  set_cell_allocate_hook(
      widget_of(cell), qor::share_fn<void(int, int)>(
                           [sizes](int width, int height) { sizes->emplace_back(width, height); }));
  gtk_widget_allocate(widget_of(cell), 300, 200, -1, nullptr);
  EXPECT_EQ(bounds_in(cell, small), (Rect{0, 0, 300, 200}));
  // The minimum width of 500 exceeds the cell's 300, so this child reaches past the edge. Its
  // height is stretched from 10 to 200.
  EXPECT_EQ(bounds_in(cell, large), (Rect{0, 0, 500, 200}));
  // The hook receives the cell's own size, not that of the wider child, and runs once for the
  // allocation.
  EXPECT_EQ(*sizes, (std::vector<std::pair<int, int>>{{300, 200}}));
}

TEST(QorCellChildren, RemovingAChildForgetsItsFrameAndUnparentsIt) {
  GRef<GtkWidget> cell = frame_cell();
  GRef<GtkWidget> child = bare_child();
  attach_cell_child(widget_of(cell), widget_of(child));
  set_cell_child_frame(widget_of(cell), widget_of(child), Rect{0, 0, 10, 40});
  EXPECT_EQ(measured_height(cell), 40);
  // The test's own reference keeps the child alive after the cell lets go, so its parent can still
  // be asked for.
  remove_cell_child(widget_of(cell), widget_of(child));
  EXPECT_EQ(gtk_widget_get_parent(widget_of(child)), nullptr);
  // A frame left behind would keep the height at 40.
  EXPECT_EQ(measured_height(cell), 0);
}

TEST(QorCellChildren, DisposingUnparentsChildrenAndFinalizingReleasesCallbacksOnce) {
  GRef<GtkWidget> cell = frame_cell();
  GRef<GtkWidget> child = bare_child();
  attach_cell_child(widget_of(cell), widget_of(child));
  set_cell_child_frame(widget_of(cell), widget_of(child), Rect{0, 0, 10, 10});
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watched = token;
  set_cell_callbacks(widget_of(cell),
                     qor::share_fn<void(GtkWidget*, double)>([token](GtkWidget*, double) {}),
                     qor::share_fn<double(GtkWidget*)>([token](GtkWidget*) { return 0.0; }));
  set_cell_allocate_hook(widget_of(cell), qor::share_fn<void(int, int)>([token](int, int) {}));
  // With the local copy gone, the three left belong to the width callback, the height callback and
  // the allocate hook.
  token.reset();
  EXPECT_EQ(watched.use_count(), 3);
  // A weak reference sees the cell's end without delaying it.
  const qor_core::GWeak<GtkWidget> cell_alive(cell);
  cell.reset();
  EXPECT_FALSE(cell_alive.lock());
  // Expiry shows that all three callbacks were released with the cell. One left behind would keep
  // the token alive.
  EXPECT_TRUE(watched.expired());
  EXPECT_EQ(gtk_widget_get_parent(widget_of(child)), nullptr);
  // The one reference left is the test's own.
  EXPECT_EQ(G_OBJECT(child.get())->ref_count, 1u) << "the cell keeps no reference to its child";
}

}  // namespace
}  // namespace qor_toolkit_gtk::qor_cell_gui_test
