#pragma once
// The start the small end-to-end programs share: their window, their element ids and content,
// and a quit of their own after QOR_TEST_QUIT_MS (ten seconds unless set), so that a test which
// leaves a program running does not leave it behind.

#include <string>

#include "qor_app/run.hpp"

namespace qor_e2e {

struct ProgramWindow {
  std::string title;
  double width = 0;
  double height = 0;
};

// Runs the program to its end; answers the exit status.
int run_program(ProgramWindow window, qor_app::ElementIdDecls element_ids,
                qor_app::ContentFn content, int argc, char** argv);

}  // namespace qor_e2e
