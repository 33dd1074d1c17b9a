// The answer of a decoder process, read by the program that started it: the decoder has just
// handled bytes from outside, so its answer is outside bytes too. No crash, no read past the
// end; an answer taken holds pixels within the caps or a printable refusal, and its header
// writes back to the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "images/decoder_reply.hpp"
#include "images/image_codecs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qor_toolkit_gtk;
  // An exact-size copy, so that any read past the end is caught.
  const auto copy = std::make_unique<std::uint8_t[]>(size);
  std::copy(data, data + size, copy.get());
  const std::span<const std::uint8_t> bytes(copy.get(), size);
  const qor::Expected<DecoderReply> reply = read_decoder_reply(bytes);
  if (!reply.ok()) {
    if (reply.error().empty()) std::abort();
    return 0;
  }
  const DecoderReplyHeader& header = reply.value().header;
  const auto written = write_decoder_header(header);
  if (!std::equal(written.begin(), written.end(), bytes.begin())) std::abort();
  if (header.answer == DecoderAnswer::Refusal) {
    for (char c : reply.value().refusal) {
      if (c < 0x20 || c > 0x7E) std::abort();
    }
    if (reply.value().refusal.size() > kMaxDecoderRefusalBytes) std::abort();
    return 0;
  }
  if (header.width < 1 || header.height < 1 || header.width > kMaxImageSide ||
      header.height > kMaxImageSide ||
      std::uint64_t{header.width} * header.height > kMaxImagePixels ||
      reply.value().pixels.size() != decoder_payload_bytes(header)) {
    std::abort();
  }
  return 0;
}
