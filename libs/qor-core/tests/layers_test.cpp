// The core is built in two layers: the tree with its events, element ids, layout and lists below,
// and the services, windows, menus, toolbar, frames and the run sequence above them. Nothing below
// includes anything above; what the lower layer needs of the services it declares itself
// (tree/services_seam.hpp). This test reads the includes of the sources to keep it that way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace layers_test {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> kLowerFolders = {
    "backend", "element_ids", "events", "gobject", "layout", "lists", "markdown", "tree"};
constexpr std::array<std::string_view, 8> kUpperFolders = {
    "frames", "menus", "renderers", "run", "services", "symbols", "toolbar", "windows"};

// Public headers of the upper layer that have no source of their own to place them: records
// only the upper layer fills. Every other public header sits in the layer of the folder that
// holds its implementation: the source of the same name, or its `_impl.hpp`; else the sources
// that define the functions it declares (a service may be written in a source of another name).
// A header placed by none of these is a record or a tree operation that both layers may include.
constexpr std::array<std::string_view, 8> kUpperRecords = {
    "appearance.hpp", "command_records.hpp", "conformance_records.hpp", "frames.hpp",
    "menus.hpp",      "nav_state_store.hpp", "toolbar_records.hpp",     "window_records.hpp"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

fs::path library_dir() { return fs::path(QOR_CORE_SOURCE_DIR); }

fs::path public_dir() { return library_dir() / "include" / "qor_core"; }

// The folder under src/ that implements the public header `name`, or "" when none does.
std::string implementation_folder(std::string_view name) {
  const std::string stem(fs::path(name).stem().string());
  for (const auto& entry : fs::recursive_directory_iterator(library_dir() / "src")) {
    const std::string file = entry.path().filename().string();
    if (entry.is_regular_file() && (file == stem + ".cpp" || file == stem + "_impl.hpp")) {
      return fs::relative(entry.path(), library_dir() / "src").begin()->string();
    }
  }
  return "";
}

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The functions a public header declares at namespace scope (its lines without indent), records,
// aliases and templates aside.
std::vector<std::string> declared_functions(const fs::path& header) {
  static const std::regex kNotAFunction(
      R"re(^(namespace|using|struct|class|enum|template|inline|constexpr|static|friend|extern)\b)re");
  static const std::regex kFunction(R"re(^[A-Za-z_][^(=]*?\b(\w+)\()re");
  std::vector<std::string> names;
  for (const std::string& line : lines_of(header)) {
    std::smatch match;
    if (!std::regex_search(line, kNotAFunction) && std::regex_search(line, match, kFunction)) {
      names.push_back(match[1]);
    }
  }
  return names;
}

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// Whether `line` starts a definition of the function `name`: a line without indent that names it
// and does not end as a declaration does.
bool defines(const std::string& line, const std::string& name) {
  if (line.empty() || !word_char(line[0]) || line.back() == ';') return false;
  for (std::size_t at = line.find(name + "("); at != std::string::npos;
       at = line.find(name + "(", at + 1)) {
    if (at == 0 || !word_char(line[at - 1])) return true;
  }
  return false;
}

// The folders under src/ whose sources define one of `names`.
std::set<std::string> defining_folders(const std::vector<std::string>& names) {
  std::set<std::string> folders;
  if (names.empty()) return folders;
  for (const auto& entry : fs::recursive_directory_iterator(library_dir() / "src")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
    for (const std::string& line : lines_of(entry.path())) {
      if (std::any_of(names.begin(), names.end(),
                      [&](const std::string& name) { return defines(line, name); })) {
        folders.insert(fs::relative(entry.path(), library_dir() / "src").begin()->string());
        break;
      }
    }
  }
  return folders;
}

// Whether the functions the public header `name` declares are all defined above.
bool defined_above(std::string_view name) {
  static std::map<std::string, bool, std::less<>> known;
  if (auto found = known.find(name); found != known.end()) return found->second;
  const std::set<std::string> folders =
      defining_folders(declared_functions(public_dir() / std::string(name)));
  const bool above = !folders.empty() &&
                     std::all_of(folders.begin(), folders.end(), [](const std::string& folder) {
                       return listed(kUpperFolders, folder);
                     });
  known.emplace(std::string(name), above);
  return above;
}

bool upper_header(std::string_view name) {
  if (listed(kUpperRecords, name)) return true;
  const std::string folder = implementation_folder(name);
  if (!folder.empty()) return listed(kUpperFolders, folder);
  return fs::exists(public_dir() / std::string(name)) && defined_above(name);
}

// In either spelling: <qor_core/…> reaches a public header as "qor_core/…" does.
std::vector<std::string> included_paths(const fs::path& file) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*[<"]([^>"]+)[>"])re");
  std::vector<std::string> found;
  for (const std::string& line : lines_of(file)) {
    std::smatch match;
    if (std::regex_search(line, match, kInclude)) found.push_back(match[1]);
  }
  return found;
}

// Why `include` (named in `file`) reaches the upper layer, or "" when it does not.
std::string upward(const std::string& include) {
  const fs::path path(include);
  const std::string first = path.begin()->string();
  if (first == "qor_core" && upper_header(path.filename().string())) {
    return "a public header of the upper layer";
  }
  if (listed(kUpperFolders, first)) return "a private header of the upper layer";
  return "";
}

std::vector<fs::path> lower_files() {
  std::vector<fs::path> files;
  for (std::string_view folder : kLowerFolders) {
    for (const auto& entry : fs::recursive_directory_iterator(library_dir() / "src" / folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  for (const auto& entry : fs::directory_iterator(public_dir())) {
    if (!upper_header(entry.path().filename().string())) files.push_back(entry.path());
  }
  return files;
}

TEST(CoreLayers, EveryFolderBelongsToOneLayerAndNoFileSitsAtTheRoot) {
  for (const auto& entry : fs::directory_iterator(library_dir() / "src")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory()) {
      ADD_FAILURE() << "src/" << name << " belongs in the folder of its subject";
      continue;
    }
    EXPECT_NE(listed(kLowerFolders, name), listed(kUpperFolders, name))
        << "src/" << name << "/ must be listed in exactly one layer";
  }
}

TEST(CoreLayers, EveryListedUpperRecordExistsAndHasNoImplementation) {
  for (std::string_view header : kUpperRecords) {
    EXPECT_TRUE(fs::exists(public_dir() / header)) << header;
    EXPECT_EQ(implementation_folder(header), "") << header << " is placed by its implementation";
  }
}

TEST(CoreLayers, NothingBelowIncludesAnythingAbove) {
  const std::vector<fs::path> files = lower_files();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    for (const std::string& include : included_paths(file)) {
      const std::string reason = upward(include);
      EXPECT_EQ(reason, "") << fs::relative(file, library_dir()).string() << " includes \""
                            << include << "\", " << reason;
    }
  }
}

TEST(CoreLayers, TheCheckSeesAnUpwardInclude) {
  EXPECT_NE(upward("qor_core/routes.hpp"), "");
  EXPECT_NE(upward("services/appearance_state.hpp"), "");
  // Placed by the folder of their implementation.
  EXPECT_NE(upward("qor_core/window_env.hpp"), "");
  EXPECT_NE(upward("qor_core/toolbar_items.hpp"), "");
  // Placed by the source that defines what it declares, whose name is another.
  EXPECT_NE(upward("qor_core/search_reveal.hpp"), "");
  EXPECT_EQ(upward("qor_core/tree.hpp"), "");
  // Defined below, though a service of the same name is defined above.
  EXPECT_EQ(upward("qor_core/tree_access.hpp"), "");
  EXPECT_EQ(upward("tree/tree_data.hpp"), "");
  EXPECT_EQ(upward("qor_reactive/signal.hpp"), "");
}

}  // namespace
}  // namespace layers_test
