// The arms that look at rendered pixels: sample_pixel checks one point of a node in a capture of
// its window, screenshot returns a capture or waits for a rendered frame. Both first wait for a
// frame painted after the request (the render checkpoint named by the request number).
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "executor/arms.hpp"
#include "executor/message_forms.hpp"
#include "executor/screenshot_state.hpp"
#include "png/png.hpp"
#include "qor_script_protocol/base64.hpp"

namespace qor_script {
namespace {

// Applies per channel when the step gives no tolerance: an expected 200 accepts 136 to 255.
constexpr std::uint8_t kDefaultTolerance = 64;
// Consecutive failed captures answered as "nothing yet" before capturing is given up.
constexpr std::uint32_t kCaptureAttempts = 30;

// What screenshot remembers from one call to the next, to tell a window that has nothing to show
// yet from a host that cannot capture. The members are atomic one by one, not as a group.
struct ScreenshotCaptureState {
  std::atomic<bool> ever_captured{false};
  std::atomic<bool> unsupported{false};
  std::atomic<std::uint32_t> failures{0};
};

// One state for the whole process, created at the first call.
ScreenshotCaptureState& capture_state() {
  static ScreenshotCaptureState state;
  return state;
}

// One channel of "#rrggbb": two hexadecimal digits, or "+" and one.
std::optional<std::uint8_t> channel(std::string_view field) {
  // from_chars takes no plus sign, so it is removed first: "+f" gives 15. The field must not be
  // empty, which holds for the two characters parse_color passes.
  if (field.front() == '+') field.remove_prefix(1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value, 16);
  // Parsing must use up the whole field; otherwise "1g" would be read as 1.
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// The length check makes sure that the three fields at offsets 1, 3 and 5 are there. "#ff8000"
// gives 255, 128 and 0.
std::optional<std::array<std::uint8_t, 3>> parse_color(std::string_view color) {
  if (color.size() != 7 || color.front() != '#') return std::nullopt;
  std::array<std::uint8_t, 3> rgb{};
  for (std::size_t at = 0; at < 3; ++at) {
    const std::optional<std::uint8_t> value = channel(color.substr(1 + 2 * at, 2));
    if (!value) return std::nullopt;
    rgb[at] = *value;
  }
  return rgb;
}

// Counts as success: the pixel could not be read, which says nothing about its color.
Response unread_pixel() { return success_with_data({{"unread", {"pixel"}}}); }

// A failure that may be retried and also asks for the retry to come soon.
Response waiting(std::string_view text) {
  Response reply = failure_reply(text, true);
  reply.retry_soon = true;
  return reply;
}

// A pixel index: negative and undefined results are 0, too large ones saturate.
std::uint64_t pixel_index(double position) {
  // Negating the comparison also catches NaN, for which a plain "<= 0" would be false.
  if (!(position > 0)) return 0;
  const double whole = std::floor(position);
  // As a double this constant is 2 to the power of 64, the first value that no longer fits.
  // Converting it or anything larger would be undefined, so it is caught before the cast.
  if (whole >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(whole);
}

}  // namespace

// Returns to the starting state, so that a host once marked as unsupported gets its full number of
// attempts again.
void reset_screenshot_capture_state() {
  ScreenshotCaptureState& state = capture_state();
  state.ever_captured = false;
  state.unsupported = false;
  state.failures = 0;
}

namespace arms {

// Checks the color text first, waits until the host is settled and a fresh frame is rendered, then
// maps the point to a capture pixel and compares it. A malformed color thus fails even where
// snapshots are unsupported.
Response sample_pixel(AutomationHost& host, const step::SamplePixel& sample, std::uint32_t job_id) {
  const std::optional<std::array<std::uint8_t, 3>> expected = parse_color(sample.color);
  if (!expected) {
    return failure_reply(fmt::format("sample_pixel: {} is not #rrggbb", quote_text(sample.color)),
                         false);
  }
  if (host.capability_support(qor_core::Cap::Snapshot) == qor_core::SupportLevel::Unsupported) {
    return unread_pixel();
  }
  if (StepResult<qor::Unit> settled = settle_check(host); !settled) return settled.error();
  if (!host.host_readiness()) return waiting("waiting for a host's pending frame");

  // The node's own window is captured, so that a node of another window is not looked up in
  // the main window's pixels. Nodes of the main window go the main window's way.
  const std::optional<qor_core::NodeId> located = host.find_by_element_id(sample.id);
  // Stays empty for the main window and also for an element not found yet. In that case the main
  // window's checkpoint is awaited, and the lookup further down reports the missing element.
  std::optional<qor_core::NodeId> window;
  if (located) {
    const std::optional<qor_core::NodeId> own = host.window_of(*located);
    if (own && *own != host.root_window()) window = own;
  }

  qor::Expected<qor_core::CaptureValue> checkpoint = host.request_capture(window, job_id);
  if (!checkpoint) {
    return failure_reply(fmt::format("sample_pixel readiness: {}", checkpoint.error()), false);
  }
  // A text in place of a checkpoint is an error message and final, while a pending one is waited
  // for. Any other value means the frame is there.
  if (const std::string* text = std::get_if<std::string>(&checkpoint.value())) {
    return failure_reply(fmt::format("sample_pixel readiness: {}", *text), false);
  }
  if (std::holds_alternative<qor_core::CapturePending>(checkpoint.value())) {
    return waiting("waiting for a render checkpoint");
  }

  // Looked up only after the checkpoint, so that the frame read here goes with the capture taken
  // just below.
  StepResult<qor_core::NodeId> node = resolve_node(host, sample.id);
  if (!node) return node.error();
  const std::optional<qor_core::Rect> n = host.frame(node.value());
  if (!n) return failure_reply(fmt::format("{} has no frame", quote_text(sample.id)), true);
  const qor_core::NodeId root = window.value_or(host.root_window());
  const std::optional<qor_core::Rect> w = host.frame(root);
  if (!w) return failure_reply("the window has no frame", true);
  qor::Expected<qor_core::Bytes> png = host.capture_window(root);
  if (!png) return failure_reply(fmt::format("sample_pixel capture: {}", png.error()), true);
  qor::Expected<DecodedImage> image = decode_png(png.value());
  if (!image) return unread_pixel();
  const DecodedImage& picture = image.value();

  const double width = static_cast<double>(picture.width);
  const double height = static_cast<double>(picture.height);
  double scale = 0;
  double offset_x = 0;
  double offset_y = 0;
  // Insets belong to the main window's capture only.
  const std::optional<std::array<double, 4>> insets = window ? std::nullopt : host.capture_insets();
  // The first inset lies on both sides of the width: a window 100 wide with an inset of 10 and a
  // capture of 240 pixels gives a scale of 2. The first two insets also shift the content within
  // the capture.
  if (insets) {
    scale = width / std::max(w->width + 2 * (*insets)[0], 1.0);
    offset_x = (*insets)[0];
    offset_y = (*insets)[1];
  } else {
    // A capture of 200 by 456 pixels for a window of 100 by 200 gives a scale of 2 and 228 - 200 =
    // 28 units above the content. The lower limit of 1.0 avoids dividing by zero.
    scale = width / std::max(w->width, 1.0);
    // Extra height of the capture lies above the content (a title bar).
    offset_y = std::max(height / scale - w->height, 0.0);
  }
  // The sample point is a fraction of the node's size. With x 0.5, a node 40 wide at 30, a window
  // at 10, no offset and a scale of 2, the pixel is (20 + 30 - 10) * 2 = 80.
  const std::uint64_t px = pixel_index((sample.x * n->width + n->x + offset_x - w->x) * scale);
  const std::uint64_t py = pixel_index((sample.y * n->height + n->y + offset_y - w->y) * scale);
  // Must come before the pixel is indexed. A sample at x 1.0 of a node that ends at the capture's
  // right edge gives px equal to the width, which is already outside.
  if (px >= picture.width || py >= picture.height) {
    return failure_reply(
        fmt::format("{}: ({}, {}) is outside the capture", quote_text(sample.id), px, py), false);
  }
  // Pixels take four bytes each, row after row. Only the first three are compared.
  const std::uint8_t* pixel = &picture.pixels[(py * picture.width + px) * 4];
  const int tolerance = sample.tolerance.value_or(kDefaultTolerance);
  for (std::size_t c = 0; c < 3; ++c) {
    // A difference equal to the tolerance still passes. A larger one may be retried, as a later
    // frame can show another color.
    if (std::abs(int(pixel[c]) - int((*expected)[c])) > tolerance) {
      return failure_reply(
          fmt::format("{} at ({}, {}): #{:02x}{:02x}{:02x} \u2260 {}", quote_text(sample.id),
                      number_text(sample.x), number_text(sample.y), pixel[0], pixel[1], pixel[2],
                      sample.color),
          true);
    }
  }
  return plain_success();
}

// Waits for a rendered frame and, unless in_process is set, stops there with the request number as
// revision. With in_process it also captures the window and returns the PNG in the reply.
Response screenshot(AutomationHost& host, const step::Screenshot& shot, std::uint32_t job_id) {
  if (StepResult<qor::Unit> settled = settle_check(host); !settled) return settled.error();
  if (!host.host_readiness()) return waiting("waiting for a host's pending frame");
  std::optional<qor_core::NodeId> window;
  if (shot.window) {
    window = host.window_by_key(*shot.window);
    if (!window) return failure_reply(fmt::format("no window {}", quote_text(*shot.window)), true);
  }
  qor::Expected<qor_core::CaptureValue> checkpoint = host.request_capture(window, job_id);
  if (!checkpoint) {
    return failure_reply(fmt::format("screenshot readiness: {}", checkpoint.error()), false);
  }
  if (const std::string* text = std::get_if<std::string>(&checkpoint.value())) {
    return failure_reply(fmt::format("screenshot readiness: {}", *text), false);
  }
  if (std::holds_alternative<qor_core::CapturePending>(checkpoint.value())) {
    return waiting("waiting for screenshot render checkpoint");
  }
  Response reply = plain_success();
  reply.capture_revision = job_id;
  if (!shot.in_process) return reply;

  // Only a starting value; both branches below replace it or return.
  qor::Expected<qor_core::Bytes> png = qor::Expected<qor_core::Bytes>::failure("");
  if (shot.window) {
    window = host.window_by_key(*shot.window);
    if (!window) return failure_reply(fmt::format("no window {}", quote_text(*shot.window)), true);
    png = host.capture_window(*window);
  } else {
    png = host.capture_window(host.root_window());
  }
  ScreenshotCaptureState& state = capture_state();
  if (png) {
    // Clearing the count here makes the limit apply to failures in a row, not to their total.
    state.failures = 0;
    state.ever_captured = true;
    const qor_core::Bytes& bytes = png.value();
    reply.png_base64 = qor_script_protocol::base64_encode(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return reply;
  }
  Response given_up = plain_success();
  given_up.screenshot_unsupported = true;
  // Once marked as unsupported, a further failure is answered at once instead of after another
  // round of attempts. The capture above is still tried each time, so a success ends this state.
  if (!state.ever_captured && state.unsupported) {
    state.failures = 0;
    return given_up;
  }
  // fetch_add returns the count before this failure. Values 0 to 29 ask for a retry, so the 31st
  // failure in a row is the one that gives up.
  const std::uint32_t earlier = state.failures.fetch_add(1);
  if (earlier < kCaptureAttempts)
    return failure_reply("the window has nothing to capture yet", true);
  state.failures = 0;
  // Remembered only if no capture ever worked. After an earlier success, giving up holds for this
  // reply alone and the next failure counts from 0 again.
  if (!state.ever_captured) state.unsupported = true;
  return given_up;
}

}  // namespace arms
}  // namespace qor_script
