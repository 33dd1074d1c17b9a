// Image nodes through the real backend: which file a name shows, tints and the theme, handles,
// and updates of source and tint.
#include <gtest/gtest.h>

#include <adwaita.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "images/background_decode.hpp"
#include "images/image_records.hpp"
#include "images/picture_paintable.hpp"
#include "images/picture_source.hpp"
#include "picture_waits.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/images.hpp"
#include "qor_core/leaf_updates.hpp"
#include "qor_core/props.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/sanitizers.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"
#include "vector/svg_paintable.hpp"

namespace qor_toolkit_gtk::pictures_gui_test {
namespace {

namespace fs = std::filesystem;
using qor_core::GRef;
using qor_core::ImageProps;
using qor_core::Rgba;

constexpr Rgba kWhite{1, 1, 1, 1};
constexpr Rgba kRed{1, 0, 0, 1};

void set_scheme(AdwColorScheme scheme) {
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
}

// The first pixel of a texture as straight (R, G, B, A).
std::array<int, 4> first_pixel(GdkPaintable* paintable) {
  GdkTexture* texture = GDK_TEXTURE(paintable);
  std::vector<guchar> data(static_cast<std::size_t>(gdk_texture_get_width(texture)) *
                           gdk_texture_get_height(texture) * 4);
  gdk_texture_download(texture, data.data(), gdk_texture_get_width(texture) * 4);
  const int a = data[3];
  const auto straight = [a](int c) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
  return {straight(data[2]), straight(data[1]), straight(data[0]), a};
}

class Pictures : public testing::Test {
 protected:
  Pictures() {
    env_.set("QOR_VECTOR_SVG_ROOT", (root_.path() / "svg").string())
        .set("QOR_IMAGE_ROOT", (root_.path() / "images").string())
        .unset("QOR_VECTOR_RASTER_ROOT")
        .unset("QOR_ASSET_ROOT");
    fs::create_directories(root_.path() / "svg");
    fs::create_directories(root_.path() / "images");
    set_scheme(ADW_COLOR_SCHEME_FORCE_LIGHT);
  }
  ~Pictures() override {
    set_scheme(ADW_COLOR_SCHEME_DEFAULT);
    qor::reset_thread_state_for_tests();
  }

  void svg(const std::string& name) {
    std::ofstream(root_.path() / "svg" / (name + ".svg"))
        << "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'><rect width='8' "
           "height='8'/></svg>";
  }
  fs::path png(const std::string& name) {
    const fs::path path = root_.path() / "images" / (name + ".png");
    const auto pixbuf =
        qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 4, 4));
    gdk_pixbuf_fill(pixbuf.get(), 0x3366cc80u);
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf.get(), path.c_str(), "png", nullptr, nullptr));
    return path;
  }
  static std::shared_ptr<const std::vector<std::uint8_t>> png_bytes(int width, int height) {
    const auto pixbuf = qor_core::GRef<GdkPixbuf>::adopt(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), 0x3366ccffu);
    qor_core::GOwned<gchar> buffer;
    gsize size = 0;
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), qor_core::out_param(buffer), &size, "png",
                                          nullptr, nullptr));
    return std::make_shared<const std::vector<std::uint8_t>>(buffer.get(), buffer.get() + size);
  }
  GtkPicture* image(ImageProps props) {
    kept_.push_back(backend_.create_node_widgets("qor.image", props, 1));
    EXPECT_TRUE(GTK_IS_PICTURE(kept_.back().get()));
    return GTK_PICTURE(kept_.back().get());
  }
  static ImageProps named(std::string name, std::optional<Rgba> tint = {}, bool follow = false) {
    ImageProps props;
    props.source = qor_core::ImageName{std::move(name)};
    props.tint = tint;
    props.follow_theme = follow;
    return props;
  }

  qor_testing::TempDir root_;
  qor_testing::ScopedEnv env_;
  GtkBackend backend_;
  std::vector<GRef<GObject>> kept_;
};

TEST_F(Pictures, AnSvgWinsOverARasterOfTheSameName) {
  svg("logo");
  png("logo");
  GdkPaintable* shown = gtk_picture_get_paintable(image(named("logo")));
  ASSERT_TRUE(is_qor_svg_paintable(shown));
  EXPECT_EQ(svg_tint(shown), std::nullopt);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 8);  // its own size, not fitted
}

TEST_F(Pictures, RasterIsShownFromItsFileUnlessItFollowsTheTheme) {
  const fs::path file = png("photo");
  GtkPicture* plain = image(named("photo"));
  GFile* shown = gtk_picture_get_file(plain);
  ASSERT_NE(shown, nullptr);
  const qor_core::GOwned<gchar> path(g_file_get_path(shown));
  EXPECT_EQ(fs::path(path.get()), file);

  GtkPicture* themed = image(named("photo", std::nullopt, true));
  EXPECT_EQ(gtk_picture_get_file(themed), nullptr);
  EXPECT_EQ(first_pixel(gtk_picture_get_paintable(themed)), (std::array<int, 4>{26, 26, 26, 0x80}));
  GtkPicture* red = image(named("photo", kRed));
  EXPECT_EQ(first_pixel(gtk_picture_get_paintable(red)), (std::array<int, 4>{255, 0, 0, 0x80}));
}

TEST_F(Pictures, ACompiledInResourceWinsOverAFile) {
  png("badge");
  // A resource bundle holding "/qor/images/badge", made by GLib's resource compiler.
  const fs::path dir = root_.path() / "resources";
  fs::create_directories(dir);
  fs::copy_file(root_.path() / "images" / "badge.png", dir / "badge");
  std::ofstream(dir / "bundle.xml") << "<gresources><gresource prefix='/qor/images'>"
                                       "<file>badge</file></gresource></gresources>";
  const std::string command = "glib-compile-resources --sourcedir=" + dir.string() +
                              " --target=" + (dir / "bundle.gresource").string() + " " +
                              (dir / "bundle.xml").string();
  gint status = 1;
  if (!g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, &status, nullptr) ||
      status != 0) {
    GTEST_SKIP() << "glib-compile-resources is not available";
  }
  GResource* bundle = g_resource_load((dir / "bundle.gresource").c_str(), nullptr);
  ASSERT_NE(bundle, nullptr);
  g_resources_register(bundle);
  GtkPicture* picture = image(named("badge"));
  g_resources_unregister(bundle);
  g_resource_unref(bundle);
  GFile* shown = gtk_picture_get_file(picture);
  ASSERT_NE(shown, nullptr);
  const qor_core::GOwned<gchar> uri(g_file_get_uri(shown));
  EXPECT_STREQ(uri.get(), "resource:///qor/images/badge");  // not the file of the same name
  ASSERT_NE(gtk_picture_get_paintable(picture), nullptr);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(gtk_picture_get_paintable(picture)), 4);
}

TEST_F(Pictures, GoingDarkReTintsOnlyTheThemeFollowers) {
  svg("logo");
  GtkPicture* follower = image(named("logo", std::nullopt, true));
  GtkPicture* own = image(named("logo", kRed, true));
  GtkPicture* plain = image(named("logo"));
  GdkPaintable* before = gtk_picture_get_paintable(follower);
  EXPECT_EQ(svg_tint(before), (Rgba{26 / 255.0, 26 / 255.0, 26 / 255.0, 1}));
  set_scheme(ADW_COLOR_SCHEME_FORCE_DARK);
  retint_theme_pictures();
  // The same document, re-tinted in place.
  EXPECT_EQ(gtk_picture_get_paintable(follower), before);
  EXPECT_EQ(svg_tint(before), kWhite);
  EXPECT_EQ(svg_tint(gtk_picture_get_paintable(own)), kRed);
  EXPECT_EQ(svg_tint(gtk_picture_get_paintable(plain)), std::nullopt);
  // An unmounted picture has no record left to re-tint.
  backend_.unmount_node(kept_[0]);
  set_scheme(ADW_COLOR_SCHEME_FORCE_LIGHT);
  retint_theme_pictures();
  EXPECT_EQ(svg_tint(before), kWhite);
}

TEST_F(Pictures, HandlesShowRegistryEntriesOnly) {
  ImageProps props;
  props.source = qor_core::ImageHandle{99};
  props.fit = qor_core::ContentFit::Cover;
  GtkPicture* missing = image(props);
  EXPECT_EQ(gtk_picture_get_paintable(missing), nullptr);
  EXPECT_EQ(gtk_picture_get_content_fit(missing), GTK_CONTENT_FIT_COVER);
  auto pixbuf = qor_core::GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 3, 3));
  auto texture = qor_core::GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf.get()));
  GdkTexture* const shown = texture.get();  // the entry keeps it alive
  insert_image_entry(98,
                     ImageEntry{std::move(texture), std::move(pixbuf), qor_core::ImageInfo{3, 3}});
  props.source = qor_core::ImageHandle{98};
  EXPECT_EQ(gtk_picture_get_paintable(image(props)), GDK_PAINTABLE(shown));
}

TEST_F(Pictures, UpdatesChangeTheSourceOrTheTint) {
  svg("logo");
  png("photo");
  GtkPicture* picture = image(named("logo"));
  GObject* widget = G_OBJECT(picture);
  backend_.update_node_widgets(widget, qor_core::NativeKind::Image, "qor.image",
                               qor_core::ImageUpdate{qor_core::ImageTintUpdate{kRed}}, nullptr);
  GdkPaintable* tinted = gtk_picture_get_paintable(picture);
  EXPECT_EQ(svg_tint(tinted), kRed);
  // A new named source keeps the stored tint.
  backend_.update_node_widgets(
      widget, qor_core::NativeKind::Image, "qor.image",
      qor_core::ImageUpdate{qor_core::ImageSourceUpdate{qor_core::ImageName{"photo"}}}, nullptr);
  EXPECT_EQ(first_pixel(gtk_picture_get_paintable(picture)), (std::array<int, 4>{255, 0, 0, 0x80}));
  // Bytes are shown as they decode.
  GdkPaintable* named_shown = gtk_picture_get_paintable(picture);
  backend_.update_node_widgets(
      widget, qor_core::NativeKind::Image, "qor.image",
      qor_core::ImageUpdate{qor_core::ImageSourceUpdate{qor_core::ImageBytes{png_bytes(5, 2)}}},
      nullptr);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(
                picture_waits::wait_for_new_paintable(picture, named_shown)),
            5);
}

// Bytes are decoded on a worker within the caps: the picture stays empty until its image is
// back, then shows it; refused bytes say why in the log and leave it empty.
TEST_F(Pictures, BytesShowOnceDecodedAndRefusedBytesLeaveThePlaceholder) {
  ImageProps props;
  props.source = qor_core::ImageBytes{png_bytes(7, 3)};
  GtkPicture* picture = image(props);
  EXPECT_EQ(gtk_picture_get_paintable(picture), nullptr) << "not decoded on the main thread";
  GdkPaintable* shown = picture_waits::wait_for_new_paintable(picture);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 7);

  // A 35-byte GIF declaring a 65535 x 65535 canvas.
  auto hostile = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{
      'G',  'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
      0xFF, ',', 0,   0,   0,   0,   2,    0,    2,    0,    0,    2, 2, 0x84, 0x51, 0, ';'});
  qor_testing::CaptureLog log;
  props.source = qor_core::ImageBytes{hostile};
  GtkPicture* refused = image(props);
  // Its header is read on the worker too: the refusal comes back through the main loop.
  const std::string reason =
      "WARN  qor_toolkit_gtk::images: image not decoded: 65535 x 65535 pixels: each side must be "
      "1 to 16384";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!log.contains(reason) && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
  EXPECT_TRUE(log.contains(reason));
  EXPECT_EQ(gtk_picture_get_paintable(refused), nullptr);
}

// Only the latest source of a picture is shown, and a picture unmounted before its image is back
// never gets it.
TEST_F(Pictures, LateDecodesAreDroppedForNewerSourcesAndUnmountedPictures) {
  png("photo");
  ImageProps props;
  props.source = qor_core::ImageBytes{png_bytes(400, 300)};
  GtkPicture* replaced = image(props);
  backend_.update_node_widgets(
      G_OBJECT(replaced), qor_core::NativeKind::Image, "qor.image",
      qor_core::ImageUpdate{qor_core::ImageSourceUpdate{qor_core::ImageName{"photo"}}}, nullptr);
  GdkPaintable* named_shown = gtk_picture_get_paintable(replaced);
  ASSERT_NE(named_shown, nullptr);

  GtkPicture* unmounted = image(props);
  backend_.unmount_node(kept_.back());
  (void)image(props);
  kept_.pop_back();  // its widget is finalized with its decode under way

  // A later picture of the same bytes shows them; by then the earlier decodes are back too.
  GtkPicture* witness = image(props);
  ASSERT_NE(picture_waits::wait_for_new_paintable(witness), nullptr);
  for (int turn = 0; turn < 200; ++turn) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(gtk_picture_get_paintable(replaced), named_shown);
  EXPECT_EQ(gtk_picture_get_paintable(unmounted), nullptr);
}

// Two documents of a million declarations each before their drawing (4 MiB: the scan once read
// to the end of the document after each declaration, minutes of a worker's CPU), then an
// ordinary PNG: the photo is shown within the wait of any picture, and the documents, which
// the renderer does not read, leave their pictures empty.
TEST_F(Pictures, DocumentsOfManyDeclarationsHoldNoWorker) {
  std::string text = "<svg xmlns='http://www.w3.org/2000/svg' width='6' height='4'>";
  text.reserve(text.size() + (4 << 20) + 64);
  for (int i = 0; i < 1'000'000; ++i) text += "<!a>";
  text += "<rect width='6' height='4' fill='#36c'/></svg>";
  ImageProps props;
  props.source = qor_core::ImageBytes{
      std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())};
  qor_testing::CaptureLog log;
  GtkPicture* first = image(props);
  GtkPicture* second = image(props);
  props.source = qor_core::ImageBytes{png_bytes(1920, 1080)};
  GtkPicture* photo = image(props);
  GdkPaintable* shown = picture_waits::wait_for_new_paintable(photo);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 1920);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(30) * qor_testing::kSlowdown;
  while (log.count(qor::Level::Warn, "qor_toolkit_gtk::images") < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(log.count(qor::Level::Warn, "qor_toolkit_gtk::images"), 2u);
  EXPECT_EQ(gtk_picture_get_paintable(first), nullptr);
  EXPECT_EQ(gtk_picture_get_paintable(second), nullptr);
}

// Both image workers held busy until released, so that the decodes asked for meanwhile wait in
// the queue: what becomes of each then depends on nothing but the order of events.
class HeldWorkers {
 public:
  HeldWorkers() {
    for (int i = 0; i < 2; ++i) {
      run_on_image_worker([state = state_] {
        std::unique_lock lock(state->mutex);
        ++state->holding;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->released; });
      });
    }
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->holding == 2; });
  }
  ~HeldWorkers() { release(); }
  HeldWorkers(const HeldWorkers&) = delete;
  HeldWorkers& operator=(const HeldWorkers&) = delete;

  void release() {
    const std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int holding = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A picture unmounted, finalized or given another source before its decode began starts no
// decoder: after a hundred rounds of ten pictures shown and hidden, and as many replaced, ten
// pictures shown ask for ten decodes, not two thousand and ten.
TEST_F(Pictures, SupersededDecodesStartNoDecoder) {
  constexpr int kRounds = 100;
  constexpr int kPictures = 10;
  png("photo");
  ImageProps props;
  props.source = qor_core::ImageBytes{png_bytes(64, 48)};
  const std::uint64_t begun_before = image_decodes_begun();
  HeldWorkers held;
  for (int round = 0; round < kRounds; ++round) {
    for (int i = 0; i < kPictures; ++i) {
      GtkPicture* shown = image(props);
      if (i % 2 == 0) {
        backend_.unmount_node(kept_.back());
      } else {
        backend_.update_node_widgets(
            G_OBJECT(shown), qor_core::NativeKind::Image, "qor.image",
            qor_core::ImageUpdate{qor_core::ImageSourceUpdate{qor_core::ImageName{"photo"}}},
            nullptr);
      }
      // Unmounted or not, the widget goes: finalized with its decode still queued.
      kept_.pop_back();
    }
    // Replaced by other bytes, the first decode no longer wanted.
    GtkPicture* replaced = image(props);
    backend_.update_node_widgets(
        G_OBJECT(replaced), qor_core::NativeKind::Image, "qor.image",
        qor_core::ImageUpdate{qor_core::ImageSourceUpdate{qor_core::ImageBytes{png_bytes(5, 5)}}},
        nullptr);
    backend_.unmount_node(kept_.back());
    kept_.pop_back();
  }
  std::vector<GtkPicture*> wanted;
  for (int i = 0; i < kPictures; ++i) wanted.push_back(image(props));
  held.release();
  for (GtkPicture* picture : wanted) {
    GdkPaintable* shown = picture_waits::wait_for_new_paintable(picture);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 64);
  }
  EXPECT_EQ(image_decodes_begun() - begun_before, static_cast<std::uint64_t>(kPictures));
}

// Runs the main loop until `done` answers true (30 s at most); answers it then.
template <class Done>
bool loop_until(Done&& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// A PNG whose left half is red and right half blue.
std::shared_ptr<const std::vector<std::uint8_t>> halves_png(int width, int height) {
  const auto pixbuf =
      GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height));
  gdk_pixbuf_fill(pixbuf.get(), 0xff0000ffu);
  const auto right = GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_subpixbuf(pixbuf.get(), width / 2, 0, width - width / 2, height));
  gdk_pixbuf_fill(right.get(), 0x0000ffffu);
  qor_core::GOwned<gchar> buffer;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), qor_core::out_param(buffer), &size, "png",
                                        nullptr, nullptr));
  return std::make_shared<const std::vector<std::uint8_t>>(buffer.get(), buffer.get() + size);
}

std::array<int, 2> texture_size(GdkTexture* texture) {
  if (texture == nullptr) return {0, 0};
  return {gdk_texture_get_width(texture), gdk_texture_get_height(texture)};
}

// A window showing the picture at `width` x `height`, once it has that size.
class PictureWindow {
 public:
  PictureWindow(GtkPicture* picture, int width, int height) : picture_(GTK_WIDGET(picture)) {
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_window_set_child(GTK_WINDOW(window_), picture_);
    gtk_window_present(GTK_WINDOW(window_));
    EXPECT_TRUE(loop_until([&] { return gtk_widget_get_width(picture_) == width; }));
  }
  ~PictureWindow() { gtk_window_destroy(GTK_WINDOW(window_)); }
  PictureWindow(const PictureWindow&) = delete;
  PictureWindow& operator=(const PictureWindow&) = delete;

  // The picture made at least this large, the window growing with it.
  void grow(int width, int height) {
    gtk_widget_set_size_request(picture_, width, height);
    EXPECT_TRUE(loop_until([&] { return gtk_widget_get_width(picture_) >= width; }));
  }

 private:
  GtkWidget* picture_;
  GtkWidget* window_ = gtk_window_new();
};

// An 800 x 400 photo in a picture of 200 x 300 is drawn at 200 x 100, from a copy of that size
// made before its first draw (its left half red, its right half blue); the picture still measures
// as the photo. Grown to 400 x 300, a copy of 400 x 200 is made; grown past the photo, the photo
// itself is drawn.
TEST_F(Pictures, PicturesShownSmallerDrawACopyOfTheirSize) {
  GtkPicture* picture = image(ImageProps{});
  PictureWindow window(picture, 200, 300);
  backend_.update_node_widgets(
      G_OBJECT(picture), qor_core::NativeKind::Image, "qor.image",
      qor_core::ImageUpdate{qor_core::ImageSourceUpdate{qor_core::ImageBytes{halves_png(800, 400)}}},
      nullptr);
  GdkPaintable* shown = picture_waits::wait_for_new_paintable(picture);
  ASSERT_TRUE(is_picture_paintable(shown));
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(shown), 800);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(shown), 400);
  EXPECT_EQ(texture_size(picture_paintable_image(shown)), (std::array<int, 2>{800, 400}));
  GdkTexture* scaled = picture_paintable_scaled(shown);
  ASSERT_EQ(texture_size(scaled), (std::array<int, 2>{200, 100}));
  std::vector<guchar> pixels(200 * 100 * 4);
  gdk_texture_download(scaled, pixels.data(), 200 * 4);
  const auto at = [&](int x, int y) {
    const guchar* p = &pixels[static_cast<std::size_t>(y * 200 + x) * 4];
    return std::array<int, 4>{p[2], p[1], p[0], p[3]};
  };
  EXPECT_EQ(at(10, 50), (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(at(190, 50), (std::array<int, 4>{0, 0, 255, 255}));

  window.grow(400, 300);
  EXPECT_TRUE(loop_until([&] {
    return picture_scales_in_flight() == 0 &&
           texture_size(picture_paintable_scaled(shown)) == std::array<int, 2>{400, 200};
  }));
  window.grow(1000, 600);
  EXPECT_TRUE(loop_until([&] { return picture_paintable_scaled(shown) == nullptr; }));
  EXPECT_EQ(gtk_picture_get_paintable(picture), shown);
}

// A copy that comes back after its picture asked for something else, or after the picture went,
// shows nothing: the copies wait behind held workers while that happens.
TEST_F(Pictures, ACopyBackTooLateIsNotShown) {
  GtkPicture* replaced = image(ImageProps{});
  PictureWindow window(replaced, 200, 300);
  const auto photo = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 800, 400));
  gdk_pixbuf_fill(photo.get(), 0x3366ccffu);
  const auto texture = GRef<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(photo.get()));
  auto gone = GRef<GObject>::retain(G_OBJECT(gtk_picture_new()));
  PictureWindow other(GTK_PICTURE(gone.get()), 200, 300);
  int claims = 0;
  {
    HeldWorkers held;
    show_decoded_picture(replaced, texture, [&claims](GtkPicture*) {
      ++claims;
      return false;
    });
    show_decoded_picture(GTK_PICTURE(gone.get()), texture, [&claims](GtkPicture*) {
      ++claims;
      return true;
    });
    EXPECT_EQ(picture_scales_in_flight(), 2u);
  }
  gtk_window_set_child(GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(gone.get()))), nullptr);
  gone.reset();
  EXPECT_TRUE(loop_until([] { return picture_scales_in_flight() == 0; }));
  EXPECT_EQ(claims, 1);
  EXPECT_EQ(gtk_picture_get_paintable(replaced), nullptr);
}

}  // namespace
}  // namespace qor_toolkit_gtk::pictures_gui_test
