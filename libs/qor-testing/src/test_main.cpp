// The main() of every test program. GTK is never initialised here: test discovery
// (--gtest_list_tests) must work without a display; GUI programs add the GTK environment, which
// starts only when the first test runs.
#include <gtest/gtest.h>

#if QOR_TEST_GUI
#include "qor_testing/gui_environment.hpp"
#endif

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
#if QOR_TEST_GUI
  testing::AddGlobalTestEnvironment(qor_testing::make_gui_environment());
#endif
  return RUN_ALL_TESTS();
}
