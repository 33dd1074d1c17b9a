#pragma once
// Caller locations taken with compiler builtins (usable with clang and libstdc++ alike).

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#if defined(__clang__)
#define QOR_BUILTIN_COLUMN() __builtin_COLUMN()
#else
// g++ offers no column builtin, but its std::source_location works (clang 14 cannot compile it).
#include <source_location>
#define QOR_BUILTIN_COLUMN() std::source_location::current().column()
#endif

namespace qor {

class SourceLocation {
 public:
  constexpr SourceLocation() noexcept = default;

  // The caller's location when used as a default argument.
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint32_t line = __builtin_LINE(),
                                          std::uint32_t column = QOR_BUILTIN_COLUMN()) noexcept {
    return SourceLocation(file, line, column);
  }

  constexpr SourceLocation(const char* file, std::uint32_t line, std::uint32_t column) noexcept
      : file_(file ? file : ""), line_(line), column_(column) {}

  constexpr const char* file() const noexcept { return file_; }
  constexpr std::uint32_t line() const noexcept { return line_; }
  constexpr std::uint32_t column() const noexcept { return column_; }

  // "file:line:column"
  std::string to_string() const;

  // Compared by file text, not by the address of the text.
  friend constexpr bool operator==(const SourceLocation& a, const SourceLocation& b) noexcept {
    return a.line_ == b.line_ && a.column_ == b.column_ &&
           std::string_view(a.file_) == std::string_view(b.file_);
  }

 private:
  const char* file_ = "";
  std::uint32_t line_ = 0;
  std::uint32_t column_ = 0;
};

}  // namespace qor

template <>
struct std::hash<qor::SourceLocation> {
  std::size_t operator()(const qor::SourceLocation& loc) const noexcept {
    std::size_t h = std::hash<std::string_view>{}(loc.file());
    h ^= (std::size_t{loc.line()} << 20) + loc.column() + 0x9e3779b97f4a7c15ULL + (h << 6) +
         (h >> 2);
    return h;
  }
};

template <>
struct fmt::formatter<qor::SourceLocation> : fmt::formatter<std::string_view> {
  template <class Ctx>
  auto format(const qor::SourceLocation& loc, Ctx& ctx) const {
    return fmt::format_to(ctx.out(), "{}:{}:{}", loc.file(), loc.line(), loc.column());
  }
};
