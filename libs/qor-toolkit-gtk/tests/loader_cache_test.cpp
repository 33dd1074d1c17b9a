// The loader paths read from gdk-pixbuf loader caches.
#include "images/loader_cache.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_toolkit_gtk::loader_cache_test {
namespace {

using Paths = std::vector<std::string>;
using namespace std::string_view_literals;

// An entry as gdk-pixbuf-query-loaders writes it, for the loader at `quoted_path` (as written
// between the quotes).
std::string entry(const std::string& quoted_path) {
  // The path goes in verbatim, so a case writes its own escapes, such as `\\000` for a NUL. The
  // blank line at the end closes the entry, which lets cases join several with + and still have
  // them read as separate ones.
  return "\"" + quoted_path +
         "\"\n\"svg\" 6 \"gdk-pixbuf\" \"Scalable Vector Graphics\" \"LGPL\"\n"
         "\"image/svg+xml\" \"image/svg\" \"\"\n\"svg\" \"svgz\" \"\"\n\" <svg\" \"*    \" 100\n\n";
}

TEST(LoaderCachePaths, TakesEachEntrysFirstLineAsItsLoader) {
  struct Case {
    const char* what;
    std::string cache;
    Paths loaders;
  };
  // The case with NULs builds its string from a string_view literal, since a plain C string would
  // stop at the first one. In the escapes case the file holds `\101`, octal for 65, which is read
  // as A, while `\x` has no special meaning and gives just x.
  const Case cases[] = {
      {"entries after comments",
       "# GdkPixbuf Image Loader Modules file\n#\n" + entry("/app/lib/loaders/svg.so") +
           entry("/opt/x/loaders/ani.so"),
       {"/app/lib/loaders/svg.so", "/opt/x/loaders/ani.so"}},
      {"the format lines are not loaders, whatever they hold",
       "\"/app/a.so\"\n\"/app/not-a-loader.so\" 6\n\n",
       {"/app/a.so"}},
      {"a comment does not end an entry",
       "\"/app/a.so\"\n# note\n\"/app/b.so\"\n\n",
       {"/app/a.so"}},
      {"lines of spaces end an entry",
       "\"/app/a.so\"\n \t \n\"/app/b.so\"\n",
       {"/app/a.so", "/app/b.so"}},
      {"lines ended by \\r\\n, \\r or NUL",
       std::string(
           "\"/app/a.so\"\r\n\"x\"\r\n\r\n\"/app/b.so\"\r\r\"/app/c.so\"\0\0\"/app/d.so\""sv),
       {"/app/a.so", "/app/b.so", "/app/c.so", "/app/d.so"}},
      {"escapes undone",
       "\"/app/q\\\"uote\\\\d\\101\\t.so\"\n\n\"/app/\\x.so\"",
       {"/app/q\"uote\\dA\t.so", "/app/x.so"}},
      {"spaces before the quote and text after it", "   \"/app/a.so\" trailing\n", {"/app/a.so"}},
      {"a loader listed twice is taken once",
       entry("/app/a.so") + entry("/app/a.so"),
       {"/app/a.so"}},
      {"relative, unquoted and unclosed paths skipped",
       "\"loaders/a.so\"\n\n/app/b.so\n\n\"/app/c.so\n\n\"/app/d.so\"\n",
       {"/app/d.so"}},
      {"paths not in normal form skipped",
       entry("/opt/../home/a.so") + entry("/opt/./a.so") + entry("/opt//a.so") +
           entry("/opt/loaders/") + entry("/") + entry("/opt/a\\000b.so") + entry("/opt/ok.so"),
       {"/opt/ok.so"}},
      {"an escape at the end of the text", "\"/app/a.so\\", {}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(loader_cache_paths(c.cache), c.loaders);
  }
}

// Covers a file within the bound, one past it and one that does not exist. The last two give an
// empty list rather than an error.
TEST(LoaderCachePaths, AFileIsReadWholeOrNotAtAll) {
  // An earlier case in this process may have left TMPDIR at a folder it removed.
  const qor_testing::ScopedEnv system_temp("TMPDIR", std::nullopt);
  const qor_testing::TempDir dir;
  const auto written = [&](const char* name, const std::string& text) {
    const std::string path = (dir.path() / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed to the reader. Binary mode keeps the byte count exact, which the size
    // check below depends on.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  };
  EXPECT_EQ(loaders_in_cache_file(written("small", entry("/app/a.so"))), Paths{"/app/a.so"});
  // Past the bound, a cache is no cache: its last entry is not taken for a whole one.
  std::string large = entry("/app/a.so");
  // Padding with newlines leaves the first entry complete and well formed, so the size, one byte
  // past the bound, is the only reason for the empty result.
  large.resize(kMaxLoaderCacheBytes + 1, '\n');
  EXPECT_EQ(loaders_in_cache_file(written("large", large)), Paths{});
  EXPECT_EQ(loaders_in_cache_file((dir.path() / "none").string()), Paths{});
}

}  // namespace
}  // namespace qor_toolkit_gtk::loader_cache_test
