/*
 * Checks how names resolve to image, icon and SVG files, and how embedded images and symbol SVGs
 * are written under a per-user folder. Lookups take their roots from environment variables, which
 * belong to the whole process, so the fixture clears them before a case runs and gives it a fresh
 * temporary folder. A case then creates files there, points variables at them and compares the
 * path found. The cases that write files set TMPDIR to the same folder, which keeps their output
 * inside it.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "qor_core/symbols.hpp"
#include "qor_toolkit_gtk/embedded_images.hpp"
#include "vector/assets.hpp"

namespace qor_toolkit_gtk::assets_test {
namespace {

namespace fs = std::filesystem;

class Assets : public ::testing::Test {
 protected:
  void SetUp() override {
    ::unsetenv("TMPDIR");  // an earlier case in this process may have pointed it at its root
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer of our own.
    std::string tmpl = (fs::temp_directory_path() / "qor-assets-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    for (const char* name :
         {"QOR_IMAGE_ROOT", "QOR_VECTOR_RASTER_ROOT", "QOR_ASSET_ROOT", "QOR_VECTOR_SVG_ROOT"}) {
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    std::error_code ec;
    // Adds back the owner's permissions first, since a folder without them could not be emptied.
    // The error_code forms keep cleanup from throwing.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }

  fs::path touch(const fs::path& relative, std::string_view content = "x") {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << content;
    return path;
  }

  // This user's folder and its symbol folder below the test's TMPDIR.
  fs::path user_dir() const { return root_ / ("qor-" + std::to_string(::geteuid())); }
  fs::path symbols() const { return user_dir() / "qor-symbols"; }

  // A file that cannot be opened reads as an empty string.
  static std::string read(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path root_;
};

TEST_F(Assets, RootsComeBeforeExtensions) {
  const fs::path webp = touch("a/logo.webp");
  touch("c/logo.png");
  ::setenv("QOR_IMAGE_ROOT", (root_ / "a").c_str(), 1);
  ::setenv("QOR_ASSET_ROOT", (root_ / "c").c_str(), 1);
  // The first root wins with whatever extension it has; trying one extension across the roots
  // before the next could return c/logo.png.
  EXPECT_EQ(find_image_file("logo"), webp);
}

TEST_F(Assets, ImageLookupRules) {
  ::setenv("QOR_VECTOR_RASTER_ROOT", root_.c_str(), 1);
  touch("logo.png.png");
  EXPECT_FALSE(find_image_file("logo.png"));  // a name with an extension gets none added

  const fs::path variant = touch("star__light.svg");
  const fs::path base = touch("star.png");
  // The full name is tried first; once its file is gone, the part from the double underscore is
  // dropped and "star" is looked up.
  EXPECT_EQ(find_image_file("star__light"), variant);
  fs::remove(variant);
  EXPECT_EQ(find_image_file("star__light"), base);
  EXPECT_FALSE(find_image_file("__light"));  // no base name: the suffix is the whole name

  // A directory with a fitting name does not count as an image.
  fs::create_directories(root_ / "dir.png");
  EXPECT_FALSE(find_image_file("dir.png"));
  const fs::path hidden = touch(".hidden.gif");
  EXPECT_EQ(find_image_file(".hidden"), hidden);  // a leading dot is no extension
  const fs::path bare = touch("plain");
  EXPECT_EQ(find_image_file("plain"), bare);  // the bare name wins within a root
}

TEST_F(Assets, FullNameInAnyRootBeatsBaseName) {
  touch("a/x.png");
  const fs::path later = touch("b/x__bold.png");
  ::setenv("QOR_IMAGE_ROOT", (root_ / "a").c_str(), 1);
  ::setenv("QOR_ASSET_ROOT", (root_ / "b").c_str(), 1);
  // Roots are searched for the full name before the base name is tried, so a/x.png loses although
  // its root comes first.
  EXPECT_EQ(find_image_file("x__bold"), later);
}

// The icon lookup: SVG roots, then a path to an SVG, then the image roots, where an SVG is still
// a vector.
TEST_F(Assets, IconFilesComeFromTheSvgRootsThenAPathThenTheImageRoots) {
  const fs::path vector = touch("svg/both.svg");
  touch("images/both.svg");
  // The upper-case extension must still be recognised as a vector.
  const fs::path kept = touch("images/kept.SVG");
  const fs::path photo = touch("images/photo.png");
  // Lies below neither root, so only its own path can lead to it.
  const fs::path loose = touch("loose/drawn.svg");
  ::setenv("QOR_VECTOR_SVG_ROOT", (root_ / "svg").c_str(), 1);
  ::setenv("QOR_IMAGE_ROOT", (root_ / "images").c_str(), 1);
  struct Case {
    std::string name;
    std::optional<AssetFile> found;
  };
  const std::vector<Case> cases{
      {"both", AssetFile{vector, AssetFormat::Vector}},
      {"kept.SVG", AssetFile{kept, AssetFormat::Vector}},
      {"photo", AssetFile{photo, AssetFormat::Raster}},
      {loose.string(), AssetFile{loose, AssetFormat::Vector}},
      {"missing", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_icon_file(c.name), c.found) << c.name;
}

TEST_F(Assets, SvgLookup) {
  const fs::path base = touch("x.svg");
  ::setenv("QOR_VECTOR_SVG_ROOT", root_.c_str(), 1);
  EXPECT_EQ(find_svg_file("x__bold"), base);
  const fs::path full = touch("x__bold.svg");
  // The second lookup must see the new file, so an earlier answer may not be reused.
  EXPECT_EQ(find_svg_file("x__bold"), full);
  EXPECT_FALSE(find_svg_file("y"));
}

// Images compiled into the program are found by the names of the files they came from, after
// every image folder, and written out once under this user's private folder.
TEST_F(Assets, EmbeddedImagesComeAfterTheImageFolders) {
  ::setenv("TMPDIR", root_.c_str(), 1);
  static constexpr std::string_view kMark = "<svg xmlns='http://www.w3.org/2000/svg'/>";
  register_embedded_images({{"mark.svg", kMark}, {"../escape.svg", kMark}, {"", kMark}});
  const std::optional<fs::path> mark = find_image_file("mark");
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->filename(), "mark.svg");
  // Three steps up from the file is the user's folder, so the image lies two folders below it.
  EXPECT_EQ(mark->parent_path().parent_path().parent_path(), user_dir());
  EXPECT_EQ(read(*mark), kMark);
  EXPECT_EQ(find_image_file("mark.svg"), mark);
  EXPECT_EQ(find_icon_file("mark"), (AssetFile{*mark, AssetFormat::Vector}));
  EXPECT_FALSE(find_image_file("../escape")) << "only plain file names are registered";
  EXPECT_FALSE(find_image_file("other"));

  fs::remove(*mark);
  EXPECT_EQ(find_image_file("mark"), mark) << "written again when the file went";
  EXPECT_EQ(read(*mark), kMark);

  const fs::path on_disk = touch("images/mark.png");
  ::setenv("QOR_IMAGE_ROOT", (root_ / "images").c_str(), 1);
  EXPECT_EQ(find_image_file("mark"), on_disk) << "an image folder comes first";
  // TearDown does not undo a registration, so an empty list is registered for the cases that
  // follow.
  register_embedded_images({});
}

TEST_F(Assets, SymbolFileIsWrittenOnce) {
  ::setenv("TMPDIR", root_.c_str(), 1);
  const auto path = write_symbol_svg(qor_core::Symbol::Add);
  ASSERT_TRUE(path);
  EXPECT_EQ(*path, symbols() / "Add.svg");
  EXPECT_EQ(read(*path), *qor_core::symbol_svg_markup(qor_core::Symbol::Add));
  // Comparing with symbol_svg_markup alone would pass if both were wrong in the same way; this
  // fixed path data pins the drawing.
  EXPECT_NE(read(*path).find(R"(d="M11 5h2v6h6v2h-6v6h-2v-6H5v-2h6z")"), std::string::npos);
  EXPECT_EQ(fs::status(symbols()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(user_dir()).permissions() & fs::perms::all, fs::perms::owner_all);

  // Changed content shows whether the second call writes again: the file must keep "kept".
  std::ofstream(*path) << "kept";
  EXPECT_EQ(write_symbol_svg(qor_core::Symbol::Add), path);
  EXPECT_EQ(read(*path), "kept");
  EXPECT_FALSE(write_symbol_svg(qor_core::Symbol::Text));
}

// A link planted where the file goes is replaced, never followed.
TEST_F(Assets, SymbolFileDoesNotFollowPlantedLinks) {
  ::setenv("TMPDIR", root_.c_str(), 1);
  const fs::path victim = touch("victim.txt", "precious");
  fs::create_directories(symbols());
  fs::permissions(symbols(), fs::perms::owner_all);
  fs::create_symlink(victim, symbols() / "Check.svg");
  const auto path = write_symbol_svg(qor_core::Symbol::Check);
  ASSERT_TRUE(path);
  EXPECT_FALSE(fs::is_symlink(*path));
  EXPECT_EQ(read(*path), *qor_core::symbol_svg_markup(qor_core::Symbol::Check));
  EXPECT_EQ(read(victim), "precious");
}

TEST_F(Assets, SymbolDirectoryMustBeARealDirectory) {
  ::setenv("TMPDIR", root_.c_str(), 1);
  fs::create_directories(root_ / "elsewhere");
  fs::create_directory_symlink(root_ / "elsewhere", user_dir());
  EXPECT_FALSE(write_symbol_svg(qor_core::Symbol::Add));
  // Removes the link itself, not the folder it points to, so that the second half can test a link
  // one level down.
  fs::remove(user_dir());
  fs::create_directories(user_dir());
  fs::create_directory_symlink(root_ / "elsewhere", symbols());
  EXPECT_FALSE(write_symbol_svg(qor_core::Symbol::Add));
  EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
}

// Only what this user owns is trusted: another user's directory is refused, and another user's
// file in our directory is written over. Changing owners needs root, so other runs skip it.
TEST_F(Assets, SymbolFilesOfAnotherUserAreNotTrusted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
  constexpr uid_t kOther = 65534;
  ::setenv("TMPDIR", root_.c_str(), 1);
  fs::create_directories(symbols());
  fs::permissions(symbols(), fs::perms::owner_all);
  // touch takes a path relative to root_, hence the conversion.
  const fs::path planted = touch(symbols().lexically_relative(root_) / "Add.svg", "planted");
  ASSERT_EQ(::chown(planted.c_str(), kOther, kOther), 0);
  const auto path = write_symbol_svg(qor_core::Symbol::Add);
  ASSERT_TRUE(path);
  EXPECT_EQ(read(*path), *qor_core::symbol_svg_markup(qor_core::Symbol::Add));
  struct stat st {};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // Writing into the existing file would keep its old owner, so this shows that it was replaced by
  // a new one.
  EXPECT_EQ(st.st_uid, ::geteuid());

  // Now the folder itself changes hands, which must stop the write altogether rather than lead to
  // a replacement.
  ASSERT_EQ(::chown((symbols()).c_str(), kOther, kOther), 0);
  EXPECT_FALSE(write_symbol_svg(qor_core::Symbol::Check));
  EXPECT_FALSE(fs::exists(symbols() / "Check.svg"));
}

TEST_F(Assets, OpenDirectoryIsClosedToOthers) {
  ::setenv("TMPDIR", root_.c_str(), 1);
  fs::create_directories(symbols());
  // An open folder of this user's own is narrowed to owner access and used, not refused.
  fs::permissions(symbols(), fs::perms::all);
  ASSERT_TRUE(write_symbol_svg(qor_core::Symbol::Star));
  EXPECT_EQ(fs::status(symbols()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace qor_toolkit_gtk::assets_test
