// Qor Loom started as an image decoder, as the program starts itself to decode image bytes from
// outside: it answers with the pixels (or why not) on descriptor 3 and ends, its window never
// opened; whatever the machine and the files it cannot write. Started with the decoder's marker
// but not as a decoder, it starts as usual.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "qor_testing/private_bus.hpp"
#include "qor_testing/temp_dir.hpp"

extern char** environ;

namespace loom_image_decoder_e2e_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes png(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366cc80u);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
  Bytes bytes(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

bool read_exactly(int fd, std::uint8_t* at, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(fd, at, size);
    if (got <= 0) return false;
    at += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t u32(const std::uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (std::uint32_t{at[3]} << 24);
}

struct Answer {
  std::array<std::uint8_t, 20> header{};
  Bytes payload;
  int status = -1;
};

using Env = std::vector<std::string>;

// This process's environment with `added` ("NAME=value") in place of any of the same names.
std::vector<std::string> environment_with(const Env& added) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool replaced = std::any_of(added.begin(), added.end(), [&](const std::string& add) {
      return text.substr(0, text.find('=') + 1) == add.substr(0, add.find('=') + 1);
    });
    if (!replaced) entries.emplace_back(text);
  }
  entries.insert(entries.end(), added.begin(), added.end());
  return entries;
}

std::vector<char*> pointers(std::vector<std::string>& entries) {
  std::vector<char*> result;
  for (std::string& entry : entries) result.push_back(entry.data());
  result.push_back(nullptr);
  return result;
}

// How the decoder is started besides its marker and channel: more environment, and its stderr
// (this process's when none).
struct DecoderStart {
  Env env;
  std::optional<std::filesystem::path> stderr_file;
  // The drawing pixels the program's own scan gives an SVG document, sent with the request as
  // the program sends them; 0 for any other image.
  std::uint64_t svg_pixels = 0;
};

bool wait_for_end(pid_t pid, int& status);

// Starts Qor Loom as a decoder, sends it the bytes, and reads its whole answer.
Answer decode_with_loom(const Bytes& bytes, const DecoderStart& start = {}) {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  Env added = start.env;
  added.emplace_back("QOR_IMAGE_DECODER=1073741824:4");
  std::vector<std::string> entries = environment_with(added);
  std::vector<char*> env = pointers(entries);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  if (start.stderr_file) {
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, start.stderr_file->c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
  }
  char* argv[] = {const_cast<char*>(QOR_LOOM_PROGRAM), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, QOR_LOOM_PROGRAM, &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);

  // The byte count and the SVG drawing pixels, little-endian, then the bytes.
  Bytes request(16);
  for (int i = 0; i < 8; ++i) {
    request[i] = static_cast<std::uint8_t>(std::uint64_t{bytes.size()} >> (8 * i));
    request[8 + i] = static_cast<std::uint8_t>(start.svg_pixels >> (8 * i));
  }
  request.insert(request.end(), bytes.begin(), bytes.end());
  EXPECT_EQ(write(ends[0], request.data(), request.size()), static_cast<ssize_t>(request.size()));
  Answer answer;
  if (read_exactly(ends[0], answer.header.data(), answer.header.size())) {
    const std::uint8_t* h = answer.header.data();
    const std::size_t payload =
        h[4] == 0 ? std::size_t{u32(h + 8)} * u32(h + 12) * h[5] : u32(h + 16);
    answer.payload.resize(payload);
    EXPECT_TRUE(read_exactly(ends[0], answer.payload.data(), payload));
  }
  close(ends[0]);
  if (!wait_for_end(pid, answer.status)) ADD_FAILURE() << "the decoder did not end";
  return answer;
}

// Whether the process ended within 30 s (killed when not); its status in `status`.
std::string read_file(const std::filesystem::path& path);

// Whether `text` shows up in the file before `pid` ends or 30 s pass.
bool wait_for_text(const std::filesystem::path& file, std::string_view text, pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (read_file(file).find(text) != std::string::npos) return true;
    if (kill(pid, 0) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool wait_for_end(pid_t pid, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool answered_pixels(const Answer& answer, std::uint32_t width, std::uint32_t height) {
  return answer.header[4] == 0 && u32(answer.header.data() + 8) == width &&
         u32(answer.header.data() + 12) == height &&
         answer.payload.size() == std::size_t{width} * height * answer.header[5];
}

std::string described(const Answer& answer) {
  if (answer.header[4] == 1) return "refused: " + std::string(answer.payload.begin(), answer.payload.end());
  if (WIFSIGNALED(answer.status)) return "killed by signal " + std::to_string(WTERMSIG(answer.status));
  return "status " + std::to_string(answer.status);
}

TEST(LoomImageDecoder, StartedAsADecoderItAnswersAndEndsWithoutAWindow) {
  const Answer pixels = decode_with_loom(png(5, 3));
  EXPECT_EQ(u32(pixels.header.data()), 0x474D4951u) << "the answer's mark";
  EXPECT_EQ(pixels.header[4], 0) << "pixels";
  EXPECT_EQ(pixels.header[5], 4) << "RGBA";
  EXPECT_EQ(u32(pixels.header.data() + 8), 5u);
  EXPECT_EQ(u32(pixels.header.data() + 12), 3u);
  ASSERT_EQ(pixels.payload.size(), 5u * 3 * 4);
  EXPECT_EQ((Bytes{pixels.payload.begin(), pixels.payload.begin() + 4}),
            (Bytes{0x33, 0x66, 0xcc, 0x80}));
  EXPECT_TRUE(WIFEXITED(pixels.status) && WEXITSTATUS(pixels.status) == 0);

  Bytes cut = png(40, 40);
  cut.resize(cut.size() / 2);
  const Answer refused = decode_with_loom(cut);
  EXPECT_EQ(refused.header[4], 1) << "a refusal";
  EXPECT_EQ(std::string(refused.payload.begin(), refused.payload.end()), "the bytes do not decode");
  EXPECT_TRUE(WIFEXITED(refused.status) && WEXITSTATUS(refused.status) == 0);
}

// A document whose text has the font library read its configuration and fonts: a warning on
// a stderr that is a file, or a font cache written for a font folder new to it, costs the
// decoder nothing.
TEST(LoomImageDecoder, WritesToFilesFailWithoutEndingTheDecoder) {
  const qor_testing::TempDir dir;
  const std::filesystem::path fonts = dir.path() / "fonts";
  const std::filesystem::path cache = dir.path() / "cache";
  std::filesystem::create_directories(fonts);
  std::filesystem::create_directories(cache);
  std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                             fonts / "Copied.ttf");
  const std::string base = "<dir>" + fonts.string() + "</dir><cachedir>" + cache.string() +
                           "</cachedir>";
  struct Case {
    const char* name;
    std::string configuration;
  };
  const Case cases[] = {
      {"a warning on a stderr that is a file",
       "<fontconfig>" + base + "<not-an-element/></fontconfig>"},
      {"a font cache written", "<fontconfig>" + base + "</fontconfig>"},
  };
  const Bytes text = bytes_of(
      "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='24'>"
      "<text x='2' y='18' font-family='DejaVu Sans' font-size='16'>Qor</text></svg>");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path config = dir.path() / ("fonts-" + std::to_string(index) + ".conf");
    const std::filesystem::path err = dir.path() / ("err-" + std::to_string(index++) + ".txt");
    write_file(config, c.configuration);
    std::filesystem::remove_all(cache);
    std::filesystem::create_directories(cache);
    const Answer answer = decode_with_loom(
        text, {{"FONTCONFIG_FILE=" + config.string(), "XDG_CACHE_HOME=" + cache.string()},
               err,
               64 * 24});
    EXPECT_TRUE(answered_pixels(answer, 64, 24)) << described(answer);
    EXPECT_TRUE(WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == 0)
        << described(answer);
  }
}

// The SVG library's thread pool follows RAYON_NUM_THREADS; 40 threads once took more address
// space than the decoder's limit leaves. The decoder sets its own count, whatever it inherits.
TEST(LoomImageDecoder, AFilterDrawsWhateverThreadCountTheEnvironmentAsks) {
  const Bytes blurred = bytes_of(
      "<svg xmlns='http://www.w3.org/2000/svg' width='256' height='256'>"
      "<filter id='b'><feGaussianBlur stdDeviation='6'/></filter>"
      "<rect x='32' y='32' width='192' height='192' fill='#36c' filter='url(#b)'/></svg>");
  for (const char* threads : {"RAYON_NUM_THREADS=40", "RAYON_NUM_THREADS=96"}) {
    SCOPED_TRACE(threads);
    const Answer answer = decode_with_loom(blurred, {{threads}, std::nullopt, 256 * 256});
    EXPECT_TRUE(answered_pixels(answer, 256, 256)) << described(answer);
  }
}

// A user's start that carries the marker is no decoder's start: without a channel from the
// program that started it (none, a pipe left open, or a marker that is no limits' text) Qor
// Loom starts as usual, says so on stderr, and quits cleanly when asked.
TEST(LoomImageDecoder, AStrayMarkerInAnOrdinaryStartIsSaidAndIgnored) {
  struct Case {
    const char* name;
    const char* marker;
    bool pipe_on_3;
  };
  const Case cases[] = {
      {"no descriptor 3", "QOR_IMAGE_DECODER=1073741824:4", false},
      {"a pipe on descriptor 3", "QOR_IMAGE_DECODER=1073741824:4", true},
      {"a marker of no limits", "QOR_IMAGE_DECODER=1", false},
  };
  const qor_testing::PrivateBus bus;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A home of its own each time: each start shows and keeps its section anew.
    qor_testing::TempDir home;
    home.use_as_app_dirs();
    const std::filesystem::path err = home.path() / (std::string(c.name) + ".txt");
    std::vector<std::string> entries =
        environment_with({c.marker, "QOR_LOG=debug"});
    std::vector<char*> env = pointers(entries);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int pipe_ends[2] = {-1, -1};
    if (c.pipe_on_3) {
      ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
      posix_spawn_file_actions_adddup2(&actions, pipe_ends[0], 3);
    } else {
      posix_spawn_file_actions_addclose(&actions, 3);
    }
    char* argv[] = {const_cast<char*>(QOR_LOOM_PROGRAM), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QOR_LOOM_PROGRAM, &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Started as usual: its section is shown (and kept) before the session ends it.
    int status = -1;
    const bool shown = wait_for_text(err, "saved `qor.nav.app.section`", pid);
    kill(pid, SIGTERM);
    const bool ended = wait_for_end(pid, status);
    EXPECT_TRUE(shown) << read_file(err);
    for (const int end : pipe_ends) {
      if (end >= 0) close(end);
    }
    const std::string said = read_file(err);
    EXPECT_TRUE(ended) << "it hung";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << said;
    EXPECT_NE(said.find("QOR_IMAGE_DECODER is set, but this start is no image decoder's"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("Clean exit for"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace loom_image_decoder_e2e_test
