// The guides under docs/ quote Loom's code instead of carrying code of their own: every C++ and
// CMake block follows a "<!-- quoted from <path> -->" line, and its lines stand, in order and together, in
// that file. A quote that no longer matches fails here, so the guides cannot drift from the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace qorapp::docs_quotes_test
