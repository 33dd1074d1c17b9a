// Finding this program's own file to start decoders from: /proc/self/exe, unless the kernel ran
// the dynamic loader and the loader loaded the program.
#include "images/decoder_program.hpp"

#include <elf.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qor_toolkit_gtk {
namespace {

constexpr const char* kOwnExecutable = "/proc/self/exe";

// Whether this program names a dynamic loader it was not started by: when the kernel starts a
// dynamic program it loads its interpreter and gives that one's base address; run as the
// command, the loader has none.
bool started_through_loader() {
  if (getauxval(AT_BASE) != 0) return false;
  const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
  const unsigned long count = getauxval(AT_PHNUM);
  if (headers == nullptr) return false;
  for (unsigned long i = 0; i < count; ++i) {
    if (headers[i].p_type == PT_INTERP) return true;
  }
  return false;
}

bool same_file(const char* a, const char* b) {
  struct stat first {};
  struct stat second {};
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

qor::Expected<DecoderProgram> find_decoder_program() {
  using Result = qor::Expected<DecoderProgram>;
  if (!started_through_loader()) return DecoderProgram{kOwnExecutable, {}};
  // The loader gives the program's name as it was named on the command line.
  const char* named = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (named == nullptr || same_file(named, kOwnExecutable)) named = program_invocation_name;
  char resolved[PATH_MAX];
  if (named == nullptr || realpath(named, resolved) == nullptr ||
      same_file(resolved, kOwnExecutable)) {
    return Result::failure(
        "the decoder could not start: this program was started through the dynamic loader and "
        "its own file was not found");
  }
  return DecoderProgram{kOwnExecutable, {resolved}};
}

[[gnu::constructor]] void find_decoder_program_at_start() { (void)decoder_program(); }

}  // namespace

const qor::Expected<DecoderProgram>& decoder_program() {
  static const qor::Expected<DecoderProgram>& program =
      *new qor::Expected<DecoderProgram>(find_decoder_program());  // leaked, as the environment
  return program;
}

}  // namespace qor_toolkit_gtk
