#pragma once
// What a decoder asks the application to open on its behalf, checked: the path it gave, read
// from its memory, in the application's view, and whether the decoder may read it. Used where
// nothing in the kernel confines a decoder's files (no Landlock): the decoder's opens wait on the
// application, which opens only what decoding reads (the read list) and only for reading.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor_toolkit_gtk {

// Whether open flags ask for reading and nothing more: no writing, creating, emptying or
// appending, no unnamed temporary file.
bool opens_for_reading_only(std::uint64_t flags) noexcept;

// The path the decoder gave, as the application looks it up: the decoder's own /proc entries
// ("/proc/self", "/proc/thread-self") made "/proc/<decoder>" and "/proc/<decoder>/task/<thread>",
// a relative one put under `base` (the folder it is relative to, absolute). None for an empty
// path, one that holds a zero byte, or a relative one with no absolute base.
std::optional<std::string> path_in_application_view(std::string_view asked, std::string_view base,
                                                    pid_t decoder, pid_t thread);

// The read list in the application's view: "/proc/self" made the decoder's own; entries that are
// not absolute left out.
std::vector<std::string> read_list_of(const std::vector<std::string>& list, pid_t decoder);

// Whether `path` (canonical: absolute, no symbolic link, no "." or "..") is an entry of
// `allowed` or lies under one.
bool within_read_list(std::string_view path, const std::vector<std::string>& allowed) noexcept;

}  // namespace qor_toolkit_gtk
