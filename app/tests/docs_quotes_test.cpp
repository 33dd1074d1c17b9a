// The guides under docs/ quote Loom's code instead of carrying code of their own: every C++ and
// CMake block follows a "<!-- quoted from <path> -->" line, and its lines stand, in order and together, in
// that file. A quote that no longer matches fails here, so the guides cannot drift from the code;
// nor can the guide's table of the headers an application includes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qorapp::docs_quotes_test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Quote {
  std::string source;  // as the guide names it, relative to the repository
  std::size_t line = 0;
  std::vector<std::string> lines;
};

// Every C++ and CMake block of `guide`, with the source named above it ("" when none is named).
std::vector<Quote> quotes_of(const fs::path& guide) {
  constexpr std::string_view kMarker = "<!-- quoted from ";
  const std::vector<std::string> lines = lines_of(guide);
  std::vector<Quote> quotes;
  std::string source;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.starts_with(kMarker) && line.ends_with(" -->")) {
      source = line.substr(kMarker.size(), line.size() - kMarker.size() - 4);
      continue;
    }
    if (line != "```cpp" && line != "```cmake") {
      if (!line.empty() && !line.starts_with("```")) source.clear();
      continue;
    }
    Quote quote{source, i + 1, {}};
    for (++i; i < lines.size() && lines[i] != "```"; ++i) quote.lines.push_back(lines[i]);
    quotes.push_back(std::move(quote));
    source.clear();
  }
  return quotes;
}

TEST(DocsQuotes, EveryCodeBlockOfTheGuidesStandsInTheFileItQuotes) {
  const fs::path root(QOR_SOURCE_DIR);
  std::size_t checked = 0;
  for (const auto& entry : fs::directory_iterator(root / "docs")) {
    if (entry.path().extension() != ".md") continue;
    for (const Quote& quote : quotes_of(entry.path())) {
      const std::string where = entry.path().filename().string() + ":" + std::to_string(quote.line);
      ASSERT_FALSE(quote.source.empty()) << where << ": a code block names no source";
      ASSERT_FALSE(quote.lines.empty()) << where;
      const std::vector<std::string> source = lines_of(root / quote.source);
      ASSERT_FALSE(source.empty()) << where << ": " << quote.source << " is missing or empty";
      EXPECT_NE(std::search(source.begin(), source.end(), quote.lines.begin(), quote.lines.end()),
                source.end())
          << where << ": the quoted lines are no longer in " << quote.source;
      ++checked;
    }
  }
  EXPECT_GE(checked, 1U) << "no quotes found under docs/";
}

// "`a.hpp`, `b/c.hpp`" as its names.
std::vector<std::string> quoted_names(std::string_view cell) {
  std::vector<std::string> names;
  for (std::size_t open = cell.find('`'); open != std::string_view::npos;
       open = cell.find('`', open)) {
    const std::size_t close = cell.find('`', open + 1);
    if (close == std::string_view::npos) break;
    names.emplace_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return names;
}

// The headers the guide's table names, as "<folder>/<header>": rows "| `folder/` | `a.hpp`, … |".
std::set<std::string> headers_in_table(const fs::path& guide) {
  std::set<std::string> headers;
  bool in_section = false;
  for (const std::string& line : lines_of(guide)) {
    if (line.starts_with("## ")) in_section = line == "## The headers an application includes";
    if (!in_section || !line.starts_with("| `")) continue;
    const std::size_t split = line.find(" | ", 2);
    if (split == std::string::npos) continue;
    const std::vector<std::string> folder = quoted_names(std::string_view(line).substr(0, split));
    if (folder.size() != 1) continue;
    for (const std::string& name : quoted_names(std::string_view(line).substr(split))) {
      headers.insert(folder[0] + name);
    }
  }
  return headers;
}

// The framework's public headers the files include, as written: "qor_core/piece.hpp".
std::set<std::string> framework_includes(const fs::path& root, const std::vector<fs::path>& files) {
  constexpr std::string_view kInclude = "#include \"";
  std::set<std::string> included;
  for (const fs::path& file : files) {
    for (const std::string& line : lines_of(file)) {
      if (!line.starts_with(kInclude)) continue;
      const std::string name = line.substr(kInclude.size(), line.find('"', kInclude.size()) -
                                                                kInclude.size());
      for (const auto& library : fs::directory_iterator(root / "libs")) {
        if (fs::exists(library.path() / "include" / name)) included.insert(name);
      }
    }
  }
  return included;
}

// The table of the headers an application includes names every framework header Loom, the items
// program and the greeter include, and only headers there are.
TEST(DocsQuotes, TheHeaderTableNamesEveryHeaderTheApplicationsInclude) {
  const fs::path root(QOR_SOURCE_DIR);
  const std::set<std::string> table = headers_in_table(root / "docs" / "application-guide.md");
  ASSERT_GE(table.size(), 10U) << "the table was not found";
  for (const std::string& header : table) {
    bool exists = false;
    for (const auto& library : fs::directory_iterator(root / "libs")) {
      exists = exists || fs::exists(library.path() / "include" / header);
    }
    EXPECT_TRUE(exists) << header << " is named in the table but is no public header";
  }
  std::vector<fs::path> sources{root / "tests" / "e2e" / "items_program.cpp",
                                root / "tests" / "outside" / "greeter.cpp"};
  for (const auto& entry : fs::recursive_directory_iterator(root / "app" / "src")) {
    if (entry.path().extension() == ".cpp" || entry.path().extension() == ".hpp") {
      sources.push_back(entry.path());
    }
  }
  for (const std::string& header : framework_includes(root, sources)) {
    EXPECT_TRUE(table.contains(header)) << header << " is included but missing from the table";
  }
}

}  // namespace
}  // namespace qorapp::docs_quotes_test
