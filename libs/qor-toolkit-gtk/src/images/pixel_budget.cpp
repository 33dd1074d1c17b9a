// The budget of decoded pixels: one counter, taken from by reservations and given back by them
// or by the images they were handed to.
#include "images/pixel_budget.hpp"

#include <fmt/format.h>

#include <atomic>
#include <utility>

#include "qor/panic.hpp"

namespace qor_toolkit_gtk {
namespace {

// Sum of the bytes of live reservations and of images still holding theirs. Only take() adds to
// it, so it stays within kDecodedPixelBudget. Relaxed ordering is enough because the counter
// publishes no other data.
std::atomic<std::uint64_t> g_taken{0};

bool take(std::uint64_t bytes) noexcept {
  std::uint64_t taken = g_taken.load(std::memory_order_relaxed);
  do {
    // Compares with what is left rather than adding first, so a huge request cannot wrap around:
    // with 500 MiB taken, 12 MiB fits and 13 MiB does not. A failed exchange reloads `taken`, and
    // the check runs again.
    if (bytes > kDecodedPixelBudget - taken) return false;
  } while (!g_taken.compare_exchange_weak(taken, taken + bytes, std::memory_order_relaxed));
  return true;
}

void give_back(std::uint64_t bytes) noexcept {
  g_taken.fetch_sub(bytes, std::memory_order_relaxed);
}

// Rounds up, so a single byte reads as 1 MiB.
constexpr std::uint64_t mebibytes(std::uint64_t bytes) { return (bytes + (1 << 20) - 1) >> 20; }

// What an image holds of the budget: given back when the last of its objects is finalized.
struct HeldPixels {
  std::atomic<int> holders{0};
  std::uint64_t bytes = 0;
};

constexpr const char* kHeldKey = "qor-decoded-pixels";

void release_holder(gpointer data) {
  qor::ffi_guard([data] {
    auto* held = static_cast<HeldPixels*>(data);
    // fetch_sub returns the count before the decrement, so 1 marks the last holder.
    if (held->holders.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    give_back(held->bytes);
    delete held;
  });
}

}  // namespace

PixelReservation::PixelReservation(PixelReservation&& other) noexcept
    : bytes_(std::exchange(other.bytes_, 0)) {}

PixelReservation& PixelReservation::operator=(PixelReservation&& other) noexcept {
  if (this != &other) {
    // The inner exchange empties `other`, and the outer one returns the bytes held here before,
    // which go back.
    give_back(std::exchange(bytes_, std::exchange(other.bytes_, 0)));
  }
  return *this;
}

PixelReservation::~PixelReservation() { give_back(bytes_); }

bool PixelReservation::resize(std::uint64_t bytes) noexcept {
  // Only the difference is taken: growing from 10 to 15 bytes needs 5 free.
  if (bytes > bytes_ && !take(bytes - bytes_)) return false;
  if (bytes < bytes_) give_back(bytes_ - bytes);
  bytes_ = bytes;
  return true;
}

void PixelReservation::hand_to(GObject* first, GObject* second) && {
  GObject* holders[] = {first, second == first ? nullptr : second};
  auto* held = new HeldPixels;
  // Zeroed here so that the destructor does not give the same bytes back a second time.
  held->bytes = std::exchange(bytes_, 0);
  // All holders are counted before any is attached, so an early release cannot free `held` while
  // another still needs it.
  for (GObject* holder : holders) {
    if (holder != nullptr) held->holders.fetch_add(1, std::memory_order_relaxed);
  }
  if (held->holders.load(std::memory_order_relaxed) == 0) {
    give_back(held->bytes);
    delete held;
    return;
  }
  for (GObject* holder : holders) {
    if (holder != nullptr) g_object_set_data_full(holder, kHeldKey, held, release_holder);
  }
}

std::string pixel_budget_refusal(std::uint64_t bytes) {
  return fmt::format(
      "its {} MiB of pixels would pass the {} MiB that decoded images may take together ({} MiB "
      "taken)",
      mebibytes(bytes), kDecodedPixelBudget >> 20, mebibytes(decoded_pixel_bytes_taken()));
}

qor::Expected<PixelReservation> reserve_decoded_pixels(std::uint64_t bytes) {
  using Result = qor::Expected<PixelReservation>;
  if (!take(bytes)) return Result::failure(pixel_budget_refusal(bytes));
  return PixelReservation(bytes);
}

std::uint64_t decoded_pixel_bytes_taken() noexcept {
  return g_taken.load(std::memory_order_relaxed);
}

}  // namespace qor_toolkit_gtk
