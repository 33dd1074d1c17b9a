// The decoder's answer: writing its header in the decoder, reading it back in the parent.
#include "images/decoder_reply.hpp"

#include <fmt/format.h>

#include <cstring>

#include "images/image_codecs.hpp"

namespace qor_toolkit_gtk {
namespace {

// "QIMG" in little-endian order.
constexpr std::uint32_t kDecoderMark = 0x474D4951;

// Shifting the value, instead of copying its memory, gives the same bytes on a machine of either
// byte order: 0x474D4951 becomes 51 49 4D 47.
void put_u32(std::uint8_t* at, std::uint32_t value) noexcept {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t get_u32(const std::uint8_t* at) noexcept {
  std::uint32_t value = 0;
  // Each byte is widened before the shift: promoted to a signed int only, a byte of 0x80 or more
  // moved up 24 bits would reach the sign bit.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{at[i]} << (8 * i);
  return value;
}

}  // namespace

std::size_t decoder_payload_bytes(const DecoderReplyHeader& header) noexcept {
  if (header.answer == DecoderAnswer::Refusal) return header.text_bytes;
  // The product is taken in 64 bits from the first factor on. It is a length to rely on only for a
  // header that read_decoder_header accepted, since the caps checked there bound the sides: 640 x
  // 480 RGB gives 921600 bytes.
  return static_cast<std::size_t>(std::uint64_t{header.width} * header.height * header.channels);
}

std::array<std::uint8_t, kDecoderHeaderBytes> write_decoder_header(
    const DecoderReplyHeader& header) noexcept {
  // Zeroed first because bytes 6 and 7 are written nowhere below, and the reader refuses a header
  // where either is not zero.
  std::array<std::uint8_t, kDecoderHeaderBytes> bytes{};
  put_u32(&bytes[0], kDecoderMark);
  bytes[4] = static_cast<std::uint8_t>(header.answer);
  bytes[5] = static_cast<std::uint8_t>(header.channels);
  put_u32(&bytes[8], header.width);
  put_u32(&bytes[12], header.height);
  put_u32(&bytes[16], header.text_bytes);
  return bytes;
}

qor::Expected<DecoderReplyHeader> read_decoder_header(
    std::span<const std::uint8_t, kDecoderHeaderBytes> bytes) {
  using Result = qor::Expected<DecoderReplyHeader>;
  if (get_u32(&bytes[0]) != kDecoderMark)
    return Result::failure("the decoder's answer has no mark");
  if (bytes[6] != 0 || bytes[7] != 0) return Result::failure("the decoder's answer is malformed");
  DecoderReplyHeader header;
  header.channels = bytes[5];
  header.width = get_u32(&bytes[8]);
  header.height = get_u32(&bytes[12]);
  header.text_bytes = get_u32(&bytes[16]);
  // The raw byte is compared, not cast to the enum first, so a kind the enum lacks ends in the
  // default case.
  switch (bytes[4]) {
    case static_cast<std::uint8_t>(DecoderAnswer::Refusal):
      header.answer = DecoderAnswer::Refusal;
      if (header.width != 0 || header.height != 0 || header.channels != 0) {
        return Result::failure("the decoder's refusal carries pixels");
      }
      if (header.text_bytes > kMaxDecoderRefusalBytes) {
        return Result::failure(
            fmt::format("the decoder's refusal of {} bytes is over 1 KiB", header.text_bytes));
      }
      return header;
    case static_cast<std::uint8_t>(DecoderAnswer::Pixels):
      break;
    default:
      return Result::failure(fmt::format("the decoder answered with kind {}", bytes[4]));
  }
  if (header.text_bytes != 0) return Result::failure("the decoder's pixels carry a text");
  if (header.channels != 3 && header.channels != 4) {
    return Result::failure(fmt::format("the decoder answered {} channels", header.channels));
  }
  // Multiplied in 64 bits: 65536 x 65536 would come out as 0 in 32 bits and pass the pixel cap.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (header.width < 1 || header.height < 1 || header.width > kMaxImageSide ||
      header.height > kMaxImageSide || pixels > kMaxImagePixels) {
    return Result::failure(fmt::format("the decoder answered {} x {} pixels, beyond the caps",
                                       header.width, header.height));
  }
  return header;
}

namespace {

// How far an answer's shape may stray from the declared one, besides a pixel of rounding a side.
constexpr double kShapeTolerance = 0.02;

// Whether `width` x `height` is the shape of `declared`: some scale of the declared sides, each
// rounded either way, gives it within the tolerance.
bool of_shape(std::uint32_t width, std::uint32_t height, const ImageSize& declared) {
  // Ratios are compared by cross-multiplying, so no side is ever a divisor. For a declared 100 x
  // 50, an answer of 200 x 100 passes (199 * 50 = 9950, within 101 * 100 * 1.02 = 10302), while
  // 200 x 90 fails (9950 is over 91 * 100 * 1.02 = 9282).
  const double across = declared.width;
  const double down = declared.height;
  const double most = 1 + kShapeTolerance;
  // The scales each side allows overlap.
  return (width - 1.0) * down <= (height + 1.0) * across * most &&
         (height - 1.0) * across <= (width + 1.0) * down * most;
}

}  // namespace

std::optional<std::string> answer_beyond_bound(const DecoderReplyHeader& header,
                                               const DecodeBound& bound) {
  if (header.answer != DecoderAnswer::Pixels) return std::nullopt;
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  // The shape check stands in for the check of the sides, not for the pixel limit at the end,
  // which still applies to an answer of the right shape.
  if (bound.shape_only && !of_shape(header.width, header.height, bound.declared)) {
    return fmt::format(
        "the decoder answered {} x {} pixels, not of the shape of the {} x {} the "
        "document declares",
        header.width, header.height, bound.declared.width, bound.declared.height);
  }
  // The renderer rounds an SVG's sides its own way: a pixel either way is its rounding.
  const std::uint32_t rounding = bound.svg ? 1 : 0;
  // A declared width of 0 turns the side check off, which leaves the pixel count as the only
  // bound.
  const bool sized = bound.declared.width > 0 && !bound.shape_only;
  // The rounding is added to the answered side, not taken from the least one, which would wrap
  // around when that is 0. With both limits at 100, an SVG may answer 99 to 101, other images only
  // 100.
  const auto within = [&](std::uint32_t answered, std::uint32_t least, std::uint32_t most) {
    return answered + rounding >= least && answered <= most + rounding;
  };
  if (sized && !(within(header.width, bound.smallest.width, bound.declared.width) &&
                 within(header.height, bound.smallest.height, bound.declared.height))) {
    return fmt::format("the decoder answered {} x {} pixels, not the {} x {} the {} declares",
                       header.width, header.height, bound.declared.width, bound.declared.height,
                       bound.svg ? "document" : "header");
  }
  if (pixels <= bound.most_pixels) return std::nullopt;
  return fmt::format("the decoder answered {} x {} pixels, beyond the {} {}", header.width,
                     header.height, bound.most_pixels,
                     bound.svg ? "the document's drawing allows" : "the bytes may declare");
}

std::string decoder_refusal_text(std::span<const std::uint8_t> bytes) {
  std::string text(bytes.begin(), bytes.end());
  for (char& c : text) {
    // Works whether char is signed or not: a byte from 0x80 up is either negative, so below 0x20,
    // or above 0x7E. Line breaks are replaced too, so the text stays on one line and keeps its
    // length.
    if (c < 0x20 || c > 0x7E) c = '?';
  }
  return text;
}

qor::Expected<DecoderReply> read_decoder_reply(std::span<const std::uint8_t> bytes) {
  using Result = qor::Expected<DecoderReply>;
  // Must come before the header is taken, as first() on a shorter span is undefined.
  if (bytes.size() < kDecoderHeaderBytes)
    return Result::failure("the decoder's answer is cut short");
  qor::Expected<DecoderReplyHeader> header =
      read_decoder_header(bytes.first<kDecoderHeaderBytes>());
  if (!header.ok()) return Result::failure(header.error());
  const std::span<const std::uint8_t> payload = bytes.subspan(kDecoderHeaderBytes);
  // The length must match exactly: a 2 x 1 RGB answer is 20 header bytes and 6 of pixels, and 25
  // or 27 bytes in all are refused.
  if (payload.size() != decoder_payload_bytes(header.value())) {
    return Result::failure(payload.size() < decoder_payload_bytes(header.value())
                               ? "the decoder's answer is cut short"
                               : "the decoder's answer runs past its length");
  }
  // Only the member that fits the answer's kind is filled; the other stays empty.
  DecoderReply reply;
  reply.header = header.value();
  if (reply.header.answer == DecoderAnswer::Refusal) {
    reply.refusal = decoder_refusal_text(payload);
  } else {
    reply.pixels.assign(payload.begin(), payload.end());
  }
  return reply;
}

}  // namespace qor_toolkit_gtk
