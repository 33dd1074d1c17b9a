#pragma once
// The file decoders are started from: this program's own, as the kernel started it. A program
// started through the dynamic loader (`ld-linux-x86-64.so.2 ./program`) has the loader as its
// executable; its decoders are started through the loader too, with the program's file found
// when the program started.

#include <string>
#include <vector>

#include "qor/expected.hpp"

namespace qor_toolkit_gtk {

struct DecoderProgram {
  std::string path;                     // what is executed
  std::vector<std::string> arguments;   // after argv[0]
};

// The same answer every call; the program's file is found before main, while the working folder
// is the one it started in. A failure says why no decoder can start.
const qor::Expected<DecoderProgram>& decoder_program();

}  // namespace qor_toolkit_gtk
