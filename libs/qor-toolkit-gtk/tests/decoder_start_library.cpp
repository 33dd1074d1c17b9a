// A shared library of the decoder tests' program whose global runs in every process of it,
// decoders included, before any constructor of the program. It speaks only in a decoder of a run
// of the program with QOR_TEST_GLOBALS_SAY set, so that other tests' decoders say nothing.
#include "decoder_start_library.hpp"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

int globals_run = 0;

// Whether the program that started this decoder runs with QOR_TEST_GLOBALS_SAY set: a decoder is
// given none of the test's variables, but may still read its parent's before it takes over.
bool parent_asks_to_say() {
  std::ifstream in("/proc/" + std::to_string(getppid()) + "/environ", std::ios::binary);
  const std::string environment{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  return environment.starts_with("QOR_TEST_GLOBALS_SAY=") ||
         environment.find(std::string("\0QOR_TEST_GLOBALS_SAY=", 22)) != std::string::npos;
}

struct LibraryGlobal {
  LibraryGlobal() {
    ++globals_run;
    if (std::getenv("QOR_IMAGE_DECODER") == nullptr || !parent_asks_to_say()) return;
    const std::string line =
        "a global of a shared library ran in decoder " + std::to_string(getpid()) + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
  }
};

LibraryGlobal library_global;

}  // namespace

extern "C" int qor_test_library_globals_run() { return globals_run; }
