#pragma once
// The temporary files a save writes beside the store: "<stem>.store.tmp.<pid>.<16 hex digits>".

#include <sys/types.h>

#include <filesystem>

namespace qor_part_preferences::detail {

// Creates a temporary file for replacing `target`, exclusively and with `mode` before the umask,
// under a name of this process and a random draw, so two writers never share one. Its
// descriptor, or -1 with errno; `temp` receives the name.
int open_temp_file(const std::filesystem::path& target, mode_t mode, std::filesystem::path& temp);

// Gives the unnamed file `fd` (opened with O_TMPFILE, linkable) such a name for replacing
// `target`, in `temp`; false, with errno, when it cannot be linked (no /proc, for one). The file
// must have its final permission bits by then: whoever opens it once it has a name keeps what
// that open allowed, whatever bits it gets later.
bool link_temp_file(int fd, const std::filesystem::path& target, std::filesystem::path& temp);

// Removes the temporary files that writers of `target` left when they died: regular files of
// the name above whose pid names no running process, or that were last changed more than an
// hour ago (their pid has been reused). Called under the store's lock among processes, which
// every writer holds while its temporary file exists, so a write in progress is never touched.
void remove_stale_temp_files(const std::filesystem::path& target);

}  // namespace qor_part_preferences::detail
