# Read by ctest before it runs (never by cmake): registers the tests of one gtest program, listed
# from the program itself, as one ctest test per case, per suite or for the whole program.
#
# A process per case starts the program (and GTK, for GUI programs) once per case, which costs
# more than most cases do; programs whose cases share a process safely run per suite or whole.
# Any full case name (<prefix><Suite>.<Case>) matching the extended regular expression in the
# environment variable QOR_SEPARATE_TESTS is registered alone and left out of its group, so that
# ctest -E and -R can still name it.

# ctest reads this with no policies set; the functions keep those of the project's CMake version.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# qor_test_groups_plan(<listing> <prefix> <CASE|SUITE|PROGRAM> <alone-suites> <separate-regex>
#                      <out-var>)
# From the output of --gtest_list_tests, the tests to register: <out-var> gets one entry per test,
# "<ctest name>|<gtest filter>|<number of cases>|<DISABLED or empty>". The cases of the suites in
# <alone-suites>, and those whose full name matches <separate-regex>, each get a test of their own.
function(qor_test_groups_plan listing prefix grouping alone_suites separate out_var)
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite "")
  foreach(line IN LISTS lines)
    # Parameterised names carry a "  # GetParam() = ..." comment.
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite})
      set(alone_${suite})
    elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
      set(case_name "${CMAKE_MATCH_1}")
      set(full "${suite}.${case_name}")
      if(grouping STREQUAL "CASE" OR suite IN_LIST alone_suites
         OR (NOT separate STREQUAL "" AND "${prefix}${full}" MATCHES "${separate}"))
        list(APPEND alone_${suite} "${full}")
      elseif(NOT case_name MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
        list(APPEND cases_${suite} "${full}")
      endif()
    endif()
  endforeach()

  set(plan)
  set(all_alone)
  set(all_count 0)
  foreach(suite IN LISTS suites)
    foreach(full IN LISTS alone_${suite})
      set(disabled "")
      if(full MATCHES "(^|\\.)DISABLED_")
        set(disabled DISABLED)
      endif()
      list(APPEND plan "${prefix}${full}|${full}|1|${disabled}")
      list(APPEND all_alone "${full}")
    endforeach()
    list(LENGTH cases_${suite} count)
    math(EXPR all_count "${all_count} + ${count}")
    if(grouping STREQUAL "SUITE" AND count GREATER 0)
      set(filter "${suite}.*")
      if(alone_${suite})
        list(JOIN alone_${suite} ":" left_out)
        string(APPEND filter "-${left_out}")
      endif()
      list(APPEND plan "${prefix}${suite}|${filter}|${count}|")
    endif()
  endforeach()
  if(grouping STREQUAL "PROGRAM" AND all_count GREATER 0)
    set(filter "*")
    if(all_alone)
      list(JOIN all_alone ":" left_out)
      string(APPEND filter "-${left_out}")
    endif()
    string(REGEX REPLACE "\\.$" "" name "${prefix}")
    list(APPEND plan "${name}|${filter}|${all_count}|")
  endif()
  set(${out_var} "${plan}" PARENT_SCOPE)
endfunction()

# qor_test_groups(<program> <prefix> <CASE|SUITE|PROGRAM> <alone-suites> <timeout> <properties>)
# Registers the program's tests as planned above. A group's time limit is the per-case limit plus
# 20 s for each further case it runs, at most 900 s, so a hang still ends well inside a CI run.
function(qor_test_groups program prefix grouping alone_suites timeout properties)
  execute_process(COMMAND "${program}" --gtest_list_tests
    OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed TIMEOUT 60)
  if(NOT listed EQUAL 0)
    # A program that cannot list its tests is reported as one failing test, not left out.
    add_test("${prefix}LIST_FAILED" "${program}" --gtest_list_tests)
    return()
  endif()
  qor_test_groups_plan("${listing}" "${prefix}" "${grouping}" "${alone_suites}"
    "$ENV{QOR_SEPARATE_TESTS}" plan)
  foreach(entry IN LISTS plan)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 filter)
    list(GET fields 2 count)
    math(EXPR limit "${timeout} + 20 * (${count} - 1)")
    if(limit GREATER 900 AND timeout LESS 900)
      set(limit 900)
    endif()
    add_test("${name}" "${program}" "--gtest_filter=${filter}")
    set_tests_properties("${name}" PROPERTIES ${properties} TIMEOUT ${limit})
    if(entry MATCHES "\\|DISABLED$")
      set_tests_properties("${name}" PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
endfunction()

cmake_policy(POP)
