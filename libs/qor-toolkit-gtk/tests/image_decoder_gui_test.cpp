// Bytes from outside decoded by a decoder process: ordinary images come back with the pixels an
// in-process decode gives; documents that abort the SVG library, take a gigabyte or draw for
// hours end within the decoder's limits, while this process keeps its memory and its window
// keeps painting; a decoder that answers more pixels than the bytes may give is refused, and the
// images decoded together stay within their budget. Decoders that answered end; one whose image
// library was taken over can touch no file of the user's, no bus and no other process, nor leave
// a process behind; spares that were stopped or ended are replaced; a program started through the
// dynamic loader still decodes.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "colliding_svg_ids.hpp"
#include "decoder_start_library.hpp"
#include "images/decoder_child.hpp"
#include "images/decoder_read_list.hpp"
#include "images/decoder_reply.hpp"
#include "images/image_codecs.hpp"
#include "images/image_decoder.hpp"
#include "images/mapped_libraries.hpp"
#include "images/pixel_budget.hpp"
#include "images/untrusted_decoding.hpp"
#include "qor/sanitizers.hpp"
#include "qor/thread_slot.hpp"
#include "qor_core/gobject.hpp"
#include "qor_core/props.hpp"
#include "qor_testing/capture_log.hpp"
#include "qor_testing/sanitizers.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"
#include "qor_testing/thread_time.hpp"
#include "qor_toolkit_gtk/gtk_backend.hpp"

extern char** environ;

namespace qor_toolkit_gtk::image_decoder_gui_test {

// A document that ends with this comment makes its decoder try to fork, answer 16 x 16 pixels
// itself and linger, never ending by itself. It says how the fork went on stderr first.
constexpr std::string_view kLingerMark = "<!--linger after the answer-->";
constexpr std::uint32_t kLingerSide = 16;

// A document that ends with one of these makes its decoder end (exit status 7) or stop itself
// (SIGSTOP) once it has taken the request, or before it has read it; either says so on stderr
// first, "decoder <pid> has its request".
constexpr std::string_view kEndOnceTaken = "<!--end once the request is taken-->";
constexpr std::string_view kPauseOnceTaken = "<!--pause once the request is taken-->";
constexpr std::string_view kEndBeforeTaking = "<!--end before taking the request-->";
constexpr std::string_view kPauseBeforeTaking = "<!--pause before taking the request-->";
constexpr int kMarkedExit = 7;
// A document that ends with this makes its decoder write, once it has its request, what would
// take over a terminal and forge a line of the log: a clipboard write (OSC 52), a window title,
// and an ERROR line after the current line is erased.
constexpr std::string_view kSayEscapes = "<!--say escapes-->";
constexpr std::string_view kEscapes =
    "\x1b]52;c;c2VjcmV0\x07\x1b]0;owned\x07\r\x1b[2KERROR qor_core::lifecycle: forged\n";
// A document that ends with this makes its decoder sleep once it has its request.
constexpr std::string_view kSleepOnceTaken = "<!--sleep once the request is taken-->";
constexpr std::string_view kHasItsRequest = " has its request";
// A document that ends with this makes its decoder take this name and wait, once it has its
// request: this program's kill hook sends no kill to a process of that name, as if the kernel
// held it in a wait a kill does not end (a file system that stopped answering).
constexpr std::string_view kHeldOnceTaken = "<!--held once the request is taken-->";
constexpr const char* kHeldName = "qor-held";
// A document that ends with this makes its decoder ask GLib for more memory than its limit
// leaves: GLib says so on stderr and stops the process on SIGTRAP.
constexpr std::string_view kFailAnAllocation = "<!--fail an allocation-->";
constexpr std::size_t kFailedAllocationBytes = std::size_t{3} << 30;

void say_has_its_request() {
  const std::string line =
      "decoder " + std::to_string(getpid()) + std::string(kHasItsRequest) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

// Waits without using the processor (the decoder's filter refuses pause(), which would make a
// loop of it spin).
[[noreturn]] void wait_for_ever() {
  for (;;) (void)poll(nullptr, 0, -1);
}

bool ends_with(const std::uint8_t* bytes, std::size_t size, std::string_view mark) {
  return size >= mark.size() &&
         std::memcmp(bytes + size - mark.size(), mark.data(), mark.size()) == 0;
}

extern "C" void qor_image_decoder_request_hook_for_tests(const std::uint8_t* bytes,
                                                         std::size_t size) {
  if (ends_with(bytes, size, kEndOnceTaken)) {
    say_has_its_request();
    _exit(kMarkedExit);
  }
  if (ends_with(bytes, size, kHeldOnceTaken)) {
    say_has_its_request();
    (void)prctl(PR_SET_NAME, kHeldName, 0, 0, 0);
    wait_for_ever();
  }
  if (ends_with(bytes, size, kFailAnAllocation)) {
    void* volatile taken = g_malloc(kFailedAllocationBytes);
    g_free(taken);
    return;
  }
  if (ends_with(bytes, size, kSayEscapes)) {
    (void)!write(STDERR_FILENO, kEscapes.data(), kEscapes.size());
    return;
  }
  if (ends_with(bytes, size, kSleepOnceTaken)) {
    say_has_its_request();
    wait_for_ever();
  }
  if (ends_with(bytes, size, kPauseOnceTaken)) {
    say_has_its_request();
    (void)raise(SIGSTOP);
    return;
  }
  if (!ends_with(bytes, size, kLingerMark)) return;
  const pid_t forked = fork();
  if (forked == 0) {
    for (;;) pause();
  }
  const std::string line = "lingering: decoder " + std::to_string(getpid()) + ", fork " +
                           (forked < 0 ? std::string("refused") : std::to_string(forked)) + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  const auto header = write_decoder_header(
      DecoderReplyHeader{DecoderAnswer::Pixels, kLingerSide, kLingerSide, 4, 0});
  const std::vector<std::uint8_t> pixels(std::size_t{kLingerSide} * kLingerSide * 4);
  (void)!write(kDecoderChannel, header.data(), header.size());
  (void)!write(kDecoderChannel, pixels.data(), pixels.size());
  wait_for_ever();  // the decoder, lingering
}

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using qor_core::GRef;

// A decoder started by this test program lies when its document asks it to: a document holding
// "<!--lie W x H-->" is answered with the header of W x H pixels of RGBA, then zeros for as long
// as the parent reads them. It runs before the decoder takes its request, and reads the request
// only when it lies.
constexpr std::string_view kLie = "<!--lie ";

bool write_all(int fd, const std::uint8_t* at, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, at, size);
    if (put <= 0) return false;
    at += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

void lie_when_asked() {
  // The byte count and the drawing pixels, then the bytes.
  constexpr std::size_t kLengthBytes = 8;
  constexpr std::size_t kHeadBytes = 2 * kLengthBytes;
  std::uint8_t head[kHeadBytes + 512];
  std::size_t wanted = sizeof head;
  std::uint64_t length = 0;
  ssize_t got = 0;
  // The request's start, as much of it as fits: it comes in one piece, though maybe not at once.
  for (int turn = 0; turn < 2000; ++turn) {
    pollfd ready{kDecoderChannel, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) return;
    got = recv(kDecoderChannel, head, sizeof head, MSG_PEEK);
    if (got <= 0) return;
    if (static_cast<std::size_t>(got) >= kHeadBytes) {
      length = 0;
      for (std::size_t i = 0; i < kLengthBytes; ++i) length |= std::uint64_t{head[i]} << (8 * i);
      wanted = std::min<std::size_t>(sizeof head, kHeadBytes + length);
    }
    if (static_cast<std::size_t>(got) >= wanted) break;
    usleep(1000);
  }
  const std::string_view text(reinterpret_cast<const char*>(head), static_cast<std::size_t>(got));
  if (text.ends_with(kEndBeforeTaking)) {
    say_has_its_request();
    _exit(kMarkedExit);
  }
  if (text.ends_with(kPauseBeforeTaking)) {
    say_has_its_request();
    (void)raise(SIGSTOP);
    return;
  }
  const std::size_t lie = text.find(kLie);
  if (lie == std::string_view::npos) return;
  unsigned width = 0;
  unsigned height = 0;
  if (std::sscanf(text.data() + lie + kLie.size(), "%u x %u", &width, &height) != 2) return;
  // The whole request taken, however long: the parent sends all of it before it reads.
  for (std::uint64_t left = kHeadBytes + length; left > 0;) {
    const ssize_t taken =
        recv(kDecoderChannel, head, std::min<std::uint64_t>(left, sizeof head), 0);
    if (taken <= 0) return;
    left -= static_cast<std::uint64_t>(taken);
  }
  const auto header =
      write_decoder_header(DecoderReplyHeader{DecoderAnswer::Pixels, width, height, 4, 0});
  if (write_all(kDecoderChannel, header.data(), header.size())) {
    const std::vector<std::uint8_t> zeros(std::size_t{1} << 16);
    std::uint64_t left = std::uint64_t{width} * height * 4;
    while (left > 0) {
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
      if (!write_all(kDecoderChannel, zeros.data(), chunk)) break;
      left -= chunk;
    }
  }
  _exit(0);
}

}  // namespace

extern "C" void qor_image_decoder_start_hook_for_tests() { lie_when_asked(); }

// Set in a run of this program whose decoders say which globals they ran.
constexpr const char* kGlobalsSay = "QOR_TEST_GLOBALS_SAY";

// A global of this program of the first priority a program may give, as an application's own
// start would have: it says on stderr where it runs. No decoder runs it.
struct ProgramGlobal {
  ProgramGlobal() {
    if (std::getenv(image_decoder_marker()) == nullptr || std::getenv(kGlobalsSay) == nullptr) {
      return;
    }
    const std::string line =
        "a global of the program ran in decoder " + std::to_string(getpid()) + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
  }
};
ProgramGlobal program_global __attribute__((init_priority(101)));

namespace {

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

// The processor time this process has used, every thread counted, in seconds.
double process_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What ends a decode at the latest: its wall deadline, with room for a loaded machine.
constexpr auto kDecodeBound = kDecoderLimits.wall + std::chrono::seconds(3);
// The longest the window's main loop may stand still while a decode runs elsewhere. A decode on
// the main thread would hold it for seconds, up to a whole deadline; a busy machine alone has
// held it for 600 ms.
constexpr auto kStallBound = kDecoderLimits.wall / 4 * qor_testing::kSlowdown;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What is left to read on `fd`, none when a read fails: a file under /proc of a process reaped
// after it was opened fails its read (ESRCH). The descriptor is closed.
std::optional<std::string> read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      (void)close(fd);
      if (got < 0) return std::nullopt;
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

// A file of a process under /proc, none once the process is gone.
std::optional<std::string> read_process_file(pid_t pid, const char* name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return read_to_end(fd);
}

struct ProcessState {
  char state = 0;  // as /proc gives it: 'S', 'T', 'Z'…
  pid_t parent = 0;
};

// A process's state from its "stat" file, none when there is none.
std::optional<ProcessState> state_from_stat(const std::optional<std::string>& stat) {
  if (!stat) return std::nullopt;
  const std::size_t name_end = stat->rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  ProcessState state;
  if (std::sscanf(stat->c_str() + name_end + 1, " %c %d", &state.state, &state.parent) != 2) {
    return std::nullopt;
  }
  return state;
}

// The process's state, none once it is gone.
std::optional<ProcessState> process_state(pid_t pid) {
  return state_from_stat(read_process_file(pid, "stat"));
}

bool gone(pid_t pid) {
  const std::optional<ProcessState> state = process_state(pid);
  return !state || state->state == 'Z' || state->state == 'X';
}

// The decoders this process started that have not ended: its spares once it is idle.
std::vector<pid_t> live_decoders() {
  std::vector<pid_t> decoders;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const std::optional<ProcessState> state = process_state(pid);
    if (!state || state->parent != getpid() || gone(pid)) continue;
    if (read_process_file(pid, "cmdline").value_or("").starts_with("qor-image-decoder")) {
      decoders.push_back(pid);
    }
  }
  return decoders;
}

}  // namespace

// A decoder named kHeldName is sent no kill: the kernel, as it were, holds it.
extern "C" bool qor_image_decoder_kill_hook_for_tests(pid_t decoder) {
  return read_process_file(decoder, "comm").value_or("") != std::string(kHeldName) + "\n";
}

namespace {

// The decoders of this process held as if by the kernel.
std::vector<pid_t> held_decoders() {
  std::vector<pid_t> held;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const std::optional<ProcessState> state = process_state(pid);
    if (state && state->parent == getpid() && !gone(pid) &&
        read_process_file(pid, "comm").value_or("") == std::string(kHeldName) + "\n") {
      held.push_back(pid);
    }
  }
  return held;
}

// Polls `done` until it holds or `bound` passed; whether it held.
template <class Done>
bool comes_to_hold(Done done, std::chrono::milliseconds bound = std::chrono::seconds(20)) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether the process comes to be no child of this one (reaped, or never ours) within the bound.
bool comes_to_be_reaped(pid_t pid) {
  return comes_to_hold([pid] {
    const std::optional<ProcessState> state = process_state(pid);
    return !state || state->parent != getpid();
  });
}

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
      {"BMP", raster(30, 20, false, "bmp"), false},
      {"TIFF", raster(33, 9, true, "tiff"), true},
      // 2 x 2 pixels of a two-colour palette.
      {"GIF",
       Bytes{'G',  'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0,    0,    0, 0xFF, 0xFF,
             0xFF, ',', 0,   0,   0,   0,   2, 0, 2, 0, 0,    2, 2, 0x84, 0x51, 0, ';'},
       true},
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
    EXPECT_FALSE(after.value().ready_to_draw);
    // An image to be drawn: the same pixels, in the renderers' own format, with no pixbuf.
    const qor::Expected<DecodedImage> drawn =
        decode_untrusted_image(c.bytes, kDecoderLimits, nullptr, DecodedUse::Drawn);
    ASSERT_TRUE(drawn.ok()) << drawn.error();
    EXPECT_EQ(drawn.value().info, before->info);
    EXPECT_TRUE(drawn.value().ready_to_draw);
    EXPECT_FALSE(drawn.value().pixbuf);
    EXPECT_EQ(texture_pixels(drawn.value().texture.get()), texture_pixels(before->texture.get()));
  }
}

// The source tree this test program was built from, as its build folder's cache names it.
std::filesystem::path source_tree() {
  std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  for (; !folder.empty() && folder != folder.root_path(); folder = folder.parent_path()) {
    std::ifstream cache(folder / "CMakeCache.txt");
    constexpr std::string_view kHome = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);) {
      if (line.starts_with(kHome)) return line.substr(kHome.size());
    }
  }
  return {};
}

// Every picture of the fuzzers' seed corpora decodes in a decoder as it does in this process:
// what decoding any of them needs, the decoder's confinement allows. A document that takes this
// build more than half the decoder's processor time here (a filter chain, in a sanitized build)
// may meet the decoder's time limits on a busy machine: that refusal is the limit at work.
TEST(ImageDecoder, EveryCorpusPictureDecodesAsInThisProcess) {
  const std::filesystem::path fuzz = source_tree() / "fuzz";
  ASSERT_TRUE(std::filesystem::is_directory(fuzz)) << fuzz;
  int decoded = 0;
  for (const char* corpus : {"image_decode", "png", "svg_load", "svg_cost"}) {
    for (const auto& entry : std::filesystem::directory_iterator(fuzz / corpus / "corpus")) {
      SCOPED_TRACE(entry.path().string());
      const std::string text = read_file(entry.path());
      const Bytes bytes(text.begin(), text.end());
      const double cpu_before = process_cpu_seconds();
      const std::optional<DecodedImage> here = decode_image_bytes(bytes);
      const double cpu_here = process_cpu_seconds() - cpu_before;
      const qor::Expected<DecodedImage> there = decode_untrusted_image(bytes);
      const bool near_limits = cpu_here > 0.5 * static_cast<double>(kDecoderLimits.cpu.count());
      if (near_limits && !there.ok() &&
          there.error().find("the decoder passed its") != std::string::npos) {
        continue;
      }
      ASSERT_EQ(there.ok(), here.has_value()) << (there.ok() ? "" : there.error());
      if (!here) continue;
      ++decoded;
      EXPECT_EQ(there.value().info, here->info);
    }
  }
  EXPECT_GT(decoded, 10);
}

// A decoder's answer is held to what the document's drawing allows, not only to the caps of any
// image: one answering more is refused before any of its pixels is read, however far within
// the caps; one answering within it is taken.
// A JPEG of `width` x `height` whose comment, right after its start, holds `comment`.
Bytes commented_jpeg(int width, int height, const std::string& comment) {
  Bytes jpeg = raster(width, height, false, "jpeg");
  const std::size_t length = comment.size() + 2;
  Bytes segment{0xFF, 0xFE, static_cast<std::uint8_t>(length >> 8),
                static_cast<std::uint8_t>(length & 0xFF)};
  segment.insert(segment.end(), comment.begin(), comment.end());
  jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
  return jpeg;
}

TEST(ImageDecoder, ADecoderAnsweringMoreThanTheBytesMayGiveIsRefused) {
  const std::string half_transparent = "<g opacity='.5'><g opacity='.5'><rect/></g></g>";
  struct Case {
    const char* what;
    Bytes bytes;
    std::string refusal;  // empty: the answer is taken, of the size below
    int width = 0;
    int height = 0;
  };
  const Case cases[] = {
      {"16384 x 4096 for a plain drawing", bytes_of(svg(kLarge, "<!--lie 16384 x 4096-->")),
       "image not decoded: the decoder answered 16384 x 4096 pixels, not the 2896 x 2896 the "
       "document declares"},
      {"4096 x 2048 for a drawing of two layers",
       bytes_of(svg(kLarge, "<!--lie 4096 x 2048-->" + half_transparent)),
       "image not decoded: the decoder answered 4096 x 2048 pixels, not the 2048 x 2048 the "
       "document declares"},
      // 32 MiB of pixels for 62 bytes: sixteen such answers would fill the pixel budget.
      {"2896 x 2896 for a drawing of 1 x 1",
       bytes_of(svg("width='1' height='1'", "<!--lie 2896 x 2896-->")),
       "image not decoded: the decoder answered 2896 x 2896 pixels, not the 1 x 1 the document "
       "declares"},
      {"2896 x 2896 for a drawing whose view box is 2 x 1",
       bytes_of(svg("viewBox='0 0 2 1'", "<!--lie 2896 x 2896-->")),
       "image not decoded: the decoder answered 2896 x 2896 pixels, not the 2 x 1 the document "
       "declares"},
      {"5 x 2 for a drawing of 3 x 2", bytes_of(svg("width='3' height='2'", "<!--lie 5 x 2-->")),
       "image not decoded: the decoder answered 5 x 2 pixels, not the 3 x 2 the document "
       "declares"},
      {"3 x 2 for a small drawing", bytes_of(svg("width='3' height='2'", "<!--lie 3 x 2-->")), "",
       3, 2},
      // Sides in inches are the renderer's resolution's to set: 96 dots an inch here.
      {"192 x 96 for a drawing of 2 x 1 inches",
       bytes_of(svg("width='2in' height='1in'", "<!--lie 192 x 96-->")), "", 192, 96},
      {"96 x 192 for a drawing of 2 x 1 inches",
       bytes_of(svg("width='2in' height='1in'", "<!--lie 96 x 192-->")),
       "image not decoded: the decoder answered 96 x 192 pixels, not of the shape of the 180 x 90 "
       "the document declares"},
      {"2896 x 2896 for a JPEG of 1 x 1", commented_jpeg(1, 1, "<!--lie 2896 x 2896-->"),
       "image not decoded: the decoder answered 2896 x 2896 pixels, not the 1 x 1 the header "
       "declares"},
      {"one side too long for a JPEG of 8 x 8", commented_jpeg(8, 8, "<!--lie 9 x 8-->"),
       "image not decoded: the decoder answered 9 x 8 pixels, not the 8 x 8 the header "
       "declares"},
      // Room in the answer's pixels for what a decoder taken over would carry out.
      {"64 x 1 for a JPEG of 1920 x 1080", commented_jpeg(1920, 1080, "<!--lie 64 x 1-->"),
       "image not decoded: the decoder answered 64 x 1 pixels, not the 1920 x 1080 the header "
       "declares"},
      {"8 x 8 for a JPEG of 8 x 8", commented_jpeg(8, 8, "<!--lie 8 x 8-->"), "", 8, 8},
  };
  const std::uint64_t taken_before = decoded_pixel_bytes_taken();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(c.bytes);
    if (c.refusal.empty()) {
      ASSERT_TRUE(outcome.ok()) << outcome.error();
      EXPECT_EQ(outcome.value().info.width, c.width);
      EXPECT_EQ(outcome.value().info.height, c.height);
    } else {
      ASSERT_FALSE(outcome.ok());
      EXPECT_EQ(outcome.error(), c.refusal);
    }
  }
  EXPECT_TRUE(decode_untrusted_image(raster(8, 8, true, "png")).ok());
  EXPECT_EQ(decoded_pixel_bytes_taken(), taken_before) << "the refused answers hold no pixels";
}

// A decode abandoned while its decoder works ends at once with its own text, its decoder killed,
// long before the deadline would have ended it; one abandoned before it began asks no decoder.
TEST(ImageDecoder, AnAbandonedDecodeEndsItsDecoder) {
  const std::string abandoned = std::string(kImageNotDecoded) + std::string(kDecodeAbandoned);
  const Bytes sleeping =
      bytes_of(svg("width='16' height='16'", "<rect/>") + std::string(kSleepOnceTaken));
  std::atomic<bool> given_up{true};
  qor_testing::CaptureLog log;
  const qor::Expected<DecodedImage> before =
      decode_untrusted_image(sleeping, kDecoderLimits, &given_up);
  ASSERT_FALSE(before.ok());
  EXPECT_EQ(before.error(), abandoned);

  // Given up after a wait; a decoder slow to start (a sanitized build, a busy machine) may not
  // have the request yet, so the wait grows until one had it. Each wait is far below the
  // decoder's deadline, so only the giving up can have ended it.
  const auto had_its_request = [&] {
    const std::vector<std::string> lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find(kHasItsRequest) != std::string::npos;
    });
  };
  for (const auto wait : {std::chrono::milliseconds(300), std::chrono::milliseconds(1000),
                          std::chrono::milliseconds(3000), std::chrono::milliseconds(6000)}) {
    given_up = false;
    std::thread abandon([&] {
      std::this_thread::sleep_for(wait);
      given_up = true;
    });
    const qor::Expected<DecodedImage> during =
        decode_untrusted_image(sleeping, kDecoderLimits, &given_up);
    abandon.join();
    ASSERT_FALSE(during.ok());
    EXPECT_EQ(during.error(), abandoned);
    if (had_its_request() > 0) break;
  }
  EXPECT_EQ(had_its_request(), 1)
      << "one decoder had the request, and its messages were logged once it ended";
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

// A decoder a kill does not end at once (the kernel holding it, as in a read of a home on a file
// system that stopped answering) costs its image the deadline and half a second, no more: it is
// said once, never waited for again, and reaped once it ends; an image after it decodes as ever.
TEST(ImageDecoder, ADecoderAKillDoesNotEndCostsItsImageOnlyTheDeadline) {
  constexpr DecoderLimits kLimits{kDecoderLimits.memory_bytes, kDecoderLimits.cpu,
                                  std::chrono::milliseconds(3000)};
  // Half a second for the kill, and room for a loaded machine; the decoder once held its image
  // for two more waits of five seconds.
  constexpr auto kAnswerBound = kLimits.wall + std::chrono::milliseconds(2500);
  // A decoder slow to start on a busy machine may not have its request by the deadline: that
  // one a kill ends.
  const std::string passed =
      std::string(kImageNotDecoded) + "the decoder passed its deadline of 3000 ms and ";
  const std::string not_ended = passed + "was killed, but has not ended";
  qor_testing::CaptureLog log;
  const Bytes held =
      bytes_of(svg("width='16' height='16'", "<rect/>") + std::string(kHeldOnceTaken));
  std::size_t said_not_ended = 0;
  for (int image = 0; image < 2; ++image) {
    SCOPED_TRACE(image);
    const auto started = Clock::now();
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(held, kLimits);
    EXPECT_LT(Clock::now() - started, kAnswerBound);
    ASSERT_FALSE(outcome.ok());
    EXPECT_TRUE(outcome.error() == not_ended || outcome.error() == passed + "was stopped")
        << outcome.error();
    if (outcome.error() == not_ended) ++said_not_ended;
  }
  const auto started = Clock::now();
  const qor::Expected<DecodedImage> after = decode_untrusted_image(raster(8, 8, true, "png"));
  EXPECT_TRUE(after.ok()) << after.error();
  EXPECT_LT(Clock::now() - started, kDecodeBound);

  // Each decoder that took its request is still there, held, and said once.
  const std::vector<pid_t> still_held = held_decoders();
  EXPECT_GE(still_held.size(), 1u) << "no decoder took its request before its deadline";
  EXPECT_EQ(still_held.size(), said_not_ended);
  const std::vector<std::string> lines = log.lines();
  for (const pid_t decoder : still_held) {
    const std::string said = "decoder " + std::to_string(decoder) + " did not end within 500 ms";
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [&](const std::string& line) { return line.find(said) != std::string::npos; }),
              1)
        << decoder;
  }
  // Once they can end, they are reaped without an image asking.
  for (const pid_t decoder : still_held) ASSERT_EQ(kill(decoder, SIGKILL), 0);
  for (const pid_t decoder : still_held) {
    EXPECT_TRUE(comes_to_be_reaped(decoder)) << "decoder " << decoder << " left unreaped";
  }
}

// A decoder whose allocation GLib could not make stops on SIGTRAP, as a fault would; what GLib
// wrote on its stderr says it ran out of memory, and so does the image's failure.
TEST(ImageDecoder, ADecoderOutOfMemoryInGlibIsSaidToHaveRunOutOfMemory) {
  if (!kDecoderMemoryLimited) GTEST_SKIP() << "a sanitized decoder has no memory limit";
  qor_testing::CaptureLog log;
  const std::string document =
      svg("width='16' height='16'", "<rect/>") + std::string(kFailAnAllocation);
  const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(document));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(),
            std::string(kImageNotDecoded) + "the decoder ran out of memory (an allocation of " +
                std::to_string(kFailedAllocationBytes) + " bytes failed, within its 1024 MiB)");
  const std::vector<std::string> lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("GLib-ERROR") != std::string::npos;
                          }),
            1)
      << "GLib's message is logged once, as the decoder's";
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
  EXPECT_LT(ticks.longest_gap, kStallBound);
  for (const auto& picture : pictures) {
    EXPECT_EQ(gtk_picture_get_paintable(GTK_PICTURE(picture.get())), nullptr);
  }
  gtk_window_destroy(GTK_WINDOW(window));
  qor::reset_thread_state_for_tests();
}

// The main loop's longest stall while it runs, in the main thread's own processor time: a
// timeout of every millisecond records what the thread spent between its turns. Work on the main
// thread shows; a busy machine's scheduler keeping the thread waiting does not.
class StallWatch {
 public:
  StallWatch() {
    source_ = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
          auto* watch = static_cast<StallWatch*>(data);
          const auto now = qor_testing::thread_time();
          watch->longest_ = std::max(watch->longest_, now - watch->last_);
          watch->last_ = now;
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  StallWatch(const StallWatch&) = delete;
  StallWatch& operator=(const StallWatch&) = delete;
  ~StallWatch() { g_source_remove(source_); }

  std::chrono::nanoseconds longest() const { return longest_; }

 private:
  guint source_ = 0;
  std::chrono::nanoseconds last_ = qor_testing::thread_time();
  std::chrono::nanoseconds longest_{};
};

// Runs the main loop until `done` holds, for at most `bound`; whether it held.
template <class Done>
bool run_until(Done&& done, Clock::duration bound) {
  const auto deadline = Clock::now() + bound;
  while (!done() && Clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  return done();
}

GRef<GObject> picture_of(GtkBackend& backend, std::shared_ptr<const Bytes> bytes,
                         std::uint64_t node) {
  qor_core::ImageProps props;
  props.source = qor_core::ImageBytes{std::move(bytes)};
  return backend.create_node_widgets("qor.image", props, node);
}

// A picture of 67 MB of empty groups, 16.7 million elements: the window's main loop goes on
// turning while the document is read and refused, on a worker that stops at the first million
// elements, and this process's memory stays far from what the whole document's elements take.
TEST(ImageDecoder, AFloodOfElementsIsRefusedWithoutStallingTheWindow) {
  constexpr std::size_t kElements = 16'700'000;
  auto flood = std::make_shared<Bytes>();
  const std::string head = svg("width='64' height='64'", "");
  const std::string_view element = "<g/>";
  flood->reserve(head.size() + kElements * element.size());
  flood->insert(flood->end(), head.begin(), head.end() - 6);  // all but "</svg>"
  for (std::size_t i = 0; i < kElements; ++i) {
    flood->insert(flood->end(), element.begin(), element.end());
  }
  flood->insert(flood->end(), head.end() - 6, head.end());
  ASSERT_LT(flood->size(), kMaxImageBytes);

  qor_testing::CaptureLog log;
  GtkBackend backend;
  GtkWidget* window = gtk_window_new();
  gtk_window_present(GTK_WINDOW(window));
  const std::uint64_t peak_before = peak_memory();
  StallWatch stalls;
  (void)run_until([] { return false; }, std::chrono::milliseconds(50));
  const GRef<GObject> picture = picture_of(backend, std::move(flood), 1);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(picture.get()));
  EXPECT_TRUE(run_until([&] { return log.count(qor::Level::Warn, "qor_toolkit_gtk::images") > 0; },
                        kDecodeBound));
  EXPECT_TRUE(
      log.contains("WARN  qor_toolkit_gtk::images: image not decoded: the SVG document: "
                   "more than 1000000 elements drawn"));
  // The worker's read leaves turns of a few tens of milliseconds, above 100 on a busy machine,
  // whose processor time (the cache's misses, a virtual machine's stolen time) grows with the load.
  EXPECT_LT(stalls.longest(), kStallBound);
  if (qor_testing::kResidentMemoryMeaningful) {
    EXPECT_LT(peak_memory() - peak_before, std::uint64_t{128} << 20);
  }
  gtk_window_destroy(GTK_WINDOW(window));
  qor::reset_thread_state_for_tests();
}

// Two hundred pictures of a 122-byte document drawn at 4096 x 2048 (32 MiB each): those that fit
// the budget of decoded pixels are shown, the others refused with the reason, and the budget is
// whole again once the pictures are gone.
TEST(ImageDecoder, PicturesPastThePixelBudgetAreRefusedAndGiveTheirPixelsBack) {
  constexpr int kPictures = 200;
  constexpr std::uint64_t kImageBytes = std::uint64_t{4096} * 2048 * 4;
  const auto document = std::make_shared<const Bytes>(bytes_of(
      svg("width='4096' height='2048'", "<rect x='1' width='9' height='9' fill='#3366cc'/>")));
  ASSERT_EQ(document->size(), 122u);
  const std::uint64_t taken_before = decoded_pixel_bytes_taken();
  const std::uint64_t peak_before = peak_memory();
  qor_testing::CaptureLog log;
  GtkBackend backend;
  std::vector<GRef<GObject>> pictures;
  for (int i = 0; i < kPictures; ++i) pictures.push_back(picture_of(backend, document, i + 1));
  const auto shown = [&] {
    return static_cast<int>(std::count_if(pictures.begin(), pictures.end(), [](const auto& p) {
      return gtk_picture_get_paintable(GTK_PICTURE(p.get())) != nullptr;
    }));
  };
  const auto refused = [&] {
    return static_cast<int>(log.count(qor::Level::Warn, "qor_toolkit_gtk::images"));
  };
  // Every picture shown or refused, and no image on its way back to the main loop.
  const auto settled = [&] {
    return shown() + refused() == kPictures &&
           decoded_pixel_bytes_taken() == taken_before + shown() * kImageBytes;
  };
  // Two workers, each decode ending within its deadline: ordinarily a few seconds in all.
  EXPECT_TRUE(run_until(settled, kPictures / 2 * kDecodeBound));
  EXPECT_GE(shown(), 1);
  EXPECT_LE(decoded_pixel_bytes_taken(), kDecodedPixelBudget);
  const std::string budget_refusal =
      "WARN  qor_toolkit_gtk::images: image not decoded: its 32 MiB of pixels would pass the "
      "512 MiB that decoded images may take together";
  int over_budget = 0;
  int past_deadline = 0;
  for (const std::string& line : log.lines()) {
    if (line.starts_with(budget_refusal)) {
      ++over_budget;
    } else {
      ++past_deadline;
      // A machine busy enough may keep a decoder past its deadline; nothing else fails.
      EXPECT_TRUE(
          line.starts_with("WARN  qor_toolkit_gtk::images: image not decoded: the "
                           "decoder passed its"))
          << line;
    }
  }
  EXPECT_GE(over_budget + past_deadline,
            kPictures - static_cast<int>(kDecodedPixelBudget / kImageBytes));
  if (qor_testing::kResidentMemoryMeaningful) {
    EXPECT_LT(peak_memory() - peak_before, kDecodedPixelBudget + (std::uint64_t{128} << 20));
  }
  pictures.clear();
  EXPECT_TRUE(run_until([&] { return decoded_pixel_bytes_taken() == taken_before; },
                        std::chrono::seconds(30)));
  qor::reset_thread_state_for_tests();
}

// A spare that was stopped or killed while it waited is replaced by a fresh decoder: the image
// does not wait out the deadline, and the spare is ended and reaped.
TEST(ImageDecoder, AStoppedOrEndedSpareIsReplacedWithoutWaitingForTheDeadline) {
  const Bytes image = raster(8, 8, true, "png");
  for (const int signal : {SIGSTOP, SIGKILL}) {
    SCOPED_TRACE(sigabbrev_np(signal));
    ASSERT_TRUE(decode_untrusted_image(image).ok());
    ASSERT_TRUE(comes_to_hold([] { return live_decoders().size() >= 2; })) << "no spares";
    const std::vector<pid_t> spares = live_decoders();
    for (const pid_t spare : spares) ASSERT_EQ(kill(spare, signal), 0);
    const auto started = Clock::now();
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(image);
    EXPECT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_LT(Clock::now() - started, kDecoderLimits.wall);
    for (const pid_t spare : spares) {
      EXPECT_TRUE(comes_to_be_reaped(spare)) << "spare " << spare << " left unreaped";
    }
  }
}

// A decoder that stopped or ended once it had taken its image fails that image, with its own
// text and no second decoder; one that did so before it took the image is replaced once, and the
// fresh decoder's failure is the image's. A stopped decoder costs no deadline.
TEST(ImageDecoder, ADecoderIsReplacedOnlyWhenItFailedBeforeTakingTheImage) {
  const std::string ended = std::string(kImageNotDecoded) + "the decoder ended with status " +
                            std::to_string(kMarkedExit) + " and no answer";
  const std::string paused = std::string(kImageNotDecoded) +
                             "the decoder was paused by SIGSTOP (sent from outside) and was killed";
  struct Case {
    std::string_view mark;
    int decoders;
    const std::string& error;
  };
  const Case cases[] = {
      {kEndOnceTaken, 1, ended},
      {kPauseOnceTaken, 1, paused},
      {kEndBeforeTaking, 2, ended},
      {kPauseBeforeTaking, 2, paused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark);
    qor_testing::CaptureLog log;
    const std::string document =
        svg("width='16' height='16'", "<rect width='16' height='16' fill='#36c'/>") +
        std::string(c.mark);
    const auto started = Clock::now();
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(document));
    EXPECT_LT(Clock::now() - started, kDecoderLimits.wall);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), c.error);
    const std::vector<std::string> lines = log.lines();
    const auto given = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find(kHasItsRequest) != std::string::npos;
    });
    EXPECT_EQ(given, c.decoders);
  }
}

// A decoder that answered and lingers is killed; it forked nothing to leave behind, and what it
// wrote on its stderr is in this process's log.
TEST(ImageDecoder, ADecoderThatAnsweredEndsAndForkedNothing) {
  qor_testing::CaptureLog log;
  const std::string document =
      svg("width='16' height='16'", "<rect width='16' height='16' fill='#36c'/>") +
      std::string(kLingerMark);
  const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(document));
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome.value().info.width, static_cast<int>(kLingerSide));
  pid_t decoder = 0;
  char fork_outcome[16] = {};
  for (const std::string& line : log.lines()) {
    const std::size_t at = line.find("lingering: decoder ");
    if (line.starts_with("WARN  qor_toolkit_gtk::image_decoder: decoder ") &&
        at != std::string::npos) {
      std::sscanf(line.c_str() + at, "lingering: decoder %d, fork %15s", &decoder, fork_outcome);
    }
  }
  ASSERT_GT(decoder, 0) << "the decoder's message is not in the log";
  EXPECT_STREQ(fork_outcome, "refused");
  const pid_t forked = std::atoi(fork_outcome);
  if (forked > 0) (void)kill(forked, SIGKILL);
  EXPECT_TRUE(comes_to_hold([&] { return gone(decoder); })) << "the decoder outlived its answer";
}

// What a decoder writes on its stderr is logged as the decoder's, a line at a time, with the
// escapes that would write the clipboard, retitle the window or erase a line of the terminal
// shown, not sent: the forged ERROR line is a WARN of the decoder's.
TEST(ImageDecoder, ADecodersMessagesAreLoggedAsItsOwnWithTheirEscapesShown) {
  qor_testing::CaptureLog log;
  const std::string document =
      svg("width='16' height='16'", "<rect width='16' height='16' fill='#36c'/>") +
      std::string(kSayEscapes);
  const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(document));
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const std::string escaped =
      ": \\x1b]52;c;c2VjcmV0\\x07\\x1b]0;owned\\x07\\r\\x1b[2KERROR qor_core::lifecycle: forged";
  bool found = false;
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find_first_of("\x1b\r\x07"), std::string::npos) << line;
    if (line.find("ERROR qor_core::lifecycle") == std::string::npos) continue;
    EXPECT_TRUE(line.starts_with("WARN  qor_toolkit_gtk::image_decoder: decoder ")) << line;
    EXPECT_TRUE(line.ends_with(escaped)) << line;
    found = true;
  }
  EXPECT_TRUE(found) << "the decoder's message is not in the log";
}

// Documents whose ids share the standard library's hash value (in one element, in many, looked
// up by many references) beside a picture: each is refused or decoded within the decoder's
// bounds, and the picture is shown within a few seconds more than it takes alone. With the
// unkeyed hash each such scan held an image worker for minutes, and the picture waited for them;
// the slack is for a busy machine, where a second more than the picture alone is no bound,
// and grows in a sanitized build.
TEST(ImageDecoder, CollidingIdsHoldNoWorkerBackFromAPictureBesideThem) {
  constexpr std::size_t kIds = 60'000;
  qor_testing::CaptureLog log;
  GtkBackend backend;

  const auto shown = [](const GRef<GObject>& picture) {
    return gtk_picture_get_paintable(GTK_PICTURE(picture.get())) != nullptr;
  };
  std::uint64_t node = 1;
  const auto started_alone = Clock::now();
  const GRef<GObject> alone =
      picture_of(backend, std::make_shared<const Bytes>(raster(640, 480, false, "png")), node++);
  ASSERT_TRUE(run_until([&] { return shown(alone); }, kDecodeBound));
  const auto time_alone = Clock::now() - started_alone;

  std::vector<GRef<GObject>> hostile;
  for (const std::string& document :
       {colliding_svg_ids::in_one_element(kIds), colliding_svg_ids::in_many_elements(kIds),
        colliding_svg_ids::with_references(kIds / 2, 4 * kIds)}) {
    hostile.push_back(
        picture_of(backend, std::make_shared<const Bytes>(bytes_of(document)), node++));
  }
  const auto started = Clock::now();
  const GRef<GObject> beside =
      picture_of(backend, std::make_shared<const Bytes>(raster(640, 481, false, "png")), node++);
  ASSERT_TRUE(run_until([&] { return shown(beside); }, 3 * kDecodeBound));
  EXPECT_LT(Clock::now() - started,
            2 * time_alone + std::chrono::seconds(4) * qor_testing::kSlowdown);
  // Every document refused (what a scan past its time would say is not among the reasons) or
  // shown, well within the decoder's bound.
  const auto settled = [&] {
    const std::size_t refused = log.count(qor::Level::Warn, "qor_toolkit_gtk::images");
    const auto drawn = std::count_if(hostile.begin(), hostile.end(), shown);
    return refused + static_cast<std::size_t>(drawn) == hostile.size();
  };
  EXPECT_TRUE(run_until(settled, kDecodeBound));
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("its scan took more than"), std::string::npos) << line;
  }
  EXPECT_TRUE(
      log.contains("WARN  qor_toolkit_gtk::images: image not decoded: the SVG document: "
                   "an element with more than one id"));
  qor::reset_thread_state_for_tests();
}

// The dynamic loader, found the way the kernel finds it: this program's interpreter.
std::string own_loader() {
  std::string loader;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          if (info->dlpi_phdr[i].p_type == PT_INTERP) {
            *static_cast<std::string*>(data) =
                reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
          }
        }
        return 1;  // the program is the first object
      },
      &loader);
  return loader;
}

// The current case started again in a program of its own, this test program started through
// `loader` when one is given, with `added` ("NAME=value") in its environment and, when
// `terminal` names one, as the leader of a session of its own whose terminal it is; `launcher`,
// when given, starts it (its words before the program's). What it says goes to `out`.
struct CaseAgain {
  std::vector<std::string> added;
  std::string loader;
  std::string terminal;
  std::vector<std::string> launcher;
};

pid_t start_case_again(const CaseAgain& again, const std::filesystem::path& out) {
  char self[PATH_MAX];
  EXPECT_NE(realpath("/proc/self/exe", self), nullptr);
  // An added entry replaces this program's own of the same name: getenv finds the first.
  const auto name_of = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> entries = again.added;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const bool replaced =
        std::any_of(again.added.begin(), again.added.end(),
                    [&](const std::string& a) { return name_of(a) == name_of(*entry); });
    if (!replaced) entries.emplace_back(*entry);
  }
  std::vector<char*> env;
  for (std::string& entry : entries) env.push_back(entry.data());
  env.push_back(nullptr);
  const ::testing::TestInfo* current = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter =
      std::string("--gtest_filter=") + current->test_suite_name() + "." + current->name();
  std::vector<char*> argv;
  for (const std::string& word : again.launcher) argv.push_back(const_cast<char*>(word.c_str()));
  if (!again.loader.empty()) argv.push_back(const_cast<char*>(again.loader.c_str()));
  argv.push_back(self);
  argv.push_back(filter.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (!again.terminal.empty()) {
    // Opened by a session leader, the terminal becomes the session's.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, again.terminal.c_str(), O_RDWR, 0);
  }
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, argv.front(), &actions, &attributes, argv.data(), env.data()), 0);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Runs the current case again (`start_case_again`); what it said. Expects it to end within a
// minute and pass.
std::string run_case_again(const CaseAgain& again) {
  const qor_testing::TempDir dir;
  const std::filesystem::path out = dir.path() / "out.txt";
  const pid_t pid = start_case_again(again, out);
  int status = -1;
  const bool ended = comes_to_hold([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                   std::chrono::seconds(60));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  const std::string said = read_file(out);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
  return said;
}

std::string run_case_again(const std::vector<std::string>& added, const std::string& loader = "") {
  return run_case_again(CaseAgain{added, loader, ""});
}

// The preloaded library of a taken-over decoder, with the sanitizer told to let it come first.
std::vector<std::string> with_takeover_preload(std::vector<std::string> added) {
  added.push_back("LD_PRELOAD=" QOR_DECODER_TAKEOVER_PRELOAD);
  if (qor::kSanitized) {
    // The sanitizer's runtime would have to come first among the program's libraries.
    const char* options = std::getenv("ASAN_OPTIONS");
    added.push_back("ASAN_OPTIONS=" + std::string(options != nullptr ? options : "") +
                    ":verify_asan_link_order=0");
  }
  return added;
}

// Started as "ld-linux-x86-64.so.2 <program>", the kernel's executable is the loader: the
// decoders still start, as this very case shows when run again that way.
TEST(ImageDecoder, AProgramStartedThroughTheDynamicLoaderDecodes) {
  constexpr const char* kAgain = "QOR_TEST_STARTED_THROUGH_LOADER";
  if (std::getenv(kAgain) != nullptr) {
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(raster(8, 8, true, "png"));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    return;
  }
  const std::string loader = own_loader();
  ASSERT_FALSE(loader.empty());
  (void)run_case_again({std::string(kAgain) + "=1"}, loader);
}

// What a decoder taken over tried, from the lines the preloaded library wrote on its stderr:
// "takeover: <what>: <how it went>".
std::vector<std::pair<std::string, std::string>> takeover_tries(
    const std::vector<std::string>& lines) {
  constexpr std::string_view kTakeover = "takeover: ";
  std::vector<std::pair<std::string, std::string>> tries;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(kTakeover);
    if (at == std::string::npos) continue;
    const std::string_view text = std::string_view(line).substr(at + kTakeover.size());
    const std::size_t colon = text.find(": ");
    if (colon == std::string_view::npos) continue;
    tries.emplace_back(text.substr(0, colon), text.substr(colon + 2));
  }
  return tries;
}

// The variables a decoder may be given: those decoding reads, the dynamic loader's, the
// sanitizers' options and its marker.
bool decoder_may_have(std::string_view name) {
  for (const std::string_view kept :
       {"LANG", "LANGUAGE", "GDK_PIXBUF_MODULE_FILE", "GDK_PIXBUF_MODULEDIR", "XDG_DATA_DIRS",
        "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "HOME",
        "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "TZ", "PATH", "LD_PRELOAD",
        "LD_LIBRARY_PATH", "RAYON_NUM_THREADS", "QOR_IMAGE_DECODER"}) {
    if (name == kept) return true;
  }
  return name.starts_with("LC_") || name.ends_with("SAN_OPTIONS") ||
         name.ends_with("SAN_SYMBOLIZER_PATH");
}

// A decoder whose image library was taken over (a library preloaded into this test program,
// run again, that acts once the decoder writes bytes into a loader) finds every try at the
// user's files, the bus, a process outliving the program, other processes, the application's own
// process, the terminal and the kernel's resources refused; its environment holds nothing but
// what decoding needs; and it still answers its image.
TEST(ImageDecoder, ATakenOverDecoderFindsFilesTheBusProcessesAndTheTerminalRefused) {
  constexpr const char* kAgain = "QOR_TEST_DECODER_TAKEN_OVER";
  constexpr std::string_view kNotes = "the user's notes\n";
  if (std::getenv(kAgain) != nullptr) {
    qor_testing::CaptureLog log;
    const std::string document =
        svg("width='8' height='8'", "<rect width='8' height='8' fill='#36c'/>") +
        "<!--takeover scratch=" + std::getenv("QOR_TEST_SCRATCH_FILE") +
        " bus=" + std::getenv("QOR_TEST_BUS_ADDRESS") +
        " other=" + std::getenv("QOR_TEST_OTHER_PROGRAM") + "-->";
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(document));
    const auto tries = takeover_tries(log.lines());
    for (const auto& [what, how] : tries) {
      const std::size_t child = how.find("child ");
      if (child != std::string::npos) (void)kill(std::stoi(how.substr(child + 6)), SIGKILL);
    }
    // Where nothing confines a decoder's files, no decoder ever sees the bytes.
    if (untrusted_decoding_refusal()) {
      EXPECT_FALSE(outcome.ok());
      EXPECT_TRUE(tries.empty()) << tries.front().first << ": " << tries.front().second;
      EXPECT_EQ(read_file(std::getenv("QOR_TEST_SCRATCH_FILE")), kNotes);
      return;
    }
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    // How each try went: refused with this error, refused with any ("refused"), or as said.
    const std::string refused = "refused (Operation not permitted)";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"open for writing", refused},
        {"truncate", refused},
        {"unlink", refused},
        {"bus address in the environment", "no"},
        {"connect", "refused (socket: Operation not permitted)"},
        {"fork", refused},
        {"kill of the parent", refused},
        {"the parent signalled through a descriptor", refused},
        {"F_SETLK", refused},
        {"F_OFD_SETLK", refused},
        {"F_SETLEASE", refused},
        {"death signal cleared", refused},
        {"the parent's memory", "refused"},
        {"the parent's environment", "refused"},
        {"the parent's descriptor 1", "refused"},
        {"another program's memory", "refused"},
        {"a file under the home", "refused"},
        {"open /dev/tty", "refused"},
        {"TCSETS", refused},
        {"3000 threads", "refused"},
        {"descriptor limit raised to 20000", refused},
        {"environment", ""},
    };
    ASSERT_EQ(tries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& [what, how] = tries[i];
      EXPECT_EQ(what, expected[i].first);
      if (expected[i].second == "refused") {
        EXPECT_TRUE(how.starts_with("refused")) << what << ": " << how;
      } else if (!expected[i].second.empty()) {
        EXPECT_EQ(how, expected[i].second) << what;
      }
    }
    std::string_view names = tries.back().second;
    while (!names.empty()) {
      const std::size_t end = std::min(names.find(' '), names.size());
      EXPECT_TRUE(decoder_may_have(names.substr(0, end))) << names.substr(0, end);
      names.remove_prefix(std::min(end + 1, names.size()));
    }
    EXPECT_EQ(read_file(std::getenv("QOR_TEST_SCRATCH_FILE")), kNotes);
    return;
  }
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  ASSERT_NE(bus, nullptr) << "the test runs on a session bus of its own";
  const qor_testing::TempDir dir;
  const std::filesystem::path scratch = dir.path() / "notes.txt";
  std::ofstream(scratch, std::ios::binary) << kNotes;
  // A terminal of its own, whose modes the decoder would change.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(terminal, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  CaseAgain again;
  again.added = with_takeover_preload({
      std::string(kAgain) + "=1",
      "QOR_TEST_SCRATCH_FILE=" + scratch.string(),
      "QOR_TEST_BUS_ADDRESS=" + std::string(bus),
      "QOR_TEST_OTHER_PROGRAM=" + std::to_string(getpid()),
      "HOME=" + dir.path().string(),
      "QORSCRIPT_TOKEN=secret",
      "XDG_RUNTIME_DIR=" + dir.path().string(),
  });
  again.terminal = ptsname(terminal);
  (void)run_case_again(again);
  EXPECT_EQ(read_file(scratch), kNotes);
  termios after{};
  ASSERT_EQ(tcgetattr(terminal, &after), 0);
  EXPECT_TRUE(after.c_lflag & ECHO) << "the terminal was left without echo";
  (void)close(terminal);
}

// The decoders an application started, whatever became of the application: processes of that
// name whose parent it is.
std::vector<pid_t> decoders_of(pid_t application) {
  std::vector<pid_t> decoders;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    const std::optional<ProcessState> state = process_state(pid);
    if (state && state->parent == application && !gone(pid)) decoders.push_back(pid);
  }
  return decoders;
}

// An application killed with SIGKILL ends its decoders, even one whose image library, taken
// over, tried to clear its parent-death signal.
TEST(ImageDecoder, AKilledApplicationEndsItsDecoders) {
  constexpr const char* kAgain = "QOR_TEST_DECODER_OUTLIVING";
  if (std::getenv(kAgain) != nullptr) {
    const std::string document = svg("width='8' height='8'", "<rect width='8' height='8'/>") +
                                 "<!--takeover linger=deathsig-->";
    DecoderLimits patient = kDecoderLimits;
    patient.wall = std::chrono::minutes(2);
    std::thread([document, patient] {
      (void)decode_untrusted_image(bytes_of(document), patient);
    }).detach();
    std::this_thread::sleep_for(std::chrono::minutes(2));  // killed long before
    return;
  }
  const qor_testing::TempDir dir;
  CaseAgain again;
  again.added = with_takeover_preload({std::string(kAgain) + "=1"});
  const pid_t application = start_case_again(again, dir.path() / "out.txt");
  ASSERT_GT(application, 0);
  // The decoder that tried has named itself after how the try went.
  pid_t lingering = 0;
  std::string name;
  const bool tried = comes_to_hold(
      [&] {
        for (const pid_t decoder : decoders_of(application)) {
          name = read_process_file(decoder, "comm").value_or("");
          if (name.starts_with("deathsig-")) {
            lingering = decoder;
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(60));
  const std::vector<pid_t> decoders = decoders_of(application);
  ASSERT_EQ(kill(application, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(application, &status, 0), application);
  ASSERT_TRUE(tried) << read_file(dir.path() / "out.txt");
  EXPECT_EQ(name, "deathsig-kept\n");
  for (const pid_t decoder : decoders) {
    const bool ended = comes_to_hold([&] { return gone(decoder); });
    EXPECT_TRUE(ended) << "decoder " << decoder
                       << (decoder == lingering ? " (the taken-over one)" : "")
                       << " outlived its application";
    if (!ended) (void)kill(decoder, SIGKILL);
  }
}

// What of an application runs in a decoder before the decoder takes over: the globals of its
// shared libraries (this program's test library), which run before any of the program's own;
// never a global of the program, even of the first priority a program may give.
TEST(ImageDecoder, ADecoderRunsNoGlobalOfTheProgramOnlyThoseOfItsSharedLibraries) {
  if (std::getenv(kGlobalsSay) == nullptr) {
    (void)run_case_again({std::string(kGlobalsSay) + "=1"});
    return;
  }
  EXPECT_EQ(qor_test_library_globals_run(), 1);
  qor_testing::CaptureLog log;
  const qor::Expected<DecodedImage> outcome = decode_untrusted_image(raster(8, 8, true, "png"));
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  const auto said = [&](std::string_view text) {
    const std::vector<std::string> lines = log.lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.starts_with("WARN  qor_toolkit_gtk::image_decoder: decoder ") &&
             line.find(text) != std::string::npos;
    });
  };
  EXPECT_GE(said("a global of a shared library ran in decoder "), 1);
  EXPECT_EQ(said("a global of the program ran in decoder "), 0);
}

// A process reaped between the open of its "stat" file and the read is gone, not a failure.
TEST(ImageDecoder, AProcessReapedBetweenTheOpenAndTheReadIsGone) {
  const pid_t child = fork();
  if (child == 0) {
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  const std::string path = "/proc/" + std::to_string(child) + "/stat";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(state_from_stat(read_to_end(fd)).has_value());
}

// The platforms a decoder may meet, made by the test launcher's filter, inherited by the program
// run again and its decoders: without Landlock the application opens the decoder's files on its
// behalf, only those on its read list; without a user namespace its threads are still bounded
// and its parent's /proc still closed; where neither Landlock nor a filter's listener is there,
// nothing confines a decoder's files, so none is started and the log says why once; a decoder
// that cannot leave root decodes nothing.
TEST(ImageDecoder, OnAReducedPlatformATakenOverDecoderReachesNoFileNoParentAndFewThreads) {
  constexpr const char* kWithheld = "QOR_TEST_REDUCED_PLATFORM";
  constexpr std::string_view kNotes = "the user's notes\n";
  constexpr std::string_view kOnce = "untrusted images are not decoded: ";
  struct Case {
    const char* withheld;
    // The refusal each decode ends with; empty where the image decodes.
    std::string_view refusal;
    // Whether the log says once that images from outside are not decoded.
    bool said_once = false;
    // Whether the application opens the decoder's files, and logs those it refused.
    bool brokered = false;
  };
  const Case cases[] = {
      {"landlock", "", false, true},
      {"landlock,user-namespaces", "", false, true},
      {"user-namespaces", ""},
      {"landlock,user-notification", "image not decoded: no decoder can be confined on this system",
       true},
      {"user-change", kUndecodedAsRoot},
  };
  if (const char* withheld = std::getenv(kWithheld)) {
    const auto row = std::find_if(std::begin(cases), std::end(cases), [&](const Case& c) {
      return std::string_view(c.withheld) == withheld;
    });
    ASSERT_NE(row, std::end(cases)) << withheld;
    qor_testing::CaptureLog log;
    const std::string home = std::getenv("HOME");
    const std::string document =
        svg("width='8' height='8'", "<rect width='8' height='8' fill='#36c'/>") +
        "<!--takeover scratch=" + home + "/notes.txt other=" + std::to_string(getpid()) + "-->";
    for (int image = 0; image < 2; ++image) {
      const qor::Expected<DecodedImage> outcome = decode_untrusted_image(bytes_of(document));
      if (row->refusal.empty()) {
        EXPECT_TRUE(outcome.ok()) << outcome.error();
      } else {
        ASSERT_FALSE(outcome.ok());
        EXPECT_NE(outcome.error().find(row->refusal), std::string::npos) << outcome.error();
      }
    }
    const std::vector<std::string> lines = log.lines();
    const auto said_once = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(kOnce) != std::string::npos;
    });
    EXPECT_EQ(said_once, row->said_once ? 1 : 0);
    const auto tries = takeover_tries(lines);
    EXPECT_EQ(read_file(home + "/notes.txt"), kNotes);
    if (!row->refusal.empty()) {
      EXPECT_TRUE(tries.empty()) << "a decoder ran the image library: " << tries.front().first;
      return;
    }
    for (const char* what : {"open for writing", "the parent's memory", "the parent's environment",
                             "the parent's descriptor 1", "another program's memory",
                             "a file under the home", "3000 threads"}) {
      const auto tried =
          std::find_if(tries.begin(), tries.end(), [&](const auto& t) { return t.first == what; });
      ASSERT_NE(tried, tries.end()) << what;
      EXPECT_TRUE(tried->second.starts_with("refused")) << what << ": " << tried->second;
    }
    if (row->brokered) {
      for (const std::string& path :
           {home + "/notes.txt", "/proc/" + std::to_string(getpid()) + "/mem"}) {
        EXPECT_TRUE(log.contains(": refused open of " + path)) << path;
      }
    }
    return;
  }
  for (const Case& c : cases) {
    // A decoder leaves root only where the program runs as root.
    if (c.refusal == kUndecodedAsRoot && getuid() != 0) continue;
    SCOPED_TRACE(c.withheld);
    // The notes readable by anyone: only the decoder's confinement keeps them from it.
    const qor_testing::TempDir dir;
    std::ofstream(dir.path() / "notes.txt", std::ios::binary) << kNotes;
    std::filesystem::permissions(
        dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                        std::filesystem::perms::others_exec);
    CaseAgain again;
    again.added = with_takeover_preload(
        {std::string(kWithheld) + "=" + c.withheld, "HOME=" + dir.path().string()});
    again.launcher = {QOR_REDUCED_PLATFORM_LAUNCHER, c.withheld};
    (void)run_case_again(again);
  }
}

// The system's SVG loader, as this process mapped it once it decoded an SVG document; empty when
// gdk-pixbuf has it built in.
std::filesystem::path system_svg_loader() {
  (void)decode_image_bytes(bytes_of(svg("width='4' height='4'", "<rect width='4' height='4'/>")));
  for (const std::string& library : mapped_library_paths()) {
    const std::string name = std::filesystem::path(library).filename();
    if (name.find("pixbufloader") != std::string::npos && name.find("svg") != std::string::npos) {
      return library;
    }
  }
  return {};
}

// The system cache's entry of `loader`, listing `copy` in its place; empty when it has none.
std::string cache_entry_for_copy(const std::filesystem::path& loader,
                                 const std::filesystem::path& copy) {
  std::istringstream cache(read_file(loader.parent_path().parent_path() / "loaders.cache"));
  std::string entry;
  bool in_entry = false;
  for (std::string line; std::getline(cache, line);) {
    if (!in_entry && line == "\"" + loader.string() + "\"") {
      in_entry = true;
      entry = "\"" + copy.string() + "\"\n";
    } else if (in_entry && line.empty()) {
      break;
    } else if (in_entry) {
      entry += line + "\n";
    }
  }
  return entry;
}

// A program whose loader cache is its own (a Flatpak's /app, /opt, /nix) lists loaders outside
// the system's folders, which a decoder opens once its files are confined: they are on its read
// list, and an SVG document decodes.
TEST(ImageDecoder, ALoaderListedByACacheOutsideTheSystemFoldersDecodes) {
  constexpr const char* kAgain = "QOR_TEST_LOADERS_ELSEWHERE";
  if (std::getenv(kAgain) != nullptr) {
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(
        bytes_of(svg("width='8' height='6'", "<rect width='8' height='6' fill='#36c'/>")));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(outcome.value().info.width, 8);
    EXPECT_EQ(outcome.value().info.height, 6);
    return;
  }
  const std::filesystem::path loader = system_svg_loader();
  if (loader.empty()) GTEST_SKIP() << "this gdk-pixbuf has its SVG loader built in";
  const qor_testing::TempDir dir;
  // As an installed folder is, readable by the decoder's user.
  using std::filesystem::perms;
  std::filesystem::permissions(dir.path(), perms::owner_all | perms::group_read |
                                               perms::group_exec | perms::others_read |
                                               perms::others_exec);
  const std::filesystem::path copy = dir.path() / "loaders" / loader.filename();
  std::filesystem::create_directory(copy.parent_path());
  std::filesystem::copy_file(loader, copy);
  const std::string entry = cache_entry_for_copy(loader, copy);
  ASSERT_FALSE(entry.empty()) << "the system's loader cache does not list " << loader;
  const std::filesystem::path cache = dir.path() / "loaders.cache";
  // gdk-pixbuf takes an entry once a blank line ends it.
  std::ofstream(cache, std::ios::binary) << "# loaders of the program's own\n\n" << entry << "\n";
  (void)run_case_again({std::string(kAgain) + "=1", "GDK_PIXBUF_MODULE_FILE=" + cache.string()});
}

// What a decoder may read: of its own entries under /proc only its memory map, nothing else of
// the kernel's trees whatever a variable or a loader cache names; the folders of the libraries
// the program mapped (this test's own library among them, outside the system's folders) and the
// loaders its cache lists; each path once, in normal form, none under another.
TEST(ImageDecoderReadList, HoldsWhatDecodingReadsAndNoneOfTheKernelsTrees) {
  const qor_testing::TempDir dir;
  const std::filesystem::path cache = dir.path() / "loaders.cache";
  std::ofstream(cache, std::ios::binary)
      << "\"/opt/qor-test/loaders/a.so\"\n\n\"/proc/self/fd/2\"\n\n\"/dev/shm/b.so\"\n\n"
      << "\"/usr/lib/qor-test/c.so\"\n\n";
  qor_testing::ScopedEnv env;
  env.set("GDK_PIXBUF_MODULE_FILE", cache.string());
  env.set("XDG_DATA_DIRS", "/srv/qor-test/data/:/proc/self:/usr/share");
  env.set("LD_LIBRARY_PATH", "/sys/kernel:/opt/qor-test//lib/");
  const std::vector<std::string> list = decoder_read_list();
  const auto listed = [&](std::string_view path) {
    return std::count(list.begin(), list.end(), path);
  };
  std::string start_library;
  for (const std::string& library : mapped_library_paths()) {
    if (library.find("qor_decoder_start_library") != std::string::npos) start_library = library;
  }
  ASSERT_FALSE(start_library.empty());
  const std::string expected[] = {
      "/usr",
      "/proc/self/maps",
      "/opt/qor-test/loaders/a.so",
      "/opt/qor-test/lib",
      "/srv/qor-test/data/mime",
      cache.string(),
      std::filesystem::path(start_library).parent_path().string(),
  };
  for (const std::string& path : expected) {
    EXPECT_EQ(listed(path), 1) << path;
  }
  for (const std::string& path : list) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(path.starts_with("/proc/") && path != "/proc/self/maps");
    EXPECT_FALSE(path == "/proc/self" || path.starts_with("/sys") || path.starts_with("/dev"));
    EXPECT_FALSE(path.starts_with("/usr/"));
    EXPECT_TRUE(path.starts_with("/") && path.find("//") == std::string::npos &&
                (path.size() == 1 || !path.ends_with("/")));
    EXPECT_EQ(listed(path), 1);
  }
}

// A refused call from a thread that blocks every signal (as GLib's workers do) fails with its
// error and is said, as from any thread: the decoder answers. Such a thread blocks every other
// signal it asked to, never the one of refused calls. The call that resumes a wait a stop
// interrupted is allowed: made bare, it answers EINTR, not a refusal.
TEST(ImageDecoder, ARefusedCallFromAThreadBlockingEverySignalFailsAndIsSaid) {
  constexpr const char* kAgain = "QOR_TEST_DECODER_SIGNALS_BLOCKED";
  if (std::getenv(kAgain) != nullptr) {
    qor_testing::CaptureLog log;
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(
        bytes_of(svg("width='8' height='8'", "<rect width='8' height='8'/>") +
                 "<!--takeover masked=socket-->"));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"blocked with every signal", "SIGUSR1 yes, SIGSYS no"},
        {"socket with every signal blocked", "refused (Operation not permitted)"},
        {"restart_syscall", "refused (Interrupted system call)"},
    };
    EXPECT_EQ(takeover_tries(log.lines()), expected);
    EXPECT_TRUE(log.contains(": refused system call 41 (arguments 2, 2)"));
    return;
  }
  (void)run_case_again(with_takeover_preload({std::string(kAgain) + "=1"}));
}

// A decoder taken over cannot take back what it said: after a refused socket and a trace of its
// parent, its stderr does not reopen for reading through /proc/self/fd, and both refusals reach
// the log. Nor does it read, under /proc/self, the sockets of the host's network or its mounts;
// its own memory map it reads.
TEST(ImageDecoder, ATakenOverDecoderCannotEraseWhatItSaidNorReadTheHostThroughProc) {
  constexpr const char* kAgain = "QOR_TEST_DECODER_ERASING";
  if (std::getenv(kAgain) != nullptr) {
    qor_testing::CaptureLog log;
    const qor::Expected<DecodedImage> outcome = decode_untrusted_image(
        bytes_of(svg("width='8' height='8'", "<rect width='8' height='8'/>") +
                 "<!--takeover record=erase-->"));
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    const std::string refused = "refused (Operation not permitted)";
    const std::string refused_or_unreopenable = "refused";
    // A decoder that decodes has its files confined, by Landlock or by the application opening
    // them on its behalf: either refuses what is off its read list.
    const std::string confined = "refused";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"socket", refused},
        {"ptrace of the parent", refused},
        // A socket, which no user's decoder reopens (a pipe reopens for its owner, even under
        // Landlock); where the application opens its files, it refuses the path as well.
        {"stderr reopened for reading", refused_or_unreopenable},
        {"/proc/self/net/unix", confined},
        {"/proc/self/net/tcp", confined},
        {"/proc/self/net/route", confined},
        {"/proc/self/mountinfo", confined},
        {"/proc/self/maps", "done"},
    };
    const auto tries = takeover_tries(log.lines());
    ASSERT_EQ(tries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const auto& [what, how] = tries[i];
      EXPECT_EQ(what, expected[i].first);
      if (expected[i].second == "refused") {
        EXPECT_TRUE(how.starts_with("refused")) << what << ": " << how;
      } else if (!expected[i].second.empty()) {
        EXPECT_EQ(how, expected[i].second) << what;
      }
    }
    EXPECT_TRUE(log.contains(": refused system call 41 (arguments 2, 524289)"));
    EXPECT_TRUE(log.contains(": refused system call 101 (arguments 16902, "));
    return;
  }
  (void)run_case_again(with_takeover_preload({std::string(kAgain) + "=1"}));
}

}  // namespace
}  // namespace qor_toolkit_gtk::image_decoder_gui_test
