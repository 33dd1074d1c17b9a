// The decoder process: limits set on itself first and its system calls restricted, then one
// request read, decoded with gdk-pixbuf (no GDK, no GTK) and answered, then the end. Started with
// its marker and its channel, the program runs this before its own constructors and never reaches
// main.
#include "images/decoder_child.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "images/decoder_confinement.hpp"
#include "images/decoder_open_handover.hpp"
#include "images/decoder_reply.hpp"
#include "images/decoder_syscalls.hpp"
#include "images/image_codecs.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr int kDecoderExit = 0;
// The request is the byte count and the drawing pixels the program's scan gave an SVG document
// (8 bytes each, little-endian), then the bytes.
constexpr std::size_t kLengthBytes = 8;
constexpr std::size_t kRequestHeadBytes = 2 * kLengthBytes;

std::uint64_t little_endian(const std::uint8_t* bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
  return value;
}

// Reads or writes (`move`) all `size` bytes; false when the channel ends first.
template <class Byte, class Move>
bool move_exactly(int fd, Byte* at, std::size_t size, Move move) {
  while (size > 0) {
    const ssize_t moved = move(fd, at, size);
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    at += moved;
    size -= static_cast<std::size_t>(moved);
  }
  return true;
}

bool read_exactly(int fd, std::uint8_t* at, std::size_t size) {
  return move_exactly(fd, at, size, ::read);
}

bool write_exactly(int fd, const std::uint8_t* at, std::size_t size) {
  return move_exactly(fd, at, size, ::write);
}

struct ChildLimits {
  std::uint64_t memory_bytes = 0;
  std::uint64_t cpu_seconds = 0;
  // Whether the decoder says on stderr what of its confinement did not hold: the program asks
  // its first decoder only, as every decoder would say the same.
  bool say_confinement = false;
};

// "<memory bytes>:<cpu s>", both whole numbers, and ":say" when the decoder is to say what of its
// confinement did not hold; none for anything else.
std::optional<ChildLimits> parse_limits(std::string_view text) {
  ChildLimits limits;
  if (text.ends_with(kSayConfinement)) {
    limits.say_confinement = true;
    text.remove_suffix(kSayConfinement.size());
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto whole = [](std::string_view digits, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && !digits.empty();
  };
  if (!whole(text.substr(0, colon), limits.memory_bytes) ||
      !whole(text.substr(colon + 1), limits.cpu_seconds)) {
    return std::nullopt;
  }
  return limits;
}

// The parent that made the channel: descriptor 3 is the socket pair the parent process created
// for this start. Anything else there (nothing, a pipe, a file, a socket of another process) says
// the marker is a stray one in an ordinary start. Zero when it is not.
pid_t channel_parent() {
  struct stat status {};
  if (fstat(kDecoderChannel, &status) != 0 || !S_ISSOCK(status.st_mode)) return 0;
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(kDecoderChannel, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
  return peer.pid > 1 && peer.pid == getppid() ? peer.pid : 0;
}

// What a decoder may no longer do: gain privileges through anything it could execute, or outlive
// the program that started it. A parent that ended before the death signal was asked for is seen
// as a parent that changed. The signal holds for good: the filter refuses the call that would
// clear it, and the decoder changes its user no more. It comes from the death of the thread that
// started the decoder, which program starts decoders only from threads that outlive them.
void confine_self(pid_t parent) {
  (void)prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
  (void)prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
  if (getppid() != parent) _exit(kDecoderExit);
}

// The SVG library draws filters on a pool of one thread per core unless told otherwise, and each
// thread that allocates reserves an arena of 64 MiB of address space: on a machine of 40 cores
// the pool alone would pass the memory limit. A fixed pool and two arenas keep the decoder's
// address space the same on any machine.
void fix_thread_pool() {
  (void)setenv("RAYON_NUM_THREADS", kDecoderDrawingThreads, 1);
  (void)mallopt(M_ARENA_MAX, kDecoderMallocArenas);
}

// The limits hold before a byte of the request is read. No core file: a decoder that a hostile
// image stops writes nothing anywhere. No file grows either, but a write to one fails rather
// than ending the decoder: a warning on a stderr that is a file, or a font cache, is no fault of
// the image.
void limit_self(const ChildLimits& limits) {
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit no_core{0, 0};
  (void)setrlimit(RLIMIT_CORE, &no_core);
  (void)signal(SIGXFSZ, SIG_IGN);
  const rlimit no_files{0, 0};
  (void)setrlimit(RLIMIT_FSIZE, &no_files);
  if (limits.cpu_seconds > 0) {
    const rlimit cpu{limits.cpu_seconds, limits.cpu_seconds + 1};
    (void)setrlimit(RLIMIT_CPU, &cpu);
  }
  if (kDecoderMemoryLimited && limits.memory_bytes > 0) {
    const rlimit memory{limits.memory_bytes, limits.memory_bytes};
    (void)setrlimit(RLIMIT_AS, &memory);
  }
}

void say(std::string_view text) {
  const std::string line = std::string(text) + "\n";
  (void)write_exactly(STDERR_FILENO, reinterpret_cast<const std::uint8_t*>(line.data()),
                      line.size());
}

// Descriptors 0 and 1 lead nowhere, 2 stays (the parent reads the decoder's warnings there into
// its log), and none beyond the channel and the opens channel (when the parent gave one) stays
// open.
void keep_only_channel() {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    (void)dup2(null, STDIN_FILENO);
    (void)dup2(null, STDOUT_FILENO);
    if (null > kDecoderChannel) (void)close(null);
  }
  (void)close_range(kDecoderOpensChannel + 1, ~0U, 0);
}

void answer_refusal(std::string_view text) {
  text = text.substr(0, kMaxDecoderRefusalBytes);
  DecoderReplyHeader header;
  header.answer = DecoderAnswer::Refusal;
  header.text_bytes = static_cast<std::uint32_t>(text.size());
  const auto head = write_decoder_header(header);
  if (!write_exactly(kDecoderChannel, head.data(), head.size())) return;
  (void)write_exactly(kDecoderChannel, reinterpret_cast<const std::uint8_t*>(text.data()),
                      text.size());
}

// Rows are sent tightly packed, whatever the pixbuf's row stride.
void answer_pixels(GdkPixbuf* pixbuf) {
  DecoderReplyHeader header;
  header.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf));
  header.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf));
  header.channels = static_cast<std::uint32_t>(gdk_pixbuf_get_n_channels(pixbuf));
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 ||
      (header.channels != 3 && header.channels != 4)) {
    answer_refusal("the decoded image has a layout of its own");
    return;
  }
  const auto head = write_decoder_header(header);
  if (!write_exactly(kDecoderChannel, head.data(), head.size())) return;
  const std::uint8_t* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  const std::size_t row = std::size_t{header.width} * header.channels;
  if (stride == row) {
    (void)write_exactly(kDecoderChannel, pixels, row * header.height);
    return;
  }
  for (std::uint32_t y = 0; y < header.height; ++y) {
    if (!write_exactly(kDecoderChannel, pixels + stride * y, row)) return;
  }
}

// A spare decoder waits for its image with its loaders already open: the first use of a format
// in a process loads its module and reads the loaders' cache, which would otherwise cost each
// image a few milliseconds.
void load_common_loaders() {
  for (const char* type : {"png", "jpeg", "gif", "svg"}) {
    const auto loader =
        qor_core::GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type(type, nullptr));
    if (loader) (void)gdk_pixbuf_loader_close(loader.get(), nullptr);
  }
}

}  // namespace

// Tests define these to play a decoder that misbehaves, before it takes its request or once it
// has it; no program does. Either runs with the decoder's limits and filter in place.
extern "C" [[gnu::weak]] void qor_image_decoder_start_hook_for_tests();
extern "C" [[gnu::weak]] void qor_image_decoder_request_hook_for_tests(const std::uint8_t* bytes,
                                                                       std::size_t size);

namespace {

// A request as it came: its bytes and the drawing pixels the program's scan gave an SVG document.
struct Request {
  std::vector<std::uint8_t> bytes;
  std::uint64_t svg_pixels = 0;
};

// The request, once all its bytes came; none when the channel ended first or the request was
// refused (answered here).
std::optional<Request> take_request() {
  std::uint8_t head[kRequestHeadBytes];
  if (!read_exactly(kDecoderChannel, head, kRequestHeadBytes)) return std::nullopt;
  const std::uint64_t length = little_endian(head);
  const std::uint64_t svg_pixels = little_endian(head + kLengthBytes);
  if (length > kMaxImageBytes) {
    answer_refusal("more than 64 MiB of bytes");
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(length);
  if (!read_exactly(kDecoderChannel, bytes.data(), bytes.size())) return std::nullopt;
  return Request{std::move(bytes), svg_pixels};
}

void decode_request() {
  std::optional<Request> request = take_request();
  if (!request) return;
  std::vector<std::uint8_t>& bytes = request->bytes;
  if (qor_image_decoder_request_hook_for_tests != nullptr) {
    qor_image_decoder_request_hook_for_tests(bytes.data(), bytes.size());
  }
  // The program scanned an SVG document before it sent it: the markup is not read again.
  const qor::Expected<DecodeBound> bound = decode_bound_after_scan(bytes, request->svg_pixels);
  if (!bound.ok()) {
    answer_refusal(bound.error());
    return;
  }
  const qor_core::GRef<GdkPixbuf> pixbuf = decode_pixbuf_bytes(bytes, bound.value());
  bytes = {};
  if (!pixbuf) {
    answer_refusal("the bytes do not decode");
    return;
  }
  answer_pixels(pixbuf.get());
}

// Why this decoder must decode nothing, none when its confinement holds: root kept, its files
// open to it (neither Landlock nor the application's broker confines them), or its system calls
// unrestricted.
std::optional<std::string> unconfined(const DecoderUser& user, bool opens_brokered) {
  if (user.root_kept) return std::string(kUndecodedAsRoot);
  if (!user.files_confined && !opens_brokered) return std::string(kUndecodedUnconfinedFiles);
  return restrict_decoder_system_calls();
}

// Where the kernel does not confine the decoder's files, its opens go to the application, if it
// gave an opens channel; whether they do.
bool broker_opens(DecoderUser& user) {
  if (user.files_confined) return false;
  std::optional<std::string> why_not = hand_opens_to_application();
  if (why_not) user.notes.push_back(std::move(*why_not));
  return !why_not;
}

// The system calls are restricted before any image library sees a byte of the request; a
// decoder whose confinement does not hold decodes nothing.
int serve_one_image(const ChildLimits& limits, pid_t parent) {
  keep_only_channel();
  DecoderUser user = confine_decoder_user();
  confine_self(parent);
  fix_thread_pool();
  limit_self(limits);
  confine_decoder_resources(user);
  const bool opens_brokered = broker_opens(user);
  (void)close(kDecoderOpensChannel);
  if (limits.say_confinement) {
    for (const std::string& note : user.notes) say(note);
  }
  const std::optional<std::string> refusal = unconfined(user, opens_brokered);
  try {
    if (refusal) {
      if (take_request()) answer_refusal(*refusal);
      return kDecoderExit;
    }
    if (qor_image_decoder_start_hook_for_tests != nullptr) {
      qor_image_decoder_start_hook_for_tests();
    }
    load_common_loaders();
    decode_request();
  } catch (const std::bad_alloc&) {
    answer_refusal("the decoder ran out of memory");
  }
  return kDecoderExit;
}

void say_stray_marker(std::string_view why) {
  say(std::string(image_decoder_marker()) + " is set, but this start is no image decoder's (" +
      std::string(why) + "): the program starts as usual");
}

// Runs before the program's own constructors: a decoder never runs the program's own start (a
// log opened, a thread, a bus connection), let alone main; what still runs before it is the
// shared libraries' constructors. A marker without its channel is ignored, said on stderr.
void serve_if_decoder() {
  const char* marker = std::getenv(image_decoder_marker());
  if (marker == nullptr) return;
  const std::optional<ChildLimits> limits = parse_limits(marker);
  if (!limits) {
    say_stray_marker("its value is not \"<memory bytes>:<cpu s>\"");
    return;
  }
  const pid_t parent = channel_parent();
  if (parent == 0) {
    say_stray_marker("descriptor 3 is not a channel from the program that started it");
    return;
  }
  _exit(serve_one_image(*limits, parent));
}

// The last of the priorities kept for the compiler's own runtimes (the sanitizers register their
// globals at 99), before the first a program may give without a warning (101): the linker orders
// every constructor of the executable with a later or no priority after it, of whatever object.
// The shared libraries the decoder uses (C and C++ runtimes, GLib, gdk-pixbuf) have run theirs
// already, which the pre-initialisation array would come before. This object file is linked into
// every program that can start decoders: the function that starts one names the marker defined
// below.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wprio-ctor-dtor"
#endif
[[gnu::constructor(100)]] void serve_if_decoder_first() { serve_if_decoder(); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

const char* image_decoder_marker() noexcept { return "QOR_IMAGE_DECODER"; }

}  // namespace qor_toolkit_gtk
