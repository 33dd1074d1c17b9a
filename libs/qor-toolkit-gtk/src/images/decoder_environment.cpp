// The decoder's environment: an allow list of names.
#include "images/decoder_environment.hpp"

#include "qor/sanitizers.hpp"

namespace qor_toolkit_gtk {
namespace {

// Read by the C library, GLib, gdk-pixbuf, fontconfig, the SVG library and the loader.
constexpr std::string_view kGiven[] = {
    "LANG",
    "LANGUAGE",
    "TZ",
    "HOME",  // where fontconfig and GLib find the user's fonts, caches and MIME data
    "XDG_DATA_HOME",
    "XDG_DATA_DIRS",
    "XDG_CACHE_HOME",
    "XDG_CONFIG_HOME",
    "XDG_CONFIG_DIRS",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "FONTCONFIG_FILE",
    "FONTCONFIG_PATH",
    "FONTCONFIG_SYSROOT",
    "LD_LIBRARY_PATH",
    "LD_PRELOAD",
};

// Read by the sanitizers' runtimes, in sanitized builds only.
constexpr std::string_view kSanitizerSuffixes[] = {"SAN_OPTIONS", "SAN_SYMBOLIZER_PATH"};

}  // namespace

bool given_to_decoders(std::string_view entry) noexcept {
  const std::string_view name = entry.substr(0, entry.find('='));
  if (name.starts_with("LC_")) return true;
  for (const std::string_view given : kGiven) {
    if (name == given) return true;
  }
  if (qor::kSanitized) {
    for (const std::string_view suffix : kSanitizerSuffixes) {
      if (name.ends_with(suffix)) return true;
    }
  }
  return false;
}

}  // namespace qor_toolkit_gtk
