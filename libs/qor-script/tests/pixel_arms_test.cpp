// sample_pixel and screenshot against a scripted host whose windows capture as PNG images made
// by cairo: the colour checks, the render checkpoint, the window a node is sampled in, and the
// giving up on captures that keep failing.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "executor/executor.hpp"
#include "executor/screenshot_state.hpp"
#include "qor_script_protocol/base64.hpp"
#include "qor_testing/fake_automation_host.hpp"

namespace pixel_arms_test {
namespace {

namespace s = qor_script_protocol::step;
using qor_core::Bytes;
using qor_core::NodeId;
using qor_core::Rect;
using qor_script::Response;
using qor_testing::FakeAutomationHost;

// Cairo hands over the PNG in pieces, so each call appends to what is already there. The closure
// is the Bytes object given to the write call; a status other than success would end the write
// with an error.
cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<Bytes*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A width × height PNG of one colour (channels 0 to 255).
Bytes solid_png(int width, int height, int r, int g, int b) {
  // RGB24 keeps eight bits per channel and no alpha, so a channel divided by 255.0 comes back as
  // the same number: 0x40 is painted as 64 / 255 and read as 64. The checks with tolerance 0
  // depend on that.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  Bytes out;
  EXPECT_EQ(cairo_surface_write_to_png_stream(surface, append_to, &out), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(surface);
  return out;
}

// A 200 × 100 main window captured at 0x406080, holding "box" at (50, 20) 40 × 30.
class PixelArms : public ::testing::Test {
 protected:
  // The count of failed captures lives outside the fixture and would carry over from one test to
  // the next, so it is reset first. The window must be added before its id can become the host's
  // root.
  void SetUp() override {
    qor_script::reset_screenshot_capture_state();
    host.nodes.clear();
    host.add("box").frame = Rect{50, 20, 40, 30};
    host.add("window").frame = Rect{0, 0, 200, 100};
    host.root = host.nodes["window"].id;
    // Only the main window has a picture; any other root fails. The counter rises before that
    // decision, so it counts attempts, not successes. A test that installs its own hook leaves the
    // counter alone.
    host.capture = [this](NodeId root) -> qor::Expected<Bytes> {
      ++captures;
      if (root == host.root) return solid_png(200, 100, 0x40, 0x60, 0x80);
      return qor::Expected<Bytes>::failure("window is gone");
    };
  }
  // The job is the request's number. The default 7 is what the checkpoint test expects to find in
  // the host's record, so the two change together.
  Response run(const qor_script::Step& step, std::uint32_t job = 7) {
    return qor_script::execute_step(host, step, job);
  }

  FakeAutomationHost host;
  int captures = 0;
};

TEST_F(PixelArms, SamplePixelComparesEachChannelWithinTheTolerance) {
  struct Case {
    const char* color;
    std::optional<std::uint8_t> tolerance;
    bool passes;
  };
  // An empty tolerance means the default, which the pair #00203f and #002040 pins at 64: blue 0x80
  // - 0x3f is 65 and fails, 0x80 - 0x40 is 64 and passes. At tolerance 255 no difference can fail,
  // so the last case only shows that plus signs are accepted as a colour.
  const Case cases[] = {
      {"#406080", {}, true},
      {"#406080", std::uint8_t{0}, true},
      {"#406081", std::uint8_t{0}, false},
      {"#00203f", {}, false} /* 65 below in blue */,
      {"#002040", {}, true} /* 64 below in every channel */,
      {"#80A0C0", {}, true} /* upper case, 64 above */,
      {"#+4+6+8", std::uint8_t{255}, true},
  };
  for (const Case& c : cases) {
    const Response reply = run(s::SamplePixel{"box", 0.5, 0.5, c.color, c.tolerance});
    EXPECT_EQ(reply.ok, c.passes) << c.color << ": " << reply.error.value_or("");
  }
  // The message repeats the fractions of the node as they were asked for, not the pixel, and gives
  // the found colour before the wanted one.
  EXPECT_EQ(run(s::SamplePixel{"box", 0.5, 0.25, "#00203f", {}}),
            qor_script::failure_reply(R"("box" at (0.5, 0.25): #406080 ≠ #00203f)", true));
}

TEST_F(PixelArms, SamplePixelRefusesAMalformedColourAtOnce) {
  // In turn: no hash, seven digits, letters beyond f, four digits, and a minus sign in a text of
  // the right length, which a check of the length alone would let through.
  for (const char* color : {"ff0000", "#ff00000", "#gg0000", "#ff00", "#-10000"}) {
    const Response reply = run(s::SamplePixel{"box", 0.5, 0.5, color, {}});
    EXPECT_EQ(reply.error, "sample_pixel: \"" + std::string(color) + "\" is not #rrggbb");
    EXPECT_FALSE(reply.retryable) << color;
  }
  // The colour is parsed before the host is asked for a checkpoint, so a text that can never match
  // costs no frame.
  EXPECT_TRUE(host.capture_requests.empty()) << "nothing was asked of the window";
}

TEST_F(PixelArms, SamplePixelWaitsForTheRenderCheckpointWithAQuickRetry) {
  host.checkpoint = [](std::optional<NodeId>, std::uint32_t) {
    return qor::Expected<qor_core::CaptureValue>(qor_core::CapturePending{});
  };
  Response reply = run(s::SamplePixel{"box", 0.5, 0.5, "#406080", {}});
  EXPECT_EQ(reply.error, "waiting for a render checkpoint");
  EXPECT_TRUE(reply.retryable);
  EXPECT_TRUE(reply.retry_soon);
  // The host records each request as a pair of window and number. ASSERT is needed here, since the
  // next lines index the first entry.
  ASSERT_EQ(host.capture_requests.size(), 1U);
  EXPECT_EQ(host.capture_requests[0].first, std::nullopt) << "the main window";
  EXPECT_EQ(host.capture_requests[0].second, 7U) << "named by the request";
  // While the checkpoint is pending no window may be captured, as the picture could still show an
  // older frame.
  EXPECT_EQ(captures, 0);

  // A checkpoint that answers with text has failed, unlike a pending one: the text goes into the
  // reply and the step is not to be retried.
  host.checkpoint = [](std::optional<NodeId>, std::uint32_t) {
    return qor::Expected<qor_core::CaptureValue>(std::string("no window to capture"));
  };
  reply = run(s::SamplePixel{"box", 0.5, 0.5, "#406080", {}});
  EXPECT_EQ(reply.error, "sample_pixel readiness: no window to capture");
  EXPECT_FALSE(reply.retryable);

  // The hook is removed so that the host's own readiness decides. A frame still pending there also
  // asks for the quick retry.
  host.checkpoint = nullptr;
  host.ready = false;
  reply = run(s::SamplePixel{"box", 0.5, 0.5, "#406080", {}});
  EXPECT_EQ(reply.error, "waiting for a host's pending frame");
  EXPECT_TRUE(reply.retry_soon);
}

TEST_F(PixelArms, SamplePixelEdgesAndUncheckedSuccesses) {
  // x 1, y 1 addresses the pixel just past the node; at the window's edge that is outside.
  host.nodes["box"].frame = Rect{160, 70, 40, 30};
  // The sampled point is 160 + 1 × 40 = 200 and 70 + 1 × 30 = 100, while the capture's pixels end
  // at 199 and 99. Unlike a wrong colour, this failure is built with false as its last argument.
  EXPECT_EQ(run(s::SamplePixel{"box", 1, 1, "#406080", {}}),
            qor_script::failure_reply(R"("box": (200, 100) is outside the capture)", false));
  // The opposite corner of the same node is (160, 70), well inside the capture.
  EXPECT_TRUE(run(s::SamplePixel{"box", 0, 0, "#406080", {}}).ok);

  EXPECT_EQ(run(s::SamplePixel{"gone", 0, 0, "#406080", {}}).error, R"(no element "gone")");

  // This is the reply for a pixel that could not be read: a success whose data says so. Black is
  // asked for below because it is 128 away from 0x80 in blue, so a real comparison with the
  // fixture's colour would fail.
  const Response unread = qor_script::success_with_data({{"unread", {"pixel"}}});
  host.capture = [](NodeId) { return qor::Expected<Bytes>(Bytes{1, 2, 3}); };
  EXPECT_EQ(run(s::SamplePixel{"box", 0, 0, "#000000", {}}), unread) << "no PNG: not checked";
  host.support[qor_core::Cap::Snapshot] = qor_core::SupportLevel::Unsupported;
  EXPECT_EQ(run(s::SamplePixel{"box", 0, 0, "#000000", {}}), unread);
}

TEST_F(PixelArms, SamplePixelScalesAndOffsetsAnHiDpiCaptureWithATitleBar) {
  // Twice the window's size, with 10 points of title bar above the content; the box turns
  // white in the capture, the rest stays dark.
  host.capture = [](NodeId) {
    // The scale follows from the widths, 400 / 200 = 2. The height 220 / 2 = 110 leaves 10 points
    // over the window's 100, which are the title bar.
    Bytes out;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 220);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 100, 60, 80, 60);  // (50, 20 + 10) × 2
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png_stream(surface, append_to, &out);
    cairo_surface_destroy(surface);
    return qor::Expected<Bytes>(std::move(out));
  };
  // Near the top left the point is (52, 21.5); with the title bar and the scale it becomes (104,
  // 63), just inside the white box. Without the 10 points it would be row 43, which is dark.
  EXPECT_TRUE(run(s::SamplePixel{"box", 0.05, 0.05, "#ffffff", std::uint8_t{0}}).ok);
  // Near the bottom right (88, 48.5) becomes (176, 117), still inside a box that ends before 180
  // and 120. Without the scale it would land on dark pixels.
  EXPECT_TRUE(run(s::SamplePixel{"box", 0.95, 0.95, "#ffffff", std::uint8_t{0}}).ok);
}

TEST_F(PixelArms, ANodeOfAnotherWindowIsSampledInItsOwnWindow) {
  // The second window is red, the main window stays blue-grey.
  qor_testing::FakeNode& other = host.add("other_window");
  other.frame = Rect{0, 0, 100, 100};
  const NodeId other_root = other.id;
  qor_testing::FakeNode& swatch = host.add("swatch");
  swatch.frame = Rect{10, 10, 20, 20};
  // This entry, keyed by the index of the node's id, puts the swatch in the second window. The box
  // has no entry and counts as part of the main window.
  host.window_roots[swatch.id.index] = other_root;
  // The two windows differ in colour, so a capture of the wrong one fails at tolerance 0.
  host.capture = [&](NodeId root) -> qor::Expected<Bytes> {
    if (root == other_root) return solid_png(100, 100, 255, 0, 0);
    return solid_png(200, 100, 0x40, 0x60, 0x80);
  };
  const Response reply = run(s::SamplePixel{"swatch", 0.5, 0.5, "#ff0000", std::uint8_t{0}});
  EXPECT_TRUE(reply.ok) << reply.error.value_or("");
  ASSERT_EQ(host.capture_requests.size(), 1U);
  EXPECT_EQ(host.capture_requests[0].first, std::optional<NodeId>(other_root))
      << "the checkpoint is the node's own window's";
  // Comparing the whole list also shows that the main window was not captured on the way.
  EXPECT_EQ(host.captured_windows, (std::vector<NodeId>{other_root}));

  // The main window's nodes go the main window's way.
  host.capture_requests.clear();
  // The earlier request was cleared above, so entry 0 can only be the one made for the box.
  EXPECT_TRUE(run(s::SamplePixel{"box", 0.5, 0.5, "#406080", std::uint8_t{0}}).ok);
  EXPECT_EQ(host.capture_requests.at(0).first, std::nullopt);
}

TEST_F(PixelArms, ScreenshotReturnsThePngAndTheRequestNumber) {
  // Job 1 is passed so that the revision expected below differs from the default 7.
  const Response shot = run(s::Screenshot{"home", {}, true}, 1);
  ASSERT_TRUE(shot.ok) << shot.error.value_or("");
  // The expected picture is encoded afresh; the comparison relies on cairo writing the same bytes
  // for the same pixels.
  const Bytes png = solid_png(200, 100, 0x40, 0x60, 0x80);
  EXPECT_EQ(shot.png_base64, qor_script_protocol::base64_encode(std::string_view(
                                 reinterpret_cast<const char*>(png.data()), png.size())));
  EXPECT_EQ(shot.capture_revision, 1U);

  // Without an in-process capture the step still succeeds and reports its request number, here 9,
  // but carries no picture. The counter stays at the 1 left by the first shot.
  const Response frame_only = run(s::Screenshot{"home", {}, false}, 9);
  EXPECT_TRUE(frame_only.ok);
  EXPECT_FALSE(frame_only.png_base64);
  EXPECT_EQ(frame_only.capture_revision, 9U);
  EXPECT_EQ(captures, 1) << "in_process false captures nothing";

  EXPECT_EQ(run(s::Screenshot{"prefs", "qor.preferences", true}),
            qor_script::failure_reply(R"(no window "qor.preferences")", true));
  host.checkpoint = [](std::optional<NodeId>, std::uint32_t) {
    return qor::Expected<qor_core::CaptureValue>(qor_core::CapturePending{});
  };
  // The same pending checkpoint as for sample_pixel, but with a wording of its own.
  const Response waiting = run(s::Screenshot{"home", {}, true});
  EXPECT_EQ(waiting.error, "waiting for screenshot render checkpoint");
  EXPECT_TRUE(waiting.retry_soon);
}

TEST_F(PixelArms, ThirtyFailedCapturesAreRetriedThenTheThirtyFirstGivesUp) {
  host.capture = nullptr;  // every capture fails
  // All thirty replies must be plain retryable failures. ASSERT stops at the first that is not and
  // prints its number, so an early surrender shows where it happened.
  for (int attempt = 0; attempt < 30; ++attempt) {
    const Response reply = run(s::Screenshot{"home", {}, true});
    ASSERT_EQ(reply.error, "the window has nothing to capture yet") << attempt;
    ASSERT_TRUE(reply.retryable);
  }
  // Giving up is a success carrying the unsupported mark, not an error, so a caller must look at
  // the mark to learn that there is no picture.
  Response gave_up = run(s::Screenshot{"home", {}, true});
  EXPECT_TRUE(gave_up.ok);
  EXPECT_TRUE(gave_up.screenshot_unsupported);
  // Nothing was ever captured: from now on the first failure gives up.
  gave_up = run(s::Screenshot{"home", {}, true});
  EXPECT_TRUE(gave_up.screenshot_unsupported);
}

TEST_F(PixelArms, AfterOneCaptureFailuresAreCountedAgain) {
  // This one success is what separates the test from the one above: it is remembered, and changes
  // what follows after giving up.
  ASSERT_TRUE(run(s::Screenshot{"home", {}, true}).ok);
  host.capture = nullptr;
  for (int attempt = 0; attempt < 30; ++attempt) {
    ASSERT_FALSE(run(s::Screenshot{"home", {}, true}).ok) << attempt;
  }
  EXPECT_TRUE(run(s::Screenshot{"home", {}, true}).screenshot_unsupported);
  // After the surrender on the thirty-first failure, the thirty-second is an ordinary failure
  // again. Without the earlier success it would have given up at once.
  EXPECT_FALSE(run(s::Screenshot{"home", {}, true}).ok) << "the count starts again";
}

}  // namespace
}  // namespace pixel_arms_test
