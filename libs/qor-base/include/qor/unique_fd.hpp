#pragma once
// An owned file descriptor, and writing a whole buffer to one.

#include <string_view>
#include <utility>

namespace qor {

// Closes its descriptor when it goes; -1 means none.
class UniqueFd {
 public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  int release() noexcept { return std::exchange(fd_, -1); }
  void reset() noexcept;
  // Closes now and reports whether close succeeded (a failed close can mean lost data).
  bool close() noexcept;

 private:
  int fd_ = -1;
};

// Writes every byte, repeating after short writes and EINTR; false on any other error.
bool write_all(int fd, std::string_view bytes) noexcept;

}  // namespace qor
