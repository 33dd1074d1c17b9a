#pragma once
// The memory the decoded images of bytes from outside may take together. Each decode reserves
// the pixel bytes its image may take before a decoder starts, keeps only what the image took once
// the decoder answered, and the image gives them back when the last of its texture and pixbuf is
// freed. A decode that does not fit is refused, so that a page of pictures from outside, however
// many and however large they declare themselves, cannot take the machine's memory.

#include <cstdint>
#include <string>

#include <glib-object.h>

#include "qor/expected.hpp"

namespace qor_toolkit_gtk {

// Twice the largest single image (2^26 pixels of 4 bytes): two such images, or sixty-four screens
// of 1920 x 1080, or sixteen 4096 x 2048 drawings, and a small share of a desktop's memory.
inline constexpr std::uint64_t kDecodedPixelBudget = std::uint64_t{512} << 20;
// The bytes of a decoded pixel at most (RGBA).
inline constexpr std::uint64_t kMaxDecodedChannels = 4;

// Pixel bytes taken from the budget, given back when the value ends unless handed to an image.
class PixelReservation {
 public:
  PixelReservation() = default;
  PixelReservation(PixelReservation&& other) noexcept;
  PixelReservation& operator=(PixelReservation&& other) noexcept;
  PixelReservation(const PixelReservation&) = delete;
  PixelReservation& operator=(const PixelReservation&) = delete;
  ~PixelReservation();

  std::uint64_t bytes() const noexcept { return bytes_; }

  // Keeps exactly `bytes` reserved; false, with the reservation as it was, when more do not fit.
  bool resize(std::uint64_t bytes) noexcept;

  // The bytes stay taken until both objects (either may be null) are finalized.
  void hand_to(GObject* first, GObject* second) &&;

 private:
  friend qor::Expected<PixelReservation> reserve_decoded_pixels(std::uint64_t bytes);
  explicit PixelReservation(std::uint64_t bytes) noexcept : bytes_(bytes) {}

  std::uint64_t bytes_ = 0;
};

// Takes `bytes` from the budget, or says why not (the text follows "image not decoded: ").
// Any thread.
qor::Expected<PixelReservation> reserve_decoded_pixels(std::uint64_t bytes);

// Why `bytes` more do not fit the budget now (the text follows "image not decoded: ").
std::string pixel_budget_refusal(std::uint64_t bytes);

// The pixel bytes reserved and held now. Any thread.
std::uint64_t decoded_pixel_bytes_taken() noexcept;

}  // namespace qor_toolkit_gtk
