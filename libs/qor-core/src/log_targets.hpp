#pragma once
// The log targets this library writes under, named once for the files that share them.

#include <string_view>

namespace qor_core {

inline constexpr std::string_view kCoreLog = "qor_core";
inline constexpr std::string_view kPresentLog = "qor_core::present";
inline constexpr std::string_view kLifecycleLog = "qor_core::lifecycle";
inline constexpr std::string_view kTreeLog = "qor_core::tree";
inline constexpr std::string_view kToolbarLog = "qor_core::toolbar";
inline constexpr std::string_view kFramesLog = "qor_core::frames";
inline constexpr std::string_view kWindowsLog = "qor_core::windows";

}  // namespace qor_core
