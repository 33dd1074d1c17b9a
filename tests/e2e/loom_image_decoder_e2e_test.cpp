// Qor Loom started as an image decoder, as the program starts itself to decode image bytes from
// outside: it answers with the pixels (or why not) on descriptor 3 and ends, its window never
// opened.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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

// Starts Qor Loom as a decoder, sends it the bytes, and reads its whole answer.
Answer decode_with_loom(const Bytes& bytes) {
  int ends[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  std::vector<char*> env;
  for (char** entry = environ; *entry != nullptr; ++entry) env.push_back(*entry);
  std::string marker = "QOR_IMAGE_DECODER=1073741824:4";
  env.push_back(marker.data());
  env.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  char* argv[] = {const_cast<char*>(QOR_LOOM_PROGRAM), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, QOR_LOOM_PROGRAM, &actions, nullptr, argv, env.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);

  Bytes request(8);
  for (int i = 0; i < 8; ++i)
    request[i] = static_cast<std::uint8_t>(std::uint64_t{bytes.size()} >> (8 * i));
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
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (waitpid(pid, &answer.status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &answer.status, 0);
      ADD_FAILURE() << "the decoder did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return answer;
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

}  // namespace
}  // namespace loom_image_decoder_e2e_test
