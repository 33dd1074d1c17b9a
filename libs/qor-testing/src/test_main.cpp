// The main() of every test program. GTK is never initialised here: test discovery
// (--gtest_list_tests) must work without a display; GUI programs add the GTK environment, which
// starts only when the first test runs.
#include <gtest/gtest.h>

#include <cstdlib>

#if QOR_TEST_GUI
#include "qor_testing/gui_environment.hpp"
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#if QOR_TEST_FOCUS
  // The test command's display where no other test shows windows.
  if (const char* display = std::getenv("QOR_FOCUS_DISPLAY"); display != nullptr && *display) {
    setenv("DISPLAY", display, 1);
  }
#endif
#if QOR_TEST_GUI
  testing::AddGlobalTestEnvironment(qor_testing::make_gui_environment());
#endif
  return RUN_ALL_TESTS();
}
