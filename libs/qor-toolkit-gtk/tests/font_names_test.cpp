// Family names from sfnt "name" tables, and the bundled-font directory scan.
#include "fonts/font_names.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "font_bytes.hpp"
#include "fonts/app_fonts.hpp"
#include "qor_testing/scoped_env.hpp"
#include "qor_testing/temp_dir.hpp"

namespace qor_toolkit_gtk::font_names_test {
namespace {

using namespace testing_fonts;

std::optional<FontNames> names_of(const std::vector<unsigned char>& bytes) {
  return read_font_names(bytes);
}

TEST(ReadFontNames, RankAndIdChoice) {
  struct Case {
    const char* what;
    std::vector<NameRecord> records;
    std::optional<std::string> family;
  };
  const Case cases[] = {
      {"windows english beats mac", {mac_roman(1, "Bar"), windows_en(1, "Foo")}, "Foo"},
      {"mac alone", {mac_roman(1, "Bar")}, "Bar"},
      {"typographic family wins", {windows_en(1, "Foo"), windows_en(16, "Foo Pro")}, "Foo Pro"},
      {"blank family ignored", {windows_en(1, "   "), mac_roman(1, "Bar")}, "Bar"},
      {"equal rank keeps first", {windows_en(1, "First"), windows_en(1, "Second")}, "First"},
      {"other windows language beats unicode",
       {{0, 3, 0, 1, "Uni"}, {3, 1, 0x040C, 1, "Fr"}},
       "Fr"},
      {"trimmed", {windows_en(1, "  Foo \t")}, "Foo"},
      {"other mac encoding skipped", {{1, 1, 0, 1, "Jp"}}, std::nullopt},
      {"no family", {windows_en(6, "Foo-Regular")}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto names = names_of(font_file(c.records));
    ASSERT_EQ(names.has_value(), c.family.has_value());
    if (names) {
      EXPECT_EQ(names->family, *c.family);
    }
  }
}

TEST(ReadFontNames, PostScriptNameAndSurrogates) {
  auto bytes = font_file({windows_en(1, "Foo"), windows_en(6, "Foo-Bold")});
  const auto names = names_of(bytes);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->postscript_name, "Foo-Bold");

  // "A", a lone high surrogate, "B" → A U+FFFD B.
  std::vector<unsigned char> table = name_table({windows_en(1, "xxx")});
  const std::size_t text_at = table.size() - 6;
  const unsigned char utf16[] = {0, 'A', 0xD8, 0x00, 0, 'B'};
  std::copy(std::begin(utf16), std::end(utf16), table.begin() + static_cast<long>(text_at));
  bytes = font_file({windows_en(1, "xxx")});
  std::copy(table.begin(), table.end(), bytes.begin() + 28);
  EXPECT_EQ(names_of(bytes)->family,
            "A\xEF\xBF\xBD"
            "B");
}

TEST(ReadFontNames, MalformedDataGivesNone) {
  const auto good = font_file({windows_en(1, "Foo")});
  ASSERT_TRUE(names_of(good));

  // The record count claims a second record that runs past the table.
  auto overcount = good;
  overcount[28 + 3] = 2;
  EXPECT_FALSE(names_of(overcount));

  // Cut before the table's end: the table record no longer fits the data.
  EXPECT_FALSE(names_of({good.begin(), good.end() - 1}));

  auto bad_version = good;
  bad_version[0] = 0x7F;
  EXPECT_FALSE(names_of(bad_version));

  auto no_tables = good;
  no_tables[5] = 0;
  EXPECT_FALSE(names_of(no_tables));

  // A table record whose length runs far past the data.
  auto wrapping = good;
  for (int i = 24; i < 28; ++i) wrapping[static_cast<std::size_t>(i)] = 0xFF;
  EXPECT_FALSE(names_of(wrapping));

  // Too short to hold a table record at all (the table count says one).
  EXPECT_FALSE(names_of({good.begin(), good.begin() + 20}));
  EXPECT_FALSE(names_of({'t', 'r'}));
}

TEST(ReadFontNames, CollectionsReadTheFirstFont) {
  const auto font = font_file({windows_en(1, "Inner")});
  std::vector<unsigned char> ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1};
  EXPECT_FALSE(names_of(ttc));  // header under 16 bytes
  put32(ttc, 16);
  // The table offsets of the inner font are absolute within the file.
  auto shifted = font;
  shifted[23] = static_cast<unsigned char>(28 + 16);
  ttc.insert(ttc.end(), shifted.begin(), shifted.end());
  const auto names = names_of(ttc);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->family, "Inner");

  auto far = ttc;
  far[12] = 0x7F;  // first font far past the data
  EXPECT_FALSE(names_of(far));
}

void touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

TEST(AppFonts, ScanKeepsFontFilesInByteOrder) {
  qor_testing::TempDir dir;
  for (const char* name : {"B.TTF", "a.otf", "c.woff", "d.ttc", "e.otc", "noext", "f.TtF"}) {
    touch(dir.path() / name);
  }
  std::filesystem::create_directory(dir.path() / "g.ttf");  // not a regular file
  std::vector<std::string> names;
  for (const auto& path : scan_app_fonts(dir.path())) names.push_back(path.filename());
  EXPECT_EQ(names, (std::vector<std::string>{"B.TTF", "a.otf", "d.ttc", "f.TtF"}));
  EXPECT_TRUE(scan_app_fonts(dir.path() / "missing").empty());
}

TEST(AppFonts, RootFromEnvironmentOnlyWhenADirectory) {
  qor_testing::TempDir dir;
  touch(dir.path() / "file.ttf");
  {
    qor_testing::ScopedEnv env("QOR_FONT_ROOT", dir.path().native());
    EXPECT_EQ(font_root(), dir.path());
  }
  qor_testing::ScopedEnv env("QOR_FONT_ROOT", (dir.path() / "file.ttf").native());
  // Falls through to the executable's directory, which has no fonts folder in the build tree.
  EXPECT_NE(font_root(), std::optional<std::filesystem::path>(dir.path() / "file.ttf"));
}

}  // namespace
}  // namespace qor_toolkit_gtk::font_names_test
