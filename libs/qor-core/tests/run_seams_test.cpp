// The window size override and the set-once seams of the run sequence.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "qor_core/app_description.hpp"
#include "qor_core/run_seams.hpp"
#include "qor_core/window_env.hpp"
#include "qor_testing/scoped_env.hpp"

namespace qor_core::run_seams_test {
namespace {

// The text is cut at the first lowercase x and both halves must be whole positive numbers.
// "10x20x30" gives nothing rather than 10 by 20, because its second half "20x30" is not a number.
// Spaces around a number are allowed, while an uppercase X does not separate.
TEST(WindowSizeText, AcceptsTwoPositiveNumbersAroundTheFirstX) {
  struct Case {
    const char* text;
    std::optional<std::pair<double, double>> size;
  };
  const Case cases[] = {
      {"1024x768", std::pair{1024.0, 768.0}},
      {" 800 x 600 ", std::pair{800.0, 600.0}},
      {"640.5x480.25", std::pair{640.5, 480.25}},
      {"1024X768", std::nullopt},
      {"1024", std::nullopt},
      {"x768", std::nullopt},
      {"0x768", std::nullopt},
      {"800x0", std::nullopt},
      {"-5x10", std::nullopt},
      {"nanx10", std::nullopt},
      {"10x20x30", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(window_size_from_text(c.text), c.size) << c.text;
}

TEST(WindowSizeText, TheEnvironmentReplacesOnlyAValidSize) {
  AppDescription description;
  {
    // With no height after the x the whole text is refused, so the width 1024 is not taken on its
    // own and the record keeps its defaults of 480 by 640.
    qor_testing::ScopedEnv env("QOR_WINDOW", "1024x");
    apply_window_env(description);
  }
  EXPECT_EQ(description.width, 480);
  EXPECT_EQ(description.height, 640);
  {
    qor_testing::ScopedEnv env("QOR_WINDOW", "1024x768");
    apply_window_env(description);
  }
  EXPECT_EQ(description.width, 1024);
  EXPECT_EQ(description.height, 768);
}

TEST(AppDescriptionRecord, DefaultsAndTheVersionSetter) {
  const AppDescription description = AppDescription{}.with_version("0.5.0");
  EXPECT_EQ(description.title, "Qor");
  EXPECT_EQ(description.version, "0.5.0");
  EXPECT_EQ(description.window_style, WindowStyle::Standard);
  EXPECT_TRUE(description.decorated);
  EXPECT_FALSE(description.name.has_value());
}

// The names last as long as the process, so this test needs to be the first to set the toolkit
// name, and the empty platform name holds only while nothing has set it.
TEST(RunSeams, NamesKeepTheirFirstValue) {
  EXPECT_TRUE(set_toolkit_name("mock"));
  EXPECT_FALSE(set_toolkit_name("gtk"));
  EXPECT_EQ(toolkit_name(), "mock");
  EXPECT_EQ(platform_name(), "");
}

// Counts runs through a borrowed pointer, because the launcher itself is moved into the install
// call and the test keeps no handle on it.
class CountingLauncher final : public BackendLauncher {
 public:
  explicit CountingLauncher(int* runs) : runs_(runs) {}
  void install_posters() override {}
  std::vector<std::string> system_locales() override { return {}; }
  void run_application(const AppDescription&, WindowContentBuilder, AppEnding) override {
    ++*runs_;
  }

 private:
  int* runs_;
};

TEST(RunSeams, TheFirstLauncherAndHooksStay) {
  EXPECT_EQ(backend_launcher(), nullptr);
  int first = 0;
  int second = 0;
  EXPECT_TRUE(install_backend_launcher(std::make_unique<CountingLauncher>(&first)));
  EXPECT_FALSE(install_backend_launcher(std::make_unique<CountingLauncher>(&second)));
  // Running through the getter shows which launcher was kept: only the first counter moves.
  backend_launcher()->run_application(AppDescription{}, nullptr, nullptr);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);

  EXPECT_EQ(run_hooks().start_script_from_env, nullptr);
  // Static storage lets the lambda reach the counter without a capture.
  static int started = 0;
  EXPECT_TRUE(install_run_hooks({[] { ++started; }, nullptr, nullptr}));
  // A second set is refused even when all its hooks are null, so it cannot clear the first one.
  EXPECT_FALSE(install_run_hooks({nullptr, nullptr, nullptr}));
  run_hooks().start_script_from_env();
  EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace qor_core::run_seams_test
