// What the backend answers for images, captures and the platform services it does not offer.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk {
namespace {

using qor_core::ImageFormat;
using qor_core::TreeEvent;
using Delivered = std::vector<std::pair<std::uint64_t, TreeEvent>>;

constexpr std::uint64_t kRoot = ~std::uint64_t{0};

TEST(ImageSupport, CanvasesAndTheDecodableFormats) {
  GtkBackend backend;
  EXPECT_NE(backend.capability_support(qor_core::Cap::CanvasBitmap),
            qor_core::SupportLevel::Unsupported);
  EXPECT_NE(backend.capability_support(qor_core::Cap::CanvasPdf),
            qor_core::SupportLevel::Unsupported);
  EXPECT_EQ(backend.supported_formats(),
            (std::vector<ImageFormat>{ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff,
                                      ImageFormat::Bmp}));
}

// Every request is answered before the call returns, so nothing waits forever.
TEST(ImageRequests, EachRequestIsAnsweredAtOnce) {
  auto delivered = std::make_shared<Delivered>();
  {
    GtkBackend backend;
    backend.set_event_sink(qor::share_fn<void(std::uint64_t, TreeEvent)>(
        [delivered](std::uint64_t node, TreeEvent event) {
          delivered->emplace_back(node, std::move(event));
        }));
    backend.decode_image(1, 10, qor_core::Bytes{1, 2});
    backend.encode_image(2, 0);
    backend.render_canvas_image(3, 0);
    backend.export_pdf(4, 0);
    EXPECT_EQ(backend.request_capture(nullptr, 5).error(), "no window to capture");
  }
  ASSERT_EQ(delivered->size(), 4u);
  for (const auto& [node, event] : *delivered) EXPECT_EQ(node, kRoot);
  EXPECT_EQ((*delivered)[0].second.kind(), qor_core::EventKind::ImageDecoded);
  EXPECT_EQ((*delivered)[1].second.kind(), qor_core::EventKind::ImageEncoded);
  EXPECT_EQ((*delivered)[2].second.kind(), qor_core::EventKind::CanvasRendered);
  EXPECT_EQ((*delivered)[3].second.kind(), qor_core::EventKind::PdfExported);
  qor::reset_thread_state_for_tests();
}

}  // namespace
}  // namespace qor_toolkit_gtk
