#pragma once
// A file made ahead of the next replacement of a large store, while nothing waits for it.
//
// A replacement writes the store's text into a new file, whose pages the kernel finds and fills
// during the write. On a virtual machine, memory the kernel has not copied into for a while costs
// it a fault a page, taken by the host: the first save after a start spent 20-60 ms in the write
// of a 7 MB store, where a save right after another, into pages the replaced file had just left,
// spent 1-2 ms. A spare is an unnamed file of about the store's size, read through once, so that
// the kernel holds its pages and has filled them (zeros of a hole: no disk block is written).
// The next replacement writes its text into those pages, cuts the file to the text, names it
// and goes on as with any temporary file: sync, rename, the directory's sync.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

#include "qor/unique_fd.hpp"

namespace qor_part_preferences::detail {

// Stores smaller than this get no spare: the pages they need are few.
inline constexpr std::uint64_t kSpareFrom = std::uint64_t{1} << 20;

// Makes the spare for replacing `target` with about `size` bytes, unless one with room for them
// is kept already, `size` is below kSpareFrom or above the store's size limit (such a store is
// never rewritten), or the file system has no unnamed files. One spare per process; any thread.
void prepare_spare(const std::filesystem::path& target, std::uint64_t size);

// The spare kept for `target`, given the permission bits `mode` and then named `temp` beside it,
// open for writing; none when there is none (never made, or made by the process this one was
// forked from, which holds it too) or it cannot be named. Taken: the next replacement has none
// until one is prepared.
qor::UniqueFd take_spare(const std::filesystem::path& target, mode_t mode,
                         std::filesystem::path& temp);

}  // namespace qor_part_preferences::detail
