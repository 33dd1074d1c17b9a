// The core is built in two layers: the tree with its events, element ids, layout and lists below,
// and the services, windows, menus, toolbar, frames and the run sequence above them. Nothing below
// includes anything above; what the lower layer needs of the services it declares itself
// (tree/services_seam.hpp). This test reads the includes of the sources to keep it that way.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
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

// The public headers of the upper layer. A public header not listed here is a record or a tree
// operation that both layers may include.
constexpr std::array<std::string_view, 30> kUpperHeaders = {"appearance.hpp",
                                                            "command_records.hpp",
                                                            "commands.hpp",
                                                            "conformance.hpp",
                                                            "conformance_records.hpp",
                                                            "dark_mode.hpp",
                                                            "deep_links.hpp",
                                                            "documents.hpp",
                                                            "frame_visibility.hpp",
                                                            "frames.hpp",
                                                            "launcher_shortcuts.hpp",
                                                            "lifecycle_handlers.hpp",
                                                            "menus.hpp",
                                                            "missing_renderers.hpp",
                                                            "nav_state_store.hpp",
                                                            "posters.hpp",
                                                            "presentation.hpp",
                                                            "remembered_frames.hpp",
                                                            "routes.hpp",
                                                            "run_seams.hpp",
                                                            "shell_services.hpp",
                                                            "standard_windows.hpp",
                                                            "status_item.hpp",
                                                            "toolbar_model.hpp",
                                                            "toolbar_rebuild.hpp",
                                                            "toolbar_records.hpp",
                                                            "undo_handler.hpp",
                                                            "url_queue.hpp",
                                                            "window_records.hpp",
                                                            "window_registry.hpp"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

fs::path library_dir() { return fs::path(QOR_CORE_SOURCE_DIR); }

std::vector<std::string> quoted_includes(const fs::path& file) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::smatch match;
    if (std::regex_search(line, match, kInclude)) found.push_back(match[1]);
  }
  return found;
}

// Why `include` (named in `file`) reaches the upper layer, or "" when it does not.
std::string upward(const std::string& include) {
  const fs::path path(include);
  const std::string first = path.begin()->string();
  if (first == "qor_core" && listed(kUpperHeaders, path.filename().string())) {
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
  for (const auto& entry : fs::directory_iterator(library_dir() / "include" / "qor_core")) {
    if (!listed(kUpperHeaders, entry.path().filename().string())) files.push_back(entry.path());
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

TEST(CoreLayers, EveryListedUpperHeaderExists) {
  for (std::string_view header : kUpperHeaders) {
    EXPECT_TRUE(fs::exists(library_dir() / "include" / "qor_core" / header)) << header;
  }
}

TEST(CoreLayers, NothingBelowIncludesAnythingAbove) {
  const std::vector<fs::path> files = lower_files();
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    for (const std::string& include : quoted_includes(file)) {
      const std::string reason = upward(include);
      EXPECT_EQ(reason, "") << fs::relative(file, library_dir()).string() << " includes \""
                            << include << "\", " << reason;
    }
  }
}

TEST(CoreLayers, TheCheckSeesAnUpwardInclude) {
  EXPECT_NE(upward("qor_core/routes.hpp"), "");
  EXPECT_NE(upward("services/appearance_state.hpp"), "");
  EXPECT_EQ(upward("qor_core/tree.hpp"), "");
  EXPECT_EQ(upward("tree/tree_data.hpp"), "");
  EXPECT_EQ(upward("qor_reactive/signal.hpp"), "");
}

}  // namespace
}  // namespace layers_test
