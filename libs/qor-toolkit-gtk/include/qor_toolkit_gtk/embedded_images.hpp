#pragma once

// Images compiled into the executable (qor_embed_files), so that a program shipped as one file
// draws its pictures and icons without an images folder beside it. Looked up by name as the files
// of the image folders are, after them: "app_mark" finds "app_mark.svg". Any thread.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor_toolkit_gtk {

// (file name, bytes): the bytes must live as long as the program, as embedded arrays do.
using EmbeddedImages = std::vector<std::pair<std::string, std::string_view>>;

// Replaces the images registered before (none removes them).
void register_embedded_images(EmbeddedImages images);

}  // namespace qor_toolkit_gtk
