// A shared library of the decoder tests' program whose global runs in every process of it,
// decoders included, before any constructor of the program. It speaks only in a run of the
// program with QOR_TEST_GLOBALS_SAY set, so that other tests' decoders say nothing.
#include "decoder_start_library.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

int globals_run = 0;

struct LibraryGlobal {
  LibraryGlobal() {
    ++globals_run;
    if (std::getenv("QOR_IMAGE_DECODER") == nullptr ||
        std::getenv("QOR_TEST_GLOBALS_SAY") == nullptr) {
      return;
    }
    const std::string line =
        "a global of a shared library ran in decoder " + std::to_string(getpid()) + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
  }
};

LibraryGlobal library_global;

}  // namespace

extern "C" int qor_test_library_globals_run() { return globals_run; }
