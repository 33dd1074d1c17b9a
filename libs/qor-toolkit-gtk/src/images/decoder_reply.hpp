#pragma once
// What a decoder process answers: a fixed header, then either the decoded pixels, tightly packed
// rows of RGB or RGBA bytes, or the text of why the bytes were not decoded. The parent reads the
// answer of a process that just decoded bytes from outside, so it trusts nothing in it: the header
// is checked against the image caps before any pixel is read, and the lengths follow from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qor/expected.hpp"

namespace qor_toolkit_gtk {

enum class DecoderAnswer : std::uint8_t {
  Pixels = 0,
  Refusal = 1,
};

inline constexpr std::size_t kDecoderHeaderBytes = 20;
inline constexpr std::size_t kMaxDecoderRefusalBytes = 1024;

struct DecoderReplyHeader {
  DecoderAnswer answer = DecoderAnswer::Pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 3 (RGB) or 4 (RGBA), 8 bits each
  std::uint32_t text_bytes = 0;
  friend bool operator==(const DecoderReplyHeader&, const DecoderReplyHeader&) = default;
};

// The bytes that follow the header: the pixels or the refusal's text.
std::size_t decoder_payload_bytes(const DecoderReplyHeader& header) noexcept;

std::array<std::uint8_t, kDecoderHeaderBytes> write_decoder_header(
    const DecoderReplyHeader& header) noexcept;

// The header, or why it is not one a decoder may send: another mark, an unknown answer, pixels of
// no side, of more than the caps allow or of another layout, a refusal text over 1 KiB.
qor::Expected<DecoderReplyHeader> read_decoder_header(
    std::span<const std::uint8_t, kDecoderHeaderBytes> bytes);

struct DecodeBound;

// Why a decoder's pixels are not what the bytes it was sent give: sides other than those the
// header declares (a GIF's as small as its logical screen) or an SVG document's root declares (a
// pixel more or less for the renderer's rounding), for an SVG document sized in physical units
// another shape than it declares (its sides follow the renderer's resolution), or more pixels
// than the drawing budget of an SVG document or the length of other bytes allow. A decoder that lies is refused before any of
// its pixels is read. None for pixels within the bound and for refusals.
std::optional<std::string> answer_beyond_bound(const DecoderReplyHeader& header,
                                               const DecodeBound& bound);

// A refusal's text made printable: bytes outside printable ASCII become '?'.
std::string decoder_refusal_text(std::span<const std::uint8_t> bytes);

// A whole answer read at once: the header, then exactly its payload.
struct DecoderReply {
  DecoderReplyHeader header;
  std::vector<std::uint8_t> pixels;
  std::string refusal;
};
qor::Expected<DecoderReply> read_decoder_reply(std::span<const std::uint8_t> bytes);

}  // namespace qor_toolkit_gtk
