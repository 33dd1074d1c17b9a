// The decoder process: limits set on itself first, then one request read, decoded with
// gdk-pixbuf (no GDK, no GTK) and answered, then the end. Started with its marker, the program
// runs this from a constructor and never reaches main.
#include "images/decoder_child.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "images/decoder_reply.hpp"
#include "images/image_codecs.hpp"

namespace qor_toolkit_gtk {
namespace {

constexpr int kDecoderExit = 0;
// The request is the byte count (8 bytes, little-endian), then the bytes.
constexpr std::size_t kLengthBytes = 8;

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
};

ChildLimits parse_limits(std::string_view text) {
  ChildLimits limits;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return limits;
  std::from_chars(text.data(), text.data() + colon, limits.memory_bytes);
  std::from_chars(text.data() + colon + 1, text.data() + text.size(), limits.cpu_seconds);
  return limits;
}

// The limits hold before a byte of the request is read. No core file: a decoder that a hostile
// image stops writes nothing anywhere.
void limit_self(const ChildLimits& limits) {
  (void)prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  const rlimit no_core{0, 0};
  (void)setrlimit(RLIMIT_CORE, &no_core);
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

// Descriptors 0 and 1 lead nowhere, 2 stays (the decoder's warnings join the program's), and
// none beyond the channel stays open.
void keep_only_channel() {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null >= 0) {
    (void)dup2(null, STDIN_FILENO);
    (void)dup2(null, STDOUT_FILENO);
    if (null > kDecoderChannel) (void)close(null);
  }
  (void)close_range(kDecoderChannel + 1, ~0U, 0);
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

void decode_request() {
  std::uint8_t length_bytes[kLengthBytes];
  if (!read_exactly(kDecoderChannel, length_bytes, kLengthBytes)) return;  // no request came
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i)
    length |= std::uint64_t{length_bytes[i]} << (8 * i);
  if (length > kMaxImageBytes) {
    answer_refusal("more than 64 MiB of bytes");
    return;
  }
  std::vector<std::uint8_t> bytes(length);
  if (!read_exactly(kDecoderChannel, bytes.data(), bytes.size())) return;
  if (std::optional<std::string> refusal = decode_refusal(bytes)) {
    answer_refusal(*refusal);
    return;
  }
  const qor_core::GRef<GdkPixbuf> pixbuf = decode_pixbuf_bytes(bytes);
  bytes = {};
  if (!pixbuf) {
    answer_refusal("the bytes do not decode");
    return;
  }
  answer_pixels(pixbuf.get());
}

int serve_one_image(std::string_view marker) {
  keep_only_channel();
  limit_self(parse_limits(marker));
  try {
    load_common_loaders();
    decode_request();
  } catch (const std::bad_alloc&) {
    answer_refusal("the decoder ran out of memory");
  }
  return kDecoderExit;
}

// Runs before main: a decoder never starts the program it was started from.
__attribute__((constructor)) void serve_if_decoder() {
  const char* marker = std::getenv(image_decoder_marker());
  if (marker == nullptr) return;
  _exit(serve_one_image(marker));
}

}  // namespace

const char* image_decoder_marker() noexcept { return "QOR_IMAGE_DECODER"; }

}  // namespace qor_toolkit_gtk
