// Drawing items rendered into registered images and written as PDF documents; the documents are
// read back with poppler's pdfinfo and pdftoppm, the images with gdk-pixbuf.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "backend/canvas_exports.hpp"
#include "capture_fixture.hpp"
#include "delivered_events.hpp"
#include "images/image_records.hpp"
#include "qor/text.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/canvas_exports.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/tree_access.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_core/tree_owner.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::canvas_exports_gui_test {
namespace {

using qor_core::TreeEvent;

// The target id with all 64 bits set, compared with the first half of each delivered pair.
constexpr std::uint64_t kRoot = ~std::uint64_t{0};

qor_core::CanvasItem red_rect(double x, double y, double width, double height) {
  return qor_core::canvas::Fill{qor_core::shape::Rect{x, y, width, height},
                                qor_core::paint::Solid{{1, 0, 0, 1}}};
}

// Gives each test its own backend and its own list of delivered events. gtest calls TearDown
// before it destroys the fixture, so the thread state is reset while both members still exist.
class CanvasExports : public ::testing::Test {
 protected:
  void TearDown() override { qor::reset_thread_state_for_tests(); }
  // The one event the call sent, to the window root.
  const TreeEvent& only_event() {
    // Call this only after an event has arrived: the function returns a value, so it cannot use
    // ASSERT, and after a failed EXPECT it still goes on to front(). The reference points into the
    // list and must not be used after a clear().
    EXPECT_EQ(delivered_->size(), 1u);
    EXPECT_EQ(delivered_->front().first, kRoot);
    return delivered_->front().second;
  }
  GtkBackend backend_;
  std::shared_ptr<Delivered> delivered_ = capture_delivered_events();
};

TEST_F(CanvasExports, ARenderedCanvasIsRegisteredAtItsPixelSize) {
  qor_core::CanvasImageRequest request{9, {red_rect(0, 0, 3, 3)}, 10.2, 5, 2};
  backend_.render_canvas_image(4, request);
  EXPECT_TRUE(delivered_->empty()) << "drawn on a worker, answered from the main loop";
  ASSERT_TRUE(qor_testing::pump_until([&] { return !delivered_->empty(); }));
  const auto* rendered = only_event().get_if<TreeEvent::CanvasRendered>();
  ASSERT_NE(rendered, nullptr);
  EXPECT_EQ(rendered->request, 4u);
  // Sizes are multiplied by the scale and rounded up to whole pixels: 10.2 * 2 = 20.4 becomes 21,
  // and 5 * 2 = 10.
  const qor_core::ImageInfo expected{21, 10, 2, qor_core::ImageFormat::Unrecognised, true};
  ASSERT_TRUE(std::holds_alternative<qor_core::ImageInfo>(rendered->result));
  EXPECT_EQ(std::get<qor_core::ImageInfo>(rendered->result), expected);
  // The image is registered under its own id, 9; the 4 is only the request number that comes back
  // in the event.
  EXPECT_EQ(backend_.with_state(9), expected);

  // The texture holds the drawn pixels; a pixbuf copy is made only when one is asked for.
  EXPECT_EQ(image_records().images.borrow()->at(9).pixbuf.get(), nullptr);
  // The pixels went through the scale: the 3 × 3 square covers 6 × 6 pixels.
  const qor_core::GRef<GdkPixbuf> made = entry_pixbuf(9);
  const GdkPixbuf* pixbuf = made.get();
  ASSERT_NE(pixbuf, nullptr);
  EXPECT_EQ(image_records().images.borrow()->at(9).pixbuf.get(), pixbuf) << "kept once made";
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  // A byte offset is row * stride + column * 4, with red first and alpha last. Pixel 5 is the last
  // one inside the 6-pixel square, and column 7 lies outside it.
  EXPECT_EQ(pixels[5 * stride + 5 * 4], 255);      // red inside
  EXPECT_EQ(pixels[5 * stride + 5 * 4 + 3], 255);  // opaque
  EXPECT_EQ(pixels[5 * stride + 7 * 4 + 3], 0);    // transparent outside
}

// The worker draws the registered images the drawing shows, taken from the registry beforehand.
TEST_F(CanvasExports, ARegisteredImageIsDrawnIntoARenderedCanvas) {
  const auto blue =
      qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2));
  // The fill value is read as RGBA, so this is opaque blue. A new pixbuf has undefined pixels
  // until it is filled.
  gdk_pixbuf_fill(blue.get(), 0x0000FFFF);
  ImageEntry entry;
  entry.pixbuf = blue;
  insert_image_entry(70, entry);
  // The 2 × 2 image is drawn into a 4 × 4 area. Pixel (2, 2), read below, is blue only if the
  // image was stretched, since at its own size it would end at pixel 1.
  backend_.render_canvas_image(
      1,
      qor_core::CanvasImageRequest{71, {qor_core::canvas::DrawImage{0, 0, 4, 4, 70, 1}}, 4, 4, 1});
  ASSERT_TRUE(qor_testing::pump_until([&] { return !delivered_->empty(); }));
  const qor_core::GRef<GdkPixbuf> drawn = entry_pixbuf(71);
  ASSERT_TRUE(drawn);
  const guchar* pixel =
      gdk_pixbuf_read_pixels(drawn.get()) + 2 * gdk_pixbuf_get_rowstride(drawn.get()) + 2 * 4;
  EXPECT_EQ((std::array<int, 4>{pixel[0], pixel[1], pixel[2], pixel[3]}),
            (std::array<int, 4>{0, 0, 255, 255}));
}

TEST_F(CanvasExports, SizesOutOfRangeFailWithoutRegisteringAnything) {
  struct Case {
    double width, height, scale;
    std::string failure;
  };
  // Each case gets past the checks of the ones before it. 3e9 does not fit in a 32-bit int; 40000
  // does, but exceeds cairo's limit of 32767 a side. 32767 x 32767 passes that limit but has
  // 1073676289 pixels. The last case shows that the area is measured after scaling: unscaled it
  // would be about 33.6 million pixels and within the limit.
  const std::vector<Case> cases{
      {3e9, 5, 1, "number too large to fit in target type"},
      {40000, 5, 1, cairo_status_to_string(CAIRO_STATUS_INVALID_SIZE)},
      {0, 5, 1, "gtk: a canvas image needs at least one pixel each way"},
      {32767, 32767, 1,
       "gtk: a canvas image of 32767 x 32767 pixels is more than the 67108864 pixels an image "
       "may have"},
      {4096.5, 8192, 2,
       "gtk: a canvas image of 8193 x 16384 pixels is more than the 67108864 pixels an image may "
       "have"},
  };
  for (const Case& c : cases) {
    // The failure is delivered during the call itself, so no pumping is needed, but the list must
    // be emptied for only_event to find exactly one event.
    delivered_->clear();
    backend_.render_canvas_image(1,
                                 qor_core::CanvasImageRequest{5, {}, c.width, c.height, c.scale});
    const auto* rendered = only_event().get_if<TreeEvent::CanvasRendered>();
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(std::get<std::string>(rendered->result), c.failure) << c.width;
    EXPECT_FALSE(backend_.with_state(5));
  }
}

// Runs a program and answers its standard output; none when it could not run or failed.
std::optional<std::string> output_of(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers refer to the strings in argv, which outlive the call. The cast is needed because
  // g_spawn_sync takes a non-const array, which must also end in a null pointer.
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gint status = 0;
  const bool ran = g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr,
                                nullptr, &out, nullptr, &status, nullptr);
  // Takes ownership before the first return, so the output is freed on the failure path too.
  const qor_core::GOwned<gchar> held(out);
  // Starting the program is not enough: a non-zero exit status or death by a signal also gives no
  // result.
  if (!ran || !g_spawn_check_wait_status(status, nullptr)) return std::nullopt;
  return std::string(out != nullptr ? out : "");
}

TEST_F(CanvasExports, TheTreeHandsBothRequestsToItsBackend) {
  auto content = qor_core::GRef<GObject>::retain(G_OBJECT(gtk_fixed_new()));
  // The tree owns a backend of its own, so the fixture's backend_ plays no part in this test.
  qor_core::install_tree(
      std::make_unique<qor_core::Tree>(std::make_unique<GtkBackend>(), content, 100, 100));
  deliver_events_into(delivered_);  // the tree points the sink at itself; the test reads it
  qor_core::render_canvas_image(5, {11, {red_rect(0, 0, 2, 2)}, 4, 4, 1});
  qor_core::export_pdf(6, {});
  // The PDF is answered at once, the image once a worker has drawn it.
  ASSERT_TRUE(qor_testing::pump_until([&] { return delivered_->size() == 2; }));
  // Removes the tree before the checks that follow, since a failing ASSERT would leave the test
  // early with the tree still installed.
  qor_core::install_tree(nullptr);
  ASSERT_EQ(delivered_->size(), 2u);
  // Positions follow the order of delivery, not of the calls: the image was requested first but
  // arrives second.
  const auto* rendered = delivered_->at(1).second.get_if<TreeEvent::CanvasRendered>();
  ASSERT_NE(rendered, nullptr);
  EXPECT_EQ(rendered->request, 5u);
  EXPECT_TRUE(std::holds_alternative<qor_core::ImageInfo>(rendered->result));
  const auto* exported = delivered_->at(0).second.get_if<TreeEvent::PdfExported>();
  ASSERT_NE(exported, nullptr);
  EXPECT_EQ(exported->request, 6u);
  EXPECT_TRUE(std::holds_alternative<qor_core::Bytes>(exported->result));
}

// Adds a temporary folder and a helper that runs an export and saves the result, so that outside
// programs can read it.
class PdfExport : public CanvasExports {
 protected:
  // The exported document, written to a file for the poppler tools.
  std::filesystem::path export_to_file(const qor_core::PdfExportRequest& request) {
    backend_.export_pdf(7, request);
    // The export is answered within the call, so the event can be read without running the main
    // loop.
    const auto* exported = only_event().get_if<TreeEvent::PdfExported>();
    EXPECT_NE(exported, nullptr);
    EXPECT_EQ(exported->request, 7u);
    const auto* bytes = std::get_if<qor_core::Bytes>(&exported->result);
    EXPECT_NE(bytes, nullptr);
    const std::filesystem::path file = dir_.path() / "out.pdf";
    // The stream is a temporary and is closed at the end of this statement, so the whole document
    // is on disk before a tool opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<long>(bytes->size()));
    return file;
  }
  // Belongs to the fixture rather than to export_to_file, because the returned path is used after
  // that function ends.
  qor_testing::TempDir dir_;
};

TEST_F(PdfExport, EachPageHasItsOwnSizeAndTheDocumentItsMetadata) {
  qor_core::PdfExportRequest request;
  // The pages differ in size, and the second has no items, so its size can only come from the
  // request.
  request.pages = {
      {{red_rect(0, 0, 50, 50)}, 100, 100}, {{}, 200, 50}, {{red_rect(0, 0, 300, 300)}, 300, 300}};
  request.metadata = {"T", "A"};
  const std::filesystem::path file = export_to_file(request);
  // With a page range pdfinfo prints one size line per page; without one it prints a single "Page
  // size" line, as the next test expects.
  const auto info = output_of({"pdfinfo", "-f", "1", "-l", "3", file.string()});
  ASSERT_TRUE(info) << "pdfinfo (poppler-utils) is needed";
  // Collapsing turns pdfinfo's column padding into single spaces. The added space lets a field at
  // the very end match too, and the space after "Pages: 3" keeps it from matching 30.
  const std::string fields = qor::collapse_ws(*info) + " ";
  for (const char* field : {"Pages: 3 ", "Title: T ", "Author: A ", "Page 1 size: 100 x 100 pts",
                            "Page 2 size: 200 x 50 pts", "Page 3 size: 300 x 300 pts"}) {
    EXPECT_NE(fields.find(field), std::string::npos) << field << " in " << *info;
  }

  // At 72 dots per inch a point is a pixel: the first page is half red.
  const std::string prefix = (dir_.path() / "page").string();
  // Success gives an empty string, not an empty optional, as the image goes to a file. pdftoppm
  // adds the page number to the prefix, with one digit for a document of three pages.
  ASSERT_TRUE(
      output_of({"pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", file.string(), prefix}));
  std::ifstream png_file(prefix + "-1.png", std::ios::binary);
  const qor_core::Bytes png{std::istreambuf_iterator<char>(png_file), {}};
  const capture_testing::DecodedPng page(png);
  ASSERT_TRUE(page.ok());
  EXPECT_EQ(page.width(), 100);
  EXPECT_EQ(page.height(), 100);
  // The 50 x 50 square starts at the top left, so (10, 10) is red only if the y axis runs
  // downwards. (90, 90) is bare paper, which pdftoppm paints white.
  EXPECT_EQ(page.pixel(10, 10), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(page.pixel(90, 90), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST_F(PdfExport, NoPagesGiveADocumentFromAOneByOneSurface) {
  const std::filesystem::path file = export_to_file({});
  const auto info = output_of({"pdfinfo", file.string()});
  ASSERT_TRUE(info) << "pdfinfo reads the document";
  // cairo ends a document without pages with one blank page of the surface's size.
  const std::string fields = qor::collapse_ws(*info) + " ";
  EXPECT_NE(fields.find("Pages: 1 "), std::string::npos) << *info;
  EXPECT_NE(fields.find("Page size: 1 x 1 pts"), std::string::npos) << *info;
}

TEST_F(PdfExport, MetadataHoldingANulFailsTheExport) {
  // The lengths are given explicitly because a string built from a plain literal would stop at the
  // NUL. One case puts it in the title, the other in the author, so both fields must be checked.
  for (const qor_core::PdfMetadata& metadata :
       {qor_core::PdfMetadata{std::string("a\0b", 3), std::nullopt},
        qor_core::PdfMetadata{std::nullopt, std::string("\0", 1)}}) {
    delivered_->clear();
    backend_.export_pdf(3, qor_core::PdfExportRequest{{}, metadata});
    const auto* exported = only_event().get_if<TreeEvent::PdfExported>();
    ASSERT_NE(exported, nullptr);
    EXPECT_EQ(std::get<std::string>(exported->result), "PDF metadata contains a NUL character");
  }
}

}  // namespace
}  // namespace qor_toolkit_gtk::canvas_exports_gui_test
