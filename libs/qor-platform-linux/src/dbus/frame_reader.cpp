// Buffered framing of the incoming byte stream.

#include "dbus/frame_reader_impl.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "qor_platform_linux/dbus_message.hpp"

namespace qor_platform_linux::detail {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A buffer grown for one large message is given back once that message is done.
constexpr std::size_t kKeep = 1024 * 1024;

}  // namespace

FrameReader::FrameReader() : buffer_(kChunk) {}

DbusResult<std::optional<std::span<const std::uint8_t>>> FrameReader::peek_frame() {
  using R = DbusResult<std::optional<std::span<const std::uint8_t>>>;
  std::size_t have = end_ - start_;
  if (have < 16) return std::optional<std::span<const std::uint8_t>>{};
  auto total = framed_length(std::span<const std::uint8_t, 16>(buffer_.data() + start_, 16));
  if (!total.ok()) return R::failure(total.error());
  need_ = static_cast<std::size_t>(total.value());
  if (have < need_) return std::optional<std::span<const std::uint8_t>>{};
  return std::optional(std::span<const std::uint8_t>(buffer_.data() + start_, need_));
}

void FrameReader::skip_frame() noexcept {
  start_ += need_;
  need_ = 16;
}

DbusResult<std::optional<std::span<const std::uint8_t>>> FrameReader::next_frame() {
  auto frame = peek_frame();
  if (frame.ok() && frame.value()) skip_frame();
  return frame;
}

void FrameReader::release_spare() {
  if (start_ != end_) return;
  start_ = end_ = 0;
  if (buffer_.size() > kKeep && need_ <= kChunk) {
    buffer_.assign(kChunk, 0);
    buffer_.shrink_to_fit();
  }
}

void FrameReader::make_room() {
  release_spare();
  if (end_ < buffer_.size()) return;
  // Full: move the unfinished message to the front, then grow (at most doubling) toward the
  // size it announced.
  if (start_ > 0) {
    std::memmove(buffer_.data(), buffer_.data() + start_, end_ - start_);
    end_ -= start_;
    start_ = 0;
    if (end_ < buffer_.size()) return;
  }
  std::size_t grown = std::min(std::max(need_, buffer_.size()), buffer_.size() * 2);
  if (grown <= buffer_.size()) grown = buffer_.size() + kChunk;
  buffer_.resize(grown);
}

DbusResult<bool> FrameReader::fill(int fd) {
  using R = DbusResult<bool>;
  make_room();
  while (true) {
    ssize_t got = ::recv(fd, buffer_.data() + end_, buffer_.size() - end_, MSG_DONTWAIT);
    if (got > 0) {
      end_ += static_cast<std::size_t>(got);
      return true;
    }
    if (got == 0) return R::failure(DbusError::closed());
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
    return R::failure(DbusError::os(errno));
  }
}

}  // namespace qor_platform_linux::detail
