// Bytes from outside decoded by a decoder process: ordinary images come back with the pixels an
// in-process decode gives; documents that abort the SVG library, take a gigabyte or draw for
// hours end within the decoder's limits, while this process keeps its memory and its window
// keeps painting.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "images/image_codecs.hpp"
#include "images/image_decoder.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/sanitizers.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::image_decoder_gui_test {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes saved(GdkPixbuf* pixbuf, const char* type) {
  qor_core::GOwned<gchar> buffer;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, qor_core::out_param(buffer), &size, type, nullptr,
                                        nullptr));
  return Bytes(buffer.get(), buffer.get() + size);
}

// A picture of gradients, so that every pixel differs from its neighbours.
Bytes raster(int width, int height, bool alpha, const char* type) {
  const auto pixbuf =
      qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf.get());
  const int stride = gdk_pixbuf_get_rowstride(pixbuf.get());
  const int channels = gdk_pixbuf_get_n_channels(pixbuf.get());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      guchar* at = pixels + y * stride + x * channels;
      at[0] = static_cast<guchar>(x * 7);
      at[1] = static_cast<guchar>(y * 5);
      at[2] = static_cast<guchar>(x + y);
      if (alpha) at[3] = static_cast<guchar>(255 - x);
    }
  }
  return saved(pixbuf.get(), type);
}

Bytes texture_pixels(GdkTexture* texture) {
  Bytes data(static_cast<std::size_t>(gdk_texture_get_width(texture)) *
             gdk_texture_get_height(texture) * 4);
  gdk_texture_download(texture, data.data(), gdk_texture_get_width(texture) * 4);
  return data;
}

std::string svg(const std::string& size, const std::string& body,
                const std::string& prologue = "") {
  return prologue + "<svg xmlns='http://www.w3.org/2000/svg' " + size + ">" + body + "</svg>";
}

// A filter of 24 chained blurs, every result kept for a merge at the end: 24 copies of the
// drawing alive at once.
std::string blur_chain() {
  std::string filter = "<filter id='f'>";
  for (int i = 0; i < 24; ++i) {
    filter += "<feGaussianBlur in='" +
              (i == 0 ? std::string("SourceGraphic") : "r" + std::to_string(i - 1)) +
              "' stdDeviation='40' result='r" + std::to_string(i) + "'/>";
  }
  filter += "<feMerge>";
  for (int i = 0; i < 24; ++i) filter += "<feMergeNode in='r" + std::to_string(i) + "'/>";
  return filter + "</feMerge></filter>";
}

std::string base64(const std::string& text) {
  qor_core::GOwned<gchar> encoded(
      g_base64_encode(reinterpret_cast<const guchar*>(text.data()), text.size()));
  return encoded.get();
}

constexpr const char* kLarge = "width='4096' height='4096'";
constexpr const char* kRect = "<rect width='4096' height='4096' fill='#36c'";

struct Hostile {
  const char* name;
  std::string document;
};

// The 24-blur document, its filter reached in the ways a reading of the literal markup misses.
std::vector<Hostile> hidden_blur_chains() {
  const std::string chain = blur_chain();
  const std::string included =
      "<g xmlns='http://www.w3.org/2000/svg'>" + chain + kRect + " filter='url(#f)'/></g>";
  return {
      {"upper-case URL", svg(kLarge, chain + kRect + " filter='URL(#f)'/>")},
      {"character reference", svg(kLarge, chain + kRect + " filter='u&#114;l(#f)'/>")},
      {"entity", svg(kLarge, chain + kRect + " filter='&f;'/>",
                     "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY f 'url(#f)'>]>")},
      {"xi:include of data",
       svg(std::string(kLarge) + " xmlns:xi='http://www.w3.org/2001/XInclude'",
           "<xi:include parse='xml' href='data:text/xml;base64," + base64(included) + "'/>")},
      {"stylesheet of data", svg(kLarge, chain + kRect + "/>",
                                 "<?xml version='1.0'?><?xml-stylesheet type='text/css' "
                                 "href='data:text/css,rect%7Bfilter:url(%23f)%7D'?>")},
  };
}

// Documents that burn CPU for minutes to hours in the SVG library.
std::vector<Hostile> cpu_burners() {
  std::string path = "M0 0";
  for (int i = 0; i < 100'000; ++i) path += (i % 2 == 0) ? " l3 1" : " l-3 1";
  return {
      {"turbulence of a million octaves",
       svg("width='1831' height='1831'",
           "<filter id='t'><feTurbulence baseFrequency='0.01' numOctaves='1000000'/></filter>"
           "<rect width='1831' height='1831' filter='url(#t)'/>")},
      {"morphology of radius 400",
       svg("width='2000' height='2000'",
           "<filter id='m'><feMorphology operator='dilate' radius='400'/></filter>"
           "<circle cx='1000' cy='1000' r='600' fill='#36c' filter='url(#m)'/>")},
      {"100,000 vertices with a half-transparent marker",
       svg("width='2000' height='2000'",
           "<marker id='k' markerWidth='8' markerHeight='8' refX='4' refY='4'>"
           "<circle cx='4' cy='4' r='3' fill='#c33' opacity='0.5'/></marker>"
           "<path fill='none' stroke='#000' marker-mid='url(#k)' d='" +
               path + "'/>")},
  };
}

// The most memory this process has held, in bytes.
std::uint64_t peak_memory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// What ends a decode at the latest: its wall deadline, with room for a loaded machine.
constexpr auto kDecodeBound = kDecoderLimits.wall + std::chrono::seconds(3);

TEST(ImageDecoder, OrdinaryImagesComeBackWithThePixelsOfAnInProcessDecode) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool has_alpha;
  };
  const Case cases[] = {
      {"PNG with alpha", raster(48, 48, true, "png"), true},
      {"PNG without alpha", raster(61, 17, false, "png"), false},
      {"JPEG", raster(64, 40, false, "jpeg"), false},
      {"SVG",
       bytes_of(svg("width='48' height='48'",
                    "<defs><linearGradient id='g'><stop offset='0' stop-color='#f00'/>"
                    "<stop offset='1' stop-color='#00f' stop-opacity='0.5'/>"
                    "</linearGradient></defs><circle cx='24' cy='24' r='20' "
                    "fill='url(#g)'/>")),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<DecodedImage> before = decode_image_bytes(c.bytes);
    ASSERT_TRUE(before);
    const qor::Expected<DecodedImage> after = decode_untrusted_image(c.bytes);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(after.value().info, before->info);
    EXPECT_EQ(after.value().info.has_alpha, c.has_alpha);
    EXPECT_EQ(texture_pixels(after.value().texture.get()), texture_pixels(before->texture.get()));
    ASSERT_TRUE(after.value().pixbuf);
    EXPECT_EQ(gdk_pixbuf_get_width(after.value().pixbuf.get()), before->info.width);
  }
}

TEST(ImageDecoder, RefusalsSayWhyAndDecodeNothing) {
  const qor::Expected<DecodedImage> header_only = decode_untrusted_image(bytes_of("GIF89a"));
  ASSERT_FALSE(header_only.ok());
  EXPECT_EQ(header_only.error(), "image not decoded: the image header does not read");

  Bytes cut = raster(40, 40, false, "png");
  cut.resize(cut.size() / 2);
  const qor::Expected<DecodedImage> cut_short = decode_untrusted_image(cut);
  ASSERT_FALSE(cut_short.ok());
  EXPECT_EQ(cut_short.error(), "image not decoded: the bytes do not decode");
}

// Each document costs about a gigabyte and seconds of CPU when its filter is drawn. Whatever the
// decoder does with it, it is over within the deadline and this process's peak stays far below.
TEST(ImageDecoder, HiddenFilterChainsEndWithinTheLimitsAndThisProcessKeepsItsMemory) {
  constexpr std::uint64_t kGrowthBound = std::uint64_t{96} << 20;
  const std::uint64_t peak_before = peak_memory();
  for (const Hostile& hostile : hidden_blur_chains()) {
    SCOPED_TRACE(hostile.name);
    const auto started = Clock::now();
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(hostile.document));
    EXPECT_LT(Clock::now() - started, kDecodeBound);
    if (!outcome.ok()) {
      EXPECT_TRUE(outcome.error().starts_with(kImageNotDecoded)) << outcome.error();
    }
    if (qor_testing::kResidentMemoryMeaningful) {
      EXPECT_LT(peak_memory() - peak_before, kGrowthBound);
    }
  }
}

// An feConvolveMatrix of order 21 makes the SVG library abort: the decoder ends, not this process.
TEST(ImageDecoder, AnAbortingDocumentIsRefusedAndThisProcessGoesOn) {
  std::string kernel;
  for (int i = 0; i < 21 * 21; ++i) kernel += "1 ";
  const std::string document =
      svg("width='64' height='64'",
          "<filter id='c'><feConvolveMatrix order='21' kernelMatrix='" + kernel +
              "'/></filter><rect width='64' height='64' fill='#36c' filter='url(#c)'/>");
  const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(document));
  ASSERT_FALSE(outcome.ok());
  EXPECT_TRUE(outcome.error().starts_with("image not decoded: the decoder stopped on SIG"))
      << outcome.error();
  // The next image decodes as ever.
  EXPECT_TRUE(decode_untrusted_image(raster(8, 8, true, "png")).ok());
}

// Pictures of documents that draw for minutes or hours: each decode ends within the limits, and
// the window's frame clock ticks all along.
TEST(ImageDecoder, CpuBurningDocumentsEndWithinTheLimitsWhileTheWindowPaints) {
  qor_testing::CaptureLog log;
  GtkBackend backend;
  GtkWidget* window = gtk_window_new();
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_window_set_child(GTK_WINDOW(window), box);
  std::vector<qor_core::GRef<GObject>> pictures;
  const std::vector<Hostile> burners = cpu_burners();
  for (const Hostile& burner : burners) {
    qor_core::ImageProps props;
    props.source = qor_core::ImageBytes{std::make_shared<const Bytes>(bytes_of(burner.document))};
    pictures.push_back(backend.create_node_widgets("qor.image", props, pictures.size() + 1));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(pictures.back().get()));
  }
  struct Ticks {
    Clock::time_point last = Clock::now();
    Clock::duration longest_gap{};
    int count = 0;
  } ticks;
  gtk_widget_add_tick_callback(
      window,
      [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
        auto* t = static_cast<Ticks*>(data);
        const auto now = Clock::now();
        t->longest_gap = std::max(t->longest_gap, now - t->last);
        t->last = now;
        ++t->count;
        return G_SOURCE_CONTINUE;
      },
      &ticks, nullptr);
  gtk_window_present(GTK_WINDOW(window));

  // Two workers take the three documents: two rounds of at most a deadline each.
  const auto started = Clock::now();
  const auto ended = [&] {
    return log.count(qor::Level::Warn, "qor_toolkit_gtk::images") >= burners.size();
  };
  while (!ended() && Clock::now() - started < 3 * kDecodeBound) {
    g_main_context_iteration(nullptr, FALSE);
  }
  const auto elapsed = Clock::now() - started;
  EXPECT_TRUE(ended());
  for (const std::string& line : log.lines()) {
    EXPECT_TRUE(
        line.starts_with("WARN  qor_toolkit_gtk::images: image not decoded: the decoder "
                         "passed its"))
        << line;
  }
  EXPECT_LT(elapsed, 2 * kDecodeBound);
  EXPECT_GT(ticks.count, 10);
  EXPECT_LT(ticks.longest_gap, std::chrono::milliseconds(500) * qor_testing::kSlowdown);
  for (const auto& picture : pictures) {
    EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(picture.get())), nullptr);
  }
  gtk_window_destroy(GTK_WINDOW(window));
  qor::reset_thread_state_for_tests();
}

}  // namespace
}  // namespace qor_toolkit_gtk::image_decoder_gui_test
