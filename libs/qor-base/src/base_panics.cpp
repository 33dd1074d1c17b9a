// Out-of-line panic sites of the header-only helpers, so their texts live in one place and the
// templates stay small.
#include "qor/arena.hpp"
#include "qor/async.hpp"
#include "qor/borrow_cell.hpp"
#include "qor/expected.hpp"
#include "qor/function.hpp"
#include "qor/link_table.hpp"
#include "qor/one_shot.hpp"
#include "qor/panic.hpp"

namespace qor::detail {

void panic_empty_unique_function() { panic("called an empty UniqueFunction"); }
void panic_already_borrowed() { panic("already borrowed"); }
void panic_already_mutably_borrowed() { panic("already mutably borrowed"); }
void panic_expected_value_of_failure() { panic("called value() on a failed Expected"); }
void panic_expected_error_of_success() { panic("called error() on a successful Expected"); }
void panic_arena_full() { panic("arena is full"); }
void panic_link_table_installed_twice() { panic("link table installed twice"); }
void panic_link_table_installed_late() { panic("link table installed after its first read"); }
void panic_one_shot_spent() { panic("one-shot sender already used"); }
void panic_async_polled_after_ready() { panic("async task polled after it finished"); }

}  // namespace qor::detail
