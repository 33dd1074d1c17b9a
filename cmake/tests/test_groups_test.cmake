# Checks how a gtest listing becomes ctest tests (cmake/QorTestGroups.cmake).
# Run with: cmake -P cmake/tests/test_groups_test.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../QorTestGroups.cmake)

function(expect_plan label grouping alone separate expected)
  qor_test_groups_plan("${listing}" "prog." "${grouping}" "${alone}" "${separate}" plan)
  if(NOT plan STREQUAL expected)
    string(REPLACE ";" "\n    " plan_lines "${plan}")
    string(REPLACE ";" "\n    " expected_lines "${expected}")
    message(SEND_ERROR "${label}:\n  got\n    ${plan_lines}\n  expected\n    ${expected_lines}")
  endif()
endfunction()

# Two plain suites, a value-parameterised one with comments, a typed one and a disabled case.
string(CONCAT listing
  "Running main() from a test runner\n"
  "Store.\n"
  "  KeepsKeys\n"
  "  DISABLED_SlowWrite\n"
  "Steps/Parse.  # TypeParam = int\n"
  "  Reads/0  # GetParam() = \"a;b\"\n"
  "  Reads/1  # GetParam() = \"\"\n"
  "Flush.\n"
  "  RunsOnce\n")

expect_plan("one case per process" CASE "" ""
  "prog.Store.KeepsKeys|Store.KeepsKeys|1|;prog.Store.DISABLED_SlowWrite|Store.DISABLED_SlowWrite|1|DISABLED;prog.Steps/Parse.Reads/0|Steps/Parse.Reads/0|1|;prog.Steps/Parse.Reads/1|Steps/Parse.Reads/1|1|;prog.Flush.RunsOnce|Flush.RunsOnce|1|")

# A disabled case is neither registered nor counted in its group; gtest leaves it out itself.
expect_plan("per suite" SUITE "" ""
  "prog.Store|Store.*|1|;prog.Steps/Parse|Steps/Parse.*|2|;prog.Flush|Flush.*|1|")

expect_plan("whole program" PROGRAM "" ""
  "prog|*|4|")

expect_plan("a suite alone inside the whole program" PROGRAM "Flush" ""
  "prog.Flush.RunsOnce|Flush.RunsOnce|1|;prog|*-Flush.RunsOnce|3|")

expect_plan("a separated case leaves its suite's group" SUITE ""
  "^(prog\\.Steps/Parse\\.Reads/1)$"
  "prog.Store|Store.*|1|;prog.Steps/Parse.Reads/1|Steps/Parse.Reads/1|1|;prog.Steps/Parse|Steps/Parse.*-Steps/Parse.Reads/1|1|;prog.Flush|Flush.*|1|")

expect_plan("a separated case leaves the program's group" PROGRAM "" "^prog\\.Store\\.KeepsKeys$"
  "prog.Store.KeepsKeys|Store.KeepsKeys|1|;prog|*-Store.KeepsKeys|3|")

# A program whose every case runs alone registers no group.
expect_plan("nothing left to group" PROGRAM "Store;Steps/Parse;Flush" ""
  "prog.Store.KeepsKeys|Store.KeepsKeys|1|;prog.Store.DISABLED_SlowWrite|Store.DISABLED_SlowWrite|1|DISABLED;prog.Steps/Parse.Reads/0|Steps/Parse.Reads/0|1|;prog.Steps/Parse.Reads/1|Steps/Parse.Reads/1|1|;prog.Flush.RunsOnce|Flush.RunsOnce|1|")

set(listing "")
expect_plan("a program without tests" PROGRAM "" "" "")
