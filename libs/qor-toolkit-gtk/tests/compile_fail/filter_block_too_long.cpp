// Does not compile, on purpose: two filters built in static_asserts, as the decoder's is, one
// whose block is as long as a jump can skip and one whose block is an instruction longer. The test
// that builds it checks that only the second fails, the compiler naming why.
#include "images/decoder_filter_program.hpp"

namespace {

using qor_toolkit_gtk::FilterProgram;
using qor_toolkit_gtk::kLongestJump;

constexpr std::size_t filter_with_block_of(std::size_t instructions) {
  FilterProgram program;
  program.when_call(0, [&] {
    for (std::size_t i = 0; i < instructions; ++i) program.answer(SECCOMP_RET_ALLOW);
  });
  program.answer(SECCOMP_RET_KILL_PROCESS);
  return std::move(program).take().size();
}

static_assert(filter_with_block_of(kLongestJump) == kLongestJump + 2);
static_assert(filter_with_block_of(kLongestJump + 1) == kLongestJump + 3);

}  // namespace
