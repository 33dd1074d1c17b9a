// The tree's own operations for text, fonts, images, the whole-window capture and pull to refresh,
// answered by the GTK backend over a shown window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture_fixture.hpp"
#include "delivered_events.hpp"
#include "qor_core/images.hpp"
#include "qor_core/props.hpp"
#include "qor_core/text_run.hpp"
#include "qor_core/tree_captures.hpp"
#include "qor_core/tree_handlers.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_core/tree_platform.hpp"
#include "qor_core/tree_structure.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "text/text_measure.hpp"

namespace qor_toolkit_gtk::tree_services_gui_test {
namespace {

using capture_testing::DecodedPng;
using capture_testing::ShownWindow;
using qor_core::GRef;
using qor_core::ImageFormat;
using qor_core::Tree;
using qor_core::TreeEvent;

// A PNG of the given size, made by gdk-pixbuf.
qor_core::Bytes png_of(int width, int height) {
  const auto pixbuf =
      GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  // A new pixbuf's pixels are uninitialised, so they are filled before being encoded.
  gdk_pixbuf_fill(pixbuf.get(), 0x336699ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
  // The bytes are copied out first, because the buffer belongs to GLib's allocator and is released
  // with g_free on the next line.
  qor_core::Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  return bytes;
}

// Gives each test a shown window and a tree whose GTK backend works on that window's content, with
// the delivered events collected in events_. The tests reach the tree through its facades, such as
// TreeCaptures and TreeHandlers.
class TreeServices : public testing::Test {
 protected:
  void SetUp() override {
    shown_ = std::make_unique<ShownWindow>(capture_testing::red_corner_area(40, 20));
    GtkWidget* content = gtk_window_get_child(shown_->window());
    auto backend = std::make_unique<GtkBackend>();
    // The content is set while the backend is still at hand; the next statement moves it into the
    // tree.
    backend->set_main_content(content);
    // The window goes on holding its child, so the tree is given a reference of its own. The size
    // passed is that of the content area above.
    tree_ = std::make_unique<Tree>(std::move(backend), GRef<GObject>::retain(G_OBJECT(content)), 40,
                                   20);
    events_ = capture_delivered_events();
  }
  void TearDown() override {
    // The tree goes first, while the window that its content belongs to still exists.
    tree_.reset();
    shown_.reset();
  }

  // The answers to image requests among the events so far.
  std::vector<TreeEvent::ImageEncoded> encoded() const {
    // Picks the answers in order of delivery and copies them. It does not run the main loop, so it
    // sees what has arrived by the time of the call.
    std::vector<TreeEvent::ImageEncoded> found;
    for (const auto& [node, event] : *events_) {
      if (const auto* answer = event.get_if<TreeEvent::ImageEncoded>()) found.push_back(*answer);
    }
    return found;
  }

  std::unique_ptr<ShownWindow> shown_;
  std::unique_ptr<Tree> tree_;
  std::shared_ptr<Delivered> events_;
};

TEST_F(TreeServices, TextIsMeasuredAndFamiliesListedByTheTextSystem) {
  const qor_core::TextRun run{"Hello", {}, 16};
  const TextMetrics metrics = measure_text(run.text, run.font, run.size_px);
  // The tree must answer with the logical size from the toolkit's own measuring, not some other
  // extent.
  EXPECT_EQ(qor_core::TreePlatform(*tree_).measure_text(run),
            (qor_core::Size{metrics.logical_width, metrics.logical_height}));
  // The comparisons hold for whatever font is installed: a longer text is wider and a doubled size
  // is taller. They also rule out a constant answer.
  EXPECT_GT(qor_core::TreePlatform(*tree_).measure_text({"Hello, world", {}, 16}).width,
            qor_core::TreePlatform(*tree_).measure_text(run).width);
  EXPECT_GT(qor_core::TreePlatform(*tree_).measure_text({"Hello", {}, 32}).height,
            qor_core::TreePlatform(*tree_).measure_text(run).height);

  std::vector<std::string> names;
  for (const FontFamilyInfo& family : list_font_families()) names.push_back(family.name);
  // Without this, two empty lists would count as equal below. The comparison covers the order of
  // the families too.
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(qor_core::TreePlatform(*tree_).font_families(), names);
}

// The capture of the whole window holds the content and whatever GTK draws around it.
TEST_F(TreeServices, TheWholeWindowIsCapturedAroundItsContent) {
  qor_testing::ScopedEnv env("QOR_CAPTURE_SCALE", std::nullopt);
  const auto whole = qor_core::TreeCaptures(*tree_).capture_widget_window();
  ASSERT_TRUE(whole.ok()) << whole.error();
  const DecodedPng png(whole.value());
  ASSERT_TRUE(png.ok());
  // The content's 40 by 20 is a lower bound, since what GTK adds around it depends on the theme.
  EXPECT_GE(png.width(), 40);
  EXPECT_GE(png.height(), 20);
}

// A decode the tree hands over is described under its handle and encoded again from there; an
// unknown handle has no description and its encode is answered at once with "3".
TEST_F(TreeServices, AnImageDecodedThroughTheTreeIsDescribedAndEncoded) {
  // Handle 7 must be unknown before the decode, so that the description found later can come from
  // nowhere else.
  EXPECT_FALSE(qor_core::TreeCaptures(*tree_).image_info(7));
  qor_core::TreeCaptures(*tree_).decode_image(1, 7, png_of(12, 5));
  // The description need not be there when decode_image returns, so the main loop runs until it
  // appears.
  ASSERT_TRUE(qor_testing::pump_until(
      [&] { return qor_core::TreeCaptures(*tree_).image_info(7).has_value(); }));
  const std::optional<qor_core::ImageInfo> info = qor_core::TreeCaptures(*tree_).image_info(7);
  EXPECT_EQ(info->width, 12);
  EXPECT_EQ(info->height, 5);
  EXPECT_EQ(info->format, ImageFormat::Png);

  // Request 2 names the decoded handle 7, request 3 the unknown handle 8; the answers are matched
  // by request number.
  qor_core::TreeCaptures(*tree_).encode_image(2, qor_core::ImageEncodeRequest{7, ImageFormat::Png});
  qor_core::TreeCaptures(*tree_).encode_image(3, qor_core::ImageEncodeRequest{8, ImageFormat::Png});
  // Read without running the main loop in between: both answers have to be delivered before the
  // encode calls return. An encode that finished later would need a wait here.
  const std::vector<TreeEvent::ImageEncoded> answers = encoded();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].request, 2u);
  // The result holds the encoded bytes on success and a string on failure, so a null pointer here
  // means the encode failed.
  const auto* bytes = std::get_if<qor_core::Bytes>(&answers[0].result);
  ASSERT_NE(bytes, nullptr);
  // GBytes takes a copy. The local reference is dropped as soon as the texture has been made from
  // it.
  GBytes* data = g_bytes_new(bytes->data(), bytes->size());
  const auto texture = GRef<GdkTexture>::adopt(gdk_texture_new_from_bytes(data, nullptr));
  g_bytes_unref(data);
  ASSERT_TRUE(texture);
  EXPECT_EQ(gdk_texture_get_width(texture.get()), 12);
  EXPECT_EQ(answers[1].request, 3u);
  // The expected value is built as the whole variant, so an answer holding bytes fails the
  // comparison as well.
  EXPECT_EQ(answers[1].result, (std::variant<qor_core::Bytes, std::string>(std::string("3"))));
}

// Only a scroll node reports a pull past its top edge, as its own "pullrefresh:begin" event.
TEST_F(TreeServices, APullPastTheTopOfAScrollNodeStartsARefresh) {
  const qor_core::NodeId scroll = qor_core::TreeStructure(*tree_).create_node(
      "qor.scroll", qor_core::ScrollProps{}, nullptr, {}, true, false, {});
  const qor_core::NodeId label = qor_core::TreeStructure(*tree_).create_node(
      "qor.label", qor_core::LabelProps{"x"}, nullptr, {}, true, false, {});
  // Both nodes are asked to report overshoot, although the label has no edge to pull past; the
  // request for it must have no effect.
  qor_core::TreeHandlers(*tree_).on_edge_overshot(scroll);
  qor_core::TreeHandlers(*tree_).on_edge_overshot(label);
  for (qor_core::NodeId node : {scroll, label}) {
    const std::optional<GRef<GObject>> widget = qor_core::TreeStructure(*tree_).native_handle(node);
    ASSERT_TRUE(widget);
    // The signal exists on the scrolled window and not on the label's widget. If the scroll node's
    // widget were of another type, nothing would be emitted and the wait below would fail.
    if (GTK_IS_SCROLLED_WINDOW(widget->get())) {
      // The bottom edge comes first and must stay silent; if it were reported, the list would hold
      // an extra event.
      g_signal_emit_by_name(widget->get(), "edge-overshot", GTK_POS_BOTTOM);
      g_signal_emit_by_name(widget->get(), "edge-overshot", GTK_POS_TOP);
    }
  }
  ASSERT_TRUE(qor_testing::pump_until([&] { return !events_->empty(); }));
  // The whole list is compared, so one event from the scroll node is all that may have arrived.
  EXPECT_EQ(*events_, (Delivered{{scroll.bits(), TreeEvent::Named{"", "pullrefresh:begin", 0}}}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::tree_services_gui_test
