// What the backend answers for images and captures, the display's monitors, and opening URIs
// with the desktop's handlers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/monitor_record.hpp"
#include "qor_core/status_item.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/gui_environment.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_toolkit_gtk/event_emission.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

namespace qor_toolkit_gtk::platform_services_gui_test {
namespace {

using qor_core::ImageFormat;
using qor_core::TreeEvent;
using Delivered = std::vector<std::pair<std::uint64_t, TreeEvent>>;

// Checks what GtkBackend answers for images, the tray, monitors and URIs. The tests build a
// backend, call it directly and compare what it returns or sends to the event sink. The URI test
// works across two processes: the parent prepares a private desktop in a temporary directory and
// starts this program again, and the child opens the URIs there. kRoot, with all bits set, is the
// node under which the image answers arrive.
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
  // Shared with the sink, so the events can still be read after the inner scope has destroyed the
  // backend. No main loop runs in between, so an answer put off to a later iteration would be
  // missing from the count.
  auto delivered = std::make_shared<Delivered>();
  {
    GtkBackend backend;
    backend.set_event_sink(qor::share_fn<void(std::uint64_t, TreeEvent)>(
        [delivered](std::uint64_t node, TreeEvent event) {
          delivered->emplace_back(node, std::move(event));
        }));
    backend.decode_image(1, 10, qor_core::Bytes{1, 2});
    backend.encode_image(2, qor_core::ImageEncodeRequest{});
    backend.render_canvas_image(3, qor_core::CanvasImageRequest{});
    backend.export_pdf(4, qor_core::PdfExportRequest{});
    // A capture without a window is refused through the return value and sends no event, hence
    // four deliveries for five calls.
    EXPECT_EQ(backend.request_capture(nullptr, 5).error(), "no window to capture");
  }
  ASSERT_EQ(delivered->size(), 4u);
  // The numbers 1 to 4 passed above do not come back as the event's node.
  for (const auto& [node, event] : *delivered) EXPECT_EQ(node, kRoot);
  // Answers keep the order of the requests. Only the kind is checked, since the two bytes given to
  // the decoder are not meant to be a picture.
  EXPECT_EQ((*delivered)[0].second.kind(), qor_core::EventKind::ImageDecoded);
  EXPECT_EQ((*delivered)[1].second.kind(), qor_core::EventKind::ImageEncoded);
  EXPECT_EQ((*delivered)[2].second.kind(), qor_core::EventKind::CanvasRendered);
  EXPECT_EQ((*delivered)[3].second.kind(), qor_core::EventKind::PdfExported);
  qor::reset_thread_state_for_tests();
}

// The tray takes the application's list of status items.
TEST(TraySupport, StartingATrayTakesAListOfStatusItems) {
  GtkBackend backend;
  EXPECT_TRUE(backend.start_tray(std::vector<qor_core::StatusItem>{}).ok());
}

// The test display's one screen, as the window registry reads it.
TEST(Monitors, OneRecordPerMonitorOfTheDisplay) {
  GtkBackend backend;
  const std::vector<qor_core::MonitorRecord> monitors = backend.monitor_count();
  // The display owns this list, so it is not released here.
  GListModel* model = gdk_display_get_monitors(gdk_display_get_default());
  ASSERT_EQ(monitors.size(), g_list_model_get_n_items(model));
  ASSERT_FALSE(monitors.empty());
  const qor_core::MonitorRecord* first = &monitors.front();
  EXPECT_TRUE(first->primary);
  EXPECT_FALSE(first->name.empty());
  EXPECT_GT(first->bounds.width, 0);
  EXPECT_GT(first->bounds.height, 0);
  EXPECT_EQ(first->work_area, first->bounds);
  EXPECT_GE(first->scale, 1);
  for (std::size_t i = 1; i < monitors.size(); ++i) {
    EXPECT_FALSE(monitors[i].primary);
  }
}

// Opening URIs runs in a child of this test program whose XDG directories are a fresh tree: the
// desktop there knows one handler, the test's own script for the scheme "qortest", so nothing
// on the host can be opened.
constexpr const char* kUriChild = "QOR_URI_OPENING_CHILD";

// A missing file reads as an empty string, so the final comparison in the parent fails with a
// message instead of throwing.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream closes at the end of its statement, so the text is written out before the
// caller goes on to chmod or spawn.
void write_file(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// The child's half: a scheme without a handler is refused with the handler lookup's reason; the
// test's scheme reaches its script.
void open_uris_in_child(const std::filesystem::path& dir) {
  GtkBackend backend;
  qor_testing::CaptureLog log;
  const qor::Expected<qor::Unit> refused = backend.open_uri("qor-no-such-scheme:x");
  ASSERT_FALSE(refused.ok());
  const std::string prefix = "gtk: could not open qor-no-such-scheme:x: ";
  // Searching backwards from position 0 can only match at the start, so 0 means the error begins
  // with the prefix. The size check then demands a reason after it.
  EXPECT_EQ(refused.error().rfind(prefix, 0), 0u) << refused.error();
  EXPECT_GT(refused.error().size(), prefix.size());
  EXPECT_TRUE(log.contains("WARN  qor_toolkit_gtk: " + refused.error()));

  const qor::Expected<qor::Unit> opened = backend.open_uri("qortest:hello");
  ASSERT_TRUE(opened.ok()) << opened.error();
  // The script is a process of its own and may finish after open_uri has returned, so its result
  // is waited for.
  EXPECT_TRUE(qor_testing::pump_until([&] { return std::filesystem::exists(dir / "opened"); },
                                      std::chrono::seconds(20)));
}

TEST(UriOpening, TheDesktopHandlerOpensAndARefusalCarriesItsReason) {
  // This branch has to come first: a child that went on to the setup would start another child,
  // and so on.
  if (const char* child_dir = std::getenv(kUriChild)) {
    open_uris_in_child(child_dir);
    return;
  }
  qor_testing::TempDir dir;
  const std::filesystem::path script = dir.path() / "opener.sh";
  // The script writes to a second name and then renames it, so once "opened" exists its content is
  // complete. printf adds no newline, which lets the parent compare the text exactly.
  write_file(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"" + (dir.path() / "opened.part").string() +
                         "\" && mv \"" + (dir.path() / "opened.part").string() + "\" \"" +
                         (dir.path() / "opened").string() + "\"\n");
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  // The launcher puts the URI in place of %u. The file's name is the id by which mimeapps.list
  // refers to it.
  write_file(dir.path() / "data/applications/qor-test-opener.desktop",
             "[Desktop Entry]\nType=Application\nName=Qor test opener\nExec=" + script.string() +
                 " %u\nMimeType=x-scheme-handler/qortest;\nNoDisplay=true\n");
  write_file(dir.path() / "config/mimeapps.list",
             "[Default Applications]\nx-scheme-handler/qortest=qor-test-opener.desktop\n");

  // This is a copy, so the parent's own environment stays unchanged. Setting a variable may move
  // the array, so env takes the result each time.
  gchar** env = g_get_environ();
  const std::pair<const char*, std::string> settings[] = {
      {kUriChild, dir.path().string()},
      {"HOME", dir.path().string()},
      {"XDG_DATA_HOME", (dir.path() / "data").string()},
      {"XDG_DATA_DIRS", (dir.path() / "data").string()},
      {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
      {"XDG_CONFIG_DIRS", (dir.path() / "config").string()},
  };
  for (const auto& [name, value] : settings) env = g_environ_setenv(env, name, value.c_str(), TRUE);
  env = g_environ_unsetenv(env, "GTK_USE_PORTAL");
  // GTK still needs the system's settings schemas, which live beside its applications.
  for (const gchar* const* data = g_get_system_data_dirs(); *data != nullptr; ++data) {
    const std::filesystem::path schemas = std::filesystem::path(*data) / "glib-2.0/schemas";
    if (!std::filesystem::exists(schemas / "gschemas.compiled")) continue;
    // The child's XDG_DATA_DIRS no longer leads to the schemas, so the first compiled directory
    // found through the parent's is named directly.
    env = g_environ_setenv(env, "GSETTINGS_SCHEMA_DIR", schemas.c_str(), TRUE);
    break;
  }
  // This must match the suite and test name above, or the child would not run the half meant for
  // it.
  const std::string filter =
      "--gtest_filter=UriOpening.TheDesktopHandlerOpensAndARefusalCarriesItsReason";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const char* argv[] = {self.c_str(), filter.c_str(), nullptr};
  const qor_core::GOwned<gchar*> child_env(env);
  qor_core::GOwned<gchar> out;
  gint status = -1;
  qor_core::GOwned<GError> error;
  // Blocks until the child exits. Its standard output, where googletest reports failures, is kept
  // for the messages below.
  const gboolean ran = g_spawn_sync(
      nullptr, const_cast<gchar**>(argv), child_env.get(), G_SPAWN_STDERR_TO_DEV_NULL, nullptr,
      nullptr, qor_core::out_param(out), nullptr, &status, qor_core::out_param(error));
  const std::string child_output = out ? out.get() : "";
  ASSERT_TRUE(ran) << (error ? error->message : "");
  // The raw wait status passes only for a normal exit with code 0, so a failed expectation or a
  // crash in the child fails the parent too.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << child_output;
  EXPECT_EQ(read_file(dir.path() / "opened"), "qortest:hello") << child_output;
}

}  // namespace
}  // namespace qor_toolkit_gtk::platform_services_gui_test
