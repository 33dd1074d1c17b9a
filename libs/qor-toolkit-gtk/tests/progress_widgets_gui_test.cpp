// Progress nodes: a bar for a fraction, otherwise the recorded spinner that measures at its size.
#include <gtest/gtest.h>

#include <string>

#include "qor_core/props.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::progress_widgets_gui_test {
namespace {

using qor_core::GRef;
using qor_core::ProgressProps;

// Creates progress nodes through the backend and inspects the GTK widgets that come back. Props
// without a fraction give a spinner whose size request, spinning state and measured size must
// agree with the case, while a fraction gives a bar. Props of another type lead to a text
// placeholder and a log line.
TEST(ProgressWidgets, SpinnersAreSizedRecordedAndMeasuredAtTheirSize) {
  GtkBackend backend;
  struct Case {
    ProgressProps props;
    int side;
    bool spinning;
  };
  for (const Case& c : {Case{{std::nullopt, true, false}, 24, true},
                        Case{{std::nullopt, false, true}, 48, false}}) {
    const GRef<GObject> widget = backend.create_node_widgets("qor.progress", c.props, 1);
    ASSERT_TRUE(GTK_IS_SPINNER(widget.get()));
    int width = 0;
    int height = 0;
    gtk_widget_get_size_request(GTK_WIDGET(widget.get()), &width, &height);
    EXPECT_EQ(width, c.side);
    EXPECT_EQ(height, c.side);
    EXPECT_EQ(gtk_spinner_get_spinning(GTK_SPINNER(widget.get())) != FALSE, c.spinning);
    // The offered width of 300 is not filled: the spinner still measures 24 by 24 or 48 by 48.
    EXPECT_EQ(backend.measure_label(widget.get(), "qor.progress", {300.0, std::nullopt}),
              (qor_core::Size{double(c.side), double(c.side)}));
  }
  const GRef<GObject> bar = backend.create_node_widgets("qor.progress", ProgressProps{0.25}, 1);
  ASSERT_TRUE(GTK_IS_PROGRESS_BAR(bar.get()));
  // 0.25 is exact in binary, so plain equality holds.
  EXPECT_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(bar.get())), 0.25);
}

// The kind is known but the props are a label's, so the backend logs and shows the kind's name in
// a label.
TEST(ProgressWidgets, ForeignPropsGiveThePlaceholder) {
  qor_testing::CaptureLog log;
  GtkBackend backend;
  const GRef<GObject> widget =
      backend.create_node_widgets("qor.progress", qor_core::LabelProps{}, 1);
  ASSERT_TRUE(GTK_IS_LABEL(widget.get()));
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget.get())), "⟨qor.progress⟩");
  EXPECT_TRUE(log.contains("no renderer for piece kind \"qor.progress\" on gtk"));
}

}  // namespace
}  // namespace qor_toolkit_gtk::progress_widgets_gui_test
