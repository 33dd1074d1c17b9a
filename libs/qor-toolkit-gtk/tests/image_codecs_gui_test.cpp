// The image registry and codecs through the real backend: decoding into entries, encoding them
// in each format, the header caps, and the answers the tree receives.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "delivered_events.hpp"
#include "images/gif_frames.hpp"
#include "images/image_codecs.hpp"
#include "images/image_records.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/tree_event.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/thread_time.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "vector/name_tables.hpp"

namespace qor_toolkit_gtk::image_codecs_gui_test {
namespace {

using qor_core::Bytes;
using qor_core::ImageEncodeRequest;
using qor_core::ImageFormat;
using qor_core::ImageInfo;
using qor_core::TreeEvent;

constexpr std::uint64_t kRoot = ~std::uint64_t{0};
// What the log says of bytes that passed the caps and still did not decode.
constexpr const char* kUndecodableLine = "image not decoded: the bytes do not decode";

// A width × height pixbuf, half transparent when `alpha`, saved in the gdk-pixbuf type.
Bytes image_bytes(int width, int height, const char* type, bool alpha = false) {
  const auto pixbuf =
      qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), alpha ? 0x3366cc80u : 0x3366ccffu);
  qor_core::GOwned<gchar> buffer;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), qor_core::out_param(buffer), &size, type,
                                        nullptr, nullptr));
  return Bytes(buffer.get(), buffer.get() + size);
}

// The size of encoded bytes as gdk-pixbuf reads them.
std::pair<int, int> pixbuf_size(const Bytes& bytes) {
  const auto loader = qor_core::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), nullptr);
  gdk_pixbuf_loader_close(loader.get(), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
  if (pixbuf == nullptr) return {-1, -1};
  return {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
}

class ImageCodecs : public testing::Test {
 protected:
  void SetUp() override { events = capture_delivered_events(); }

  // Decodes run on a worker: the main loop runs until the answer (a refusal comes at once).
  const TreeEvent::ImageDecoded& decode(std::uint64_t request, std::uint64_t handle, Bytes b) {
    const std::size_t before = events->size();
    backend.decode_image(request, handle, std::move(b));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (events->size() == before && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(events->size(), before + 1);
    EXPECT_EQ(events->back().first, kRoot);
    return std::get<TreeEvent::ImageDecoded>(events->back().second.payload);
  }
  const TreeEvent::ImageEncoded& encode(const ImageEncodeRequest& request) {
    backend.encode_image(77, request);
    EXPECT_EQ(events->back().first, kRoot);
    const auto& answer = std::get<TreeEvent::ImageEncoded>(events->back().second.payload);
    EXPECT_EQ(answer.request, 77u);
    return answer;
  }
  Bytes encoded_bytes(const ImageEncodeRequest& request) {
    const auto& answer = encode(request);
    if (const auto* bytes = std::get_if<Bytes>(&answer.result)) return *bytes;
    ADD_FAILURE() << "encoding failed with " << std::get<std::string>(answer.result);
    return {};
  }

  std::shared_ptr<Delivered> events;
  GtkBackend backend;
};

TEST_F(ImageCodecs, TransparentPngDecodesWithAlphaAndRegisters) {
  const auto& answer = decode(5, 40, image_bytes(30, 20, "png", true));
  EXPECT_EQ(answer.request, 5u);
  ASSERT_TRUE(std::holds_alternative<ImageInfo>(answer.result));
  const ImageInfo expected{30, 20, 1.0, ImageFormat::Png, true};
  EXPECT_EQ(std::get<ImageInfo>(answer.result), expected);
  EXPECT_EQ(backend.with_state(40), expected);
  const auto opaque = decode(6, 41, image_bytes(8, 4, "jpeg"));
  EXPECT_EQ(std::get<ImageInfo>(opaque.result), (ImageInfo{8, 4, 1.0, ImageFormat::Jpeg, false}));
}

TEST_F(ImageCodecs, EachReadableFormatDecodes) {
  const Bytes gif{'G',  'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
                  0xFF, ',', 0,   0,   0,   0,   2, 0, 2, 0, 0,    2, 2, 0x84, 0x51, 0, ';'};
  const struct {
    Bytes bytes;
    ImageFormat format;
    double width;
  } cases[] = {{image_bytes(7, 3, "png"), ImageFormat::Png, 7},
               {image_bytes(7, 3, "jpeg"), ImageFormat::Jpeg, 7},
               {image_bytes(7, 3, "bmp"), ImageFormat::Bmp, 7},
               {image_bytes(7, 3, "tiff"), ImageFormat::Tiff, 7},
               {gif, ImageFormat::Gif, 2}};
  for (const auto& c : cases) {
    const auto& answer = decode(1, 2, c.bytes);
    ASSERT_TRUE(std::holds_alternative<ImageInfo>(answer.result)) << static_cast<int>(c.format);
    EXPECT_EQ(std::get<ImageInfo>(answer.result).format, c.format);
    EXPECT_EQ(std::get<ImageInfo>(answer.result).width, c.width);
  }
}

TEST_F(ImageCodecs, UndecodableBytesAnswerWithoutInformationAndRegisterNothing) {
  Bytes noise(4096);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 7 + 3);
  Bytes cut = image_bytes(16, 16, "png");
  cut.resize(60);  // a header with no image data after it
  Bytes cut_bmp = image_bytes(16, 16, "bmp");
  cut_bmp.resize(cut_bmp.size() * 2 / 3);  // the top rows are missing
  for (Bytes bytes : {noise, cut, cut_bmp, Bytes{}}) {
    const auto& answer = decode(9, 50, bytes);
    EXPECT_FALSE(std::holds_alternative<ImageInfo>(answer.result));
    EXPECT_FALSE(backend.with_state(50));
  }
}

TEST_F(ImageCodecs, SecondDecodeUnderAHandleReleasesTheFirst) {
  (void)decode(1, 7, image_bytes(10, 10, "png"));
  GObject* first = nullptr;
  {
    auto images = image_records().images.borrow();
    first = images->at(7).texture.object();
  }
  g_object_add_weak_pointer(first, reinterpret_cast<gpointer*>(&first));
  (void)decode(2, 7, image_bytes(12, 6, "png"));
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(backend.with_state(7)->width, 12);
  backend.release_image_entry(7);
  backend.release_image_entry(7);  // nothing left: nothing happens
  EXPECT_FALSE(backend.with_state(7));
}

TEST_F(ImageCodecs, MaximumSizeScalesDownOnlyAndKeepsTheAspect) {
  (void)decode(1, 3, image_bytes(400, 200, "png"));
  const struct {
    double max_w, max_h;
    std::pair<int, int> expected;
  } cases[] = {
      {100, 100, {100, 50}}, {1000, 1000, {400, 200}}, {NAN, 20, {40, 20}}, {0.1, 0.1, {1, 1}}};
  for (const auto& c : cases) {
    ImageEncodeRequest request{3, ImageFormat::Jpeg, std::nullopt,
                               ImageEncodeRequest::MaxSize{c.max_w, c.max_h}};
    EXPECT_EQ(pixbuf_size(encoded_bytes(request)), c.expected) << c.max_w << " x " << c.max_h;
  }
}

TEST_F(ImageCodecs, EachEncodableFormatRoundTrips) {
  (void)decode(1, 3, image_bytes(24, 12, "jpeg"));
  for (ImageFormat format : backend.supported_formats()) {
    for (bool bounded : {false, true}) {
      ImageEncodeRequest request{3, format};
      if (bounded) request.max_size = ImageEncodeRequest::MaxSize{12, 12};
      const Bytes bytes = encoded_bytes(request);
      EXPECT_EQ(sniff_image_format(bytes), static_cast<qor_toolkit_gtk::ImageFormat>(format));
      EXPECT_EQ(pixbuf_size(bytes), bounded ? std::pair(12, 6) : std::pair(24, 12));
    }
  }
  EXPECT_EQ(backend.supported_formats(),
            (std::vector<ImageFormat>{ImageFormat::Png, ImageFormat::Jpeg, ImageFormat::Tiff,
                                      ImageFormat::Bmp}));
}

TEST_F(ImageCodecs, JpegQualityIsTheRoundedPercentage) {
  EXPECT_EQ(jpeg_quality_text(0.856), "86");
  EXPECT_EQ(jpeg_quality_text(0.005), "1");
  EXPECT_EQ(jpeg_quality_text(-3), "0");
  EXPECT_EQ(jpeg_quality_text(7), "100");
  // A lower quality makes a smaller JPEG; PNG ignores it.
  (void)decode(1, 3, image_bytes(64, 64, "png"));
  Bytes noisy(64 * 64 * 3);
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<std::uint8_t>(i * 31);
  const auto pixbuf = qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
      noisy.data(), GDK_COLORSPACE_RGB, FALSE, 8, 64, 64, 64 * 3, nullptr, nullptr));
  qor_core::GOwned<gchar> buffer;
  gsize size = 0;
  ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), qor_core::out_param(buffer), &size, "png",
                                        nullptr, nullptr));
  (void)decode(2, 4, Bytes(buffer.get(), buffer.get() + size));
  const auto low = encoded_bytes({4, ImageFormat::Jpeg, 0.1});
  const auto high = encoded_bytes({4, ImageFormat::Jpeg, 0.95});
  EXPECT_LT(low.size(), high.size());
  EXPECT_EQ(encoded_bytes({4, ImageFormat::Png, 0.1}), encoded_bytes({4, ImageFormat::Png}));
}

TEST_F(ImageCodecs, FailureCodes) {
  (void)decode(1, 3, image_bytes(4, 4, "png"));
  for (ImageFormat format : {ImageFormat::Webp, ImageFormat::Gif, ImageFormat::Heif}) {
    for (bool bounded : {false, true}) {
      ImageEncodeRequest request{3, format};
      if (bounded) request.max_size = ImageEncodeRequest::MaxSize{2, 2};
      EXPECT_EQ(std::get<std::string>(encode(request).result), "1");
    }
  }
  backend.release_image_entry(3);
  EXPECT_EQ(std::get<std::string>(encode({3, ImageFormat::Png}).result), "3");
}

// A PNG header declaring the given size, followed by the rest of a real small PNG.
Bytes png_declaring(std::uint32_t width, std::uint32_t height) {
  Bytes bytes = image_bytes(2, 2, "png");
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    bytes[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  return bytes;
}

// A GIF header declaring a width × height canvas, followed by a real 2 × 2 image.
Bytes gif_declaring(std::uint16_t width, std::uint16_t height) {
  Bytes gif{'G',  'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
            0xFF, ',', 0,   0,   0,   0,   2, 0, 2, 0, 0,    2, 2, 0x84, 0x51, 0, ';'};
  gif[6] = static_cast<std::uint8_t>(width);
  gif[7] = static_cast<std::uint8_t>(width >> 8);
  gif[8] = static_cast<std::uint8_t>(height);
  gif[9] = static_cast<std::uint8_t>(height >> 8);
  return gif;
}

// What an input may declare is bounded by the caps, by what its length allows, and for PNG and
// GIF by what their data can hold; what is refused is never decoded, and says why.
TEST_F(ImageCodecs, DeclaredSizesBeyondWhatTheInputAllowsAreRefusedBeforeDecoding) {
  const Bytes png = image_bytes(2, 2, "png");
  const std::size_t png_pixels = png.size() * 8256;
  struct Case {
    const char* name;
    Bytes bytes;
    bool decodes;
  };
  const Case cases[] = {
      {"35-byte GIF, 30466 x 8194 canvas", gif_declaring(30466, 8194), false},
      {"35-byte GIF, 16000 x 8194 canvas", gif_declaring(16000, 8194), false},
      {"35-byte GIF, 300 x 300 canvas (what LZW can fill)", gif_declaring(300, 300), true},
      {"35-byte GIF, 310 x 310 canvas", gif_declaring(310, 310), false},
      {"PNG as wide as the side cap", png_declaring(16384, 1), true},
      {"PNG past the side cap", png_declaring(16385, 1), false},
      {"PNG taller than the side cap", png_declaring(1, 40000), false},
      {"PNG within what deflate can fill", png_declaring(png_pixels / 1000, 1000), true},
      {"PNG past what deflate can fill", png_declaring(png_pixels / 1000 + 1, 1000), false},
      {"PNG of no width", png_declaring(0, 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor_testing::CaptureLog log;
    const auto& answer = decode(1, 2, c.bytes);
    // A refusal is answered at once; an image the caps let through decodes (and fails later,
    // as its data is that of a 2 x 2 image), and is not refused.
    EXPECT_FALSE(std::holds_alternative<ImageInfo>(answer.result));
    const bool refused = log.contains("image not decoded: ") && !log.contains(kUndecodableLine);
    EXPECT_EQ(refused, !c.decodes) << log.lines().size();
  }
  qor_testing::CaptureLog log;
  (void)decode(1, 2, gif_declaring(310, 310));
  EXPECT_TRUE(
      log.contains("WARN  qor_toolkit_gtk::images: image not decoded: 310 x 310 pixels "
                   "in 35 bytes: more than the 95550 pixels such an input may have"));

  // The budget by length: 2^23 pixels free, 4 more per byte, 2^26 at most.
  EXPECT_EQ(image_pixel_budget(100, qor_toolkit_gtk::ImageFormat::Jpeg), (1u << 23) + 400);
  EXPECT_EQ(image_pixel_budget(1 << 20, qor_toolkit_gtk::ImageFormat::Jpeg),
            (1u << 23) + (4u << 20));
  EXPECT_EQ(image_pixel_budget(kMaxImageBytes, qor_toolkit_gtk::ImageFormat::Jpeg),
            kMaxImagePixels);
  EXPECT_FALSE(within_image_caps(kMaxImageBytes + 1, qor_toolkit_gtk::ImageFormat::Png, {1, 1}));
  Bytes too_long = image_bytes(2, 2, "png");
  too_long.resize(kMaxImageBytes + 1);
  EXPECT_FALSE(std::holds_alternative<ImageInfo>(decode(1, 2, too_long).result));
}

// A GIF of a `screen` × `screen` canvas with red and blue as its colours and `frames` images of
// 2 × 2 pixels: the first red, the others blue. The first image's descriptor may declare another
// size and place.
struct GifFrames {
  std::uint16_t screen = 2;
  std::size_t frames = 1;
  std::uint16_t first_width = 2;
  std::uint16_t first_height = 2;
  std::uint16_t first_left = 0;
};
Bytes gif_of_frames(const GifFrames& g) {
  const auto lo = [](std::uint16_t v) { return static_cast<std::uint8_t>(v); };
  const auto hi = [](std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); };
  Bytes gif{'G',
            'I',
            'F',
            '8',
            '9',
            'a',
            lo(g.screen),
            hi(g.screen),
            lo(g.screen),
            hi(g.screen),
            0x80,
            0,
            0,
            0xFF,
            0,
            0,
            0,
            0,
            0xFF};
  const auto image = [&](std::uint16_t left, std::uint16_t w, std::uint16_t h, bool red) {
    const Bytes block{',',
                      lo(left),
                      hi(left),
                      0,
                      0,
                      lo(w),
                      hi(w),
                      lo(h),
                      hi(h),
                      0,
                      2,
                      2,
                      red ? std::uint8_t{0x84} : std::uint8_t{0x8C},
                      red ? std::uint8_t{0x51} : std::uint8_t{0x53},
                      0};
    gif.insert(gif.end(), block.begin(), block.end());
  };
  image(g.first_left, g.first_width, g.first_height, true);
  for (std::size_t i = 1; i < g.frames; ++i) image(0, 2, 2, false);
  gif.push_back(';');
  return gif;
}

// The header of a 2500 x 2500 JPEG of three components, its frame of `frame_marker` (0xC0
// baseline, 0xC2 progressive) and its first scan of `scan_components` components.
Bytes jpeg_header(std::uint8_t frame_marker, std::uint8_t scan_components) {
  Bytes jpeg{0xFF, 0xD8, 0xFF, frame_marker, 0, 17, 8, 0x09, 0xC4, 0x09, 0xC4, 3,
             1,    0x11, 0,    2,            0x11, 0, 3, 0x11, 0};
  jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0, static_cast<std::uint8_t>(6 + 2 * scan_components),
                           scan_components});
  for (std::uint8_t c = 1; c <= scan_components; ++c) jpeg.insert(jpeg.end(), {c, 0});
  jpeg.insert(jpeg.end(), {0, 63, 0});
  return jpeg;
}

// A JPEG whose decoder keeps every coefficient until the last scan (progressive, or components
// in separate scans) costs 10 bytes a pixel instead of 4, so it may declare fewer pixels.
TEST_F(ImageCodecs, BufferedJpegsMayDeclareFewerPixels) {
  EXPECT_EQ(qor_toolkit_gtk::decode_refusal(jpeg_header(0xC0, 3)), std::nullopt);
  const Bytes progressive = jpeg_header(0xC2, 1);
  const std::string expected = fmt::format(
      "2500 x 2500 pixels in {} bytes: more than the {} pixels such an input may have",
      progressive.size(), ((std::uint64_t{1} << 23) + 4 * progressive.size()) * 4 / 10);
  EXPECT_EQ(qor_toolkit_gtk::decode_refusal(progressive), expected);
  EXPECT_NE(qor_toolkit_gtk::decode_refusal(jpeg_header(0xC0, 1)), std::nullopt)
      << "one component per scan";
}

// A GIF is decoded as a still picture, its first image only: tens of thousands of frames after
// it are never read, and what the first image declares is held to the caps as the canvas is.
TEST_F(ImageCodecs, OnlyTheFirstImageOfAGifIsReadAndItIsCapped) {
  const Bytes many = gif_of_frames({.frames = 40000});
  ASSERT_LT(many.size(), std::size_t{1} << 20);
  const std::optional<GifFirstFrame> first = gif_first_frame(many);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->end, 13u + 6u + 15u) << "the decoder stops after the first image";
  EXPECT_EQ(first->size, (ImageSize{2, 2}));
  const std::optional<DecodedImage> still = decode_image_bytes(many);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->info.width, 2);
  guchar pixel[4] = {};
  std::copy_n(gdk_pixbuf_get_pixels(still->pixbuf.get()), 3, pixel);
  EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), (std::array<int, 3>{255, 0, 0}))
      << "the first image is shown, not a later one";

  struct Case {
    const char* name;
    Bytes bytes;
    const char* refusal;
  };
  Bytes cut = gif_of_frames({});
  cut.resize(cut.size() - 3);
  const Case cases[] = {
      {"a 65535 x 65535 canvas", gif_of_frames({.screen = 65535}),
       "image not decoded: 65535 x 65535 pixels: each side must be 1 to 16384"},
      {"a 65535 x 65535 first image on a small canvas",
       gif_of_frames({.first_width = 65535, .first_height = 65535}),
       "image not decoded: the GIF's first image: 65535 x 65535 pixels: each side must be 1 to "
       "16384"},
      {"a small first image placed far off", gif_of_frames({.first_left = 60000}),
       "image not decoded: the GIF's first image: 60002 x 2 pixels: each side must be 1 to 16384"},
      {"a first image cut short", cut,
       "image not decoded: the GIF's first image is missing or cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qor_testing::CaptureLog log;
    const std::size_t before = events->size();
    backend.decode_image(3, 4, c.bytes);
    // Checked on a worker: the refusal comes back through the main loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (events->size() == before && std::chrono::steady_clock::now() < deadline) {
      g_main_context_iteration(nullptr, FALSE);
    }
    ASSERT_EQ(events->size(), before + 1) << "a refusal is answered";
    EXPECT_FALSE(std::holds_alternative<ImageInfo>(
        std::get<TreeEvent::ImageDecoded>(events->back().second.payload).result));
    EXPECT_TRUE(log.contains(c.refusal)) << (log.lines().empty() ? "" : log.lines().back());
    EXPECT_FALSE(decode_image_bytes(c.bytes));
  }
}

// SVG markup (the framework's own symbols are shown from it) is drawn at its size, and a
// document declaring a huge size is drawn scaled down within the caps, not refused.
TEST_F(ImageCodecs, SvgMarkupDecodesWithinTheCaps) {
  const auto svg = [](const std::string& size) {
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' " + size +
                             "><rect width='10' height='10' fill='red'/></svg>";
    return Bytes(text.begin(), text.end());
  };
  const auto& small = decode(1, 5, svg("width='12' height='6'"));
  ASSERT_TRUE(std::holds_alternative<ImageInfo>(small.result));
  EXPECT_EQ(std::get<ImageInfo>(small.result).width, 12);
  const auto& huge = decode(2, 6, svg("width='65535' height='65535'"));
  ASSERT_TRUE(std::holds_alternative<ImageInfo>(huge.result));
  const ImageInfo info = std::get<ImageInfo>(huge.result);
  EXPECT_LE(info.width * info.height, static_cast<double>(kFreeImagePixels));
  EXPECT_EQ(info.width, info.height) << "the shape is kept";
  backend.release_image_entry(5);
  backend.release_image_entry(6);
}

// A smaller pixel limit (what a fuzzer decodes with) bounds every decode: a raster image above it
// is not decoded, and SVG markup is drawn within it, keeping its shape.
TEST_F(ImageCodecs, ASmallerPixelLimitBoundsEveryDecode) {
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 12;
  struct Case {
    const char* type;
    int width;
    int height;
    bool decodes;
  };
  const Case cases[] = {
      {"png", 64, 64, true},   {"png", 65, 64, false},  {"bmp", 64, 64, true},
      {"bmp", 4096, 2, false}, {"jpeg", 32, 128, true}, {"jpeg", 128, 33, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    const std::optional<DecodedImage> image =
        decode_image_bytes(image_bytes(c.width, c.height, c.type), kLimit);
    EXPECT_EQ(image.has_value(), c.decodes);
  }
  const std::string markup =
      "<svg xmlns='http://www.w3.org/2000/svg' width='4096' height='2048'>"
      "<rect width='4096' height='2048' fill='red'/></svg>";
  const std::optional<DecodedImage> drawn =
      decode_image_bytes(Bytes(markup.begin(), markup.end()), kLimit);
  ASSERT_TRUE(drawn);
  EXPECT_LE(std::uint64_t(drawn->info.width) * std::uint64_t(drawn->info.height), kLimit);
  EXPECT_EQ(drawn->info.width, 2 * drawn->info.height);
}

// A screen-sized image decodes on a worker: the main thread is back at once, and the answer
// comes from the main loop with the image registered. The main thread's work is measured in its
// own processor time.
TEST_F(ImageCodecs, ALargeImageDecodesAwayFromTheMainThread) {
  const Bytes screen = image_bytes(3840, 2160, "png");
  const std::size_t before = events->size();
  const auto started = std::chrono::steady_clock::now();
  const auto asked = qor_testing::thread_time();
  backend.decode_image(8, 60, screen);
  EXPECT_LT(qor_testing::thread_time() - asked, std::chrono::milliseconds(100));
  EXPECT_EQ(events->size(), before) << "not answered on the spot";
  const auto deadline = started + std::chrono::seconds(30);
  while (events->size() == before && std::chrono::steady_clock::now() < deadline) {
    const auto turn = qor_testing::thread_time();
    g_main_context_iteration(nullptr, FALSE);
    EXPECT_LT(qor_testing::thread_time() - turn, std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(events->size(), before + 1);
  const auto& answer = std::get<TreeEvent::ImageDecoded>(events->back().second.payload);
  EXPECT_EQ(answer.request, 8u);
  ASSERT_TRUE(std::holds_alternative<ImageInfo>(answer.result));
  EXPECT_EQ(std::get<ImageInfo>(answer.result).width, 3840);
  EXPECT_EQ(backend.with_state(60)->height, 2160);
  backend.release_image_entry(60);
}

TEST(ImageHeaders, EachFormatDeclaresItsSize) {
  for (const char* type : {"png", "jpeg", "bmp", "tiff", "gif"}) {
    if (std::strcmp(type, "gif") == 0) continue;  // gdk-pixbuf has no GIF saver
    EXPECT_EQ(declared_image_size(image_bytes(37, 21, type)), (ImageSize{37, 21})) << type;
  }
  const Bytes gif{'G', 'I', 'F', '8', '9', 'a', 5, 1, 3, 0};
  EXPECT_EQ(declared_image_size(gif), (ImageSize{261, 3}));
  Bytes webp_lossless{'R', 'I', 'F', 'F', 0, 0, 0, 0,    'W', 'E',  'B', 'P', 'V',
                      'P', '8', 'L', 0,   0, 0, 0, 0x2F, 9,   0x40, 1,   0};
  EXPECT_EQ(declared_image_size(webp_lossless), (ImageSize{10, 6}));
  // A BMP whose pixel offset or info header reaches past the file would size a buffer by it.
  Bytes far_bmp = image_bytes(4, 4, "bmp");
  far_bmp[13] = 0x7F;
  EXPECT_EQ(declared_image_size(far_bmp), std::nullopt);
  Bytes long_header = image_bytes(4, 4, "bmp");
  long_header[14] = 200;
  EXPECT_EQ(declared_image_size(long_header), std::nullopt);
  EXPECT_EQ(declared_image_size(Bytes{0xFF, 0xD8, 0xFF, 0xD9}), std::nullopt);
  EXPECT_EQ(declared_image_size(Bytes{'I', 'I', 42, 0, 255, 255, 255, 255}), std::nullopt);
}

}  // namespace
}  // namespace qor_toolkit_gtk::image_codecs_gui_test
