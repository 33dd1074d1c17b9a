#pragma once
// The decoder's system-call filter as a program of classic BPF, built forwards in a constant
// expression: a filter is built once in a static_assert, where a block too long to jump over
// fails the build, and again at run time with the decoder's own pid.

#include <linux/filter.h>
#include <linux/seccomp.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace qor_toolkit_gtk {

// The most instructions a conditional jump can skip: its offset has 8 bits.
inline constexpr std::size_t kLongestJump = std::numeric_limits<std::uint8_t>::max();

// Panics: a block of the filter is longer than kLongestJump. Not constexpr, so that a filter
// built in a constant expression whose block outgrows a jump fails to compile, the compiler
// naming this function.
[[noreturn]] void filter_block_too_long_to_jump_over();

// Where the kernel puts what the filter reads: the low 32 bits of each argument at its offset,
// the high ones 4 bytes on.
inline constexpr std::uint32_t kNumberAt = offsetof(seccomp_data, nr);
inline constexpr std::uint32_t kArchitectureAt = offsetof(seccomp_data, arch);
constexpr std::uint32_t argument_at(int index) {
  return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index);
}
constexpr std::uint32_t argument_high_at(int index) { return argument_at(index) + 4; }

// A program written forwards: a block that checks one call's arguments is skipped as a whole by
// the other calls, and always answers.
class FilterProgram {
 public:
  constexpr void load(std::uint32_t offset) { add(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); }
  constexpr void keep_bits(std::uint32_t mask) { add(BPF_STMT(BPF_ALU | BPF_AND | BPF_K, mask)); }
  constexpr void answer(std::uint32_t action) { add(BPF_STMT(BPF_RET | BPF_K, action)); }

  constexpr void answer_if_equal(std::uint32_t value, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 0, 1));
    answer(action);
  }
  constexpr void answer_if_any_bit(std::uint32_t mask, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1));
    answer(action);
  }
  constexpr void answer_unless_equal(std::uint32_t value, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0));
    answer(action);
  }
  constexpr void answer_if_at_least(std::uint32_t value, std::uint32_t action) {
    add(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, value, 0, 1));
    answer(action);
  }
  // `action` unless the 64-bit argument is zero (a null pointer); falls through when it is,
  // with the argument loaded.
  constexpr void answer_unless_zero(int index, std::uint32_t action) {
    load(argument_high_at(index));
    answer_unless_equal(0, action);
    load(argument_at(index));
    answer_unless_equal(0, action);
  }

  // The block of the call `number`, with the call's number loaded; filled by `fill`, which
  // answers on every path.
  template <class Fill>
  constexpr void when_call(int number, Fill fill) {
    const std::size_t jump = code_.size();
    add(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 0));
    fill();
    const std::size_t skipped = code_.size() - jump - 1;
    // A jump's offset has 8 bits: a longer block would send the other calls into its middle.
    if (skipped > kLongestJump) filter_block_too_long_to_jump_over();
    code_[jump].jf = static_cast<std::uint8_t>(skipped);
  }

  constexpr std::vector<sock_filter> take() && { return std::move(code_); }

 private:
  constexpr void add(sock_filter instruction) { code_.push_back(instruction); }

  std::vector<sock_filter> code_;
};

}  // namespace qor_toolkit_gtk
