# Target helpers shared by every component: one static library per component, one test program
# per test file group, benchmarks and libFuzzer targets, all with the same compile options.

set(QOR_TEST_MAIN ${PROJECT_SOURCE_DIR}/libs/qor-testing/src/test_main.cpp)
include(QorTestProcesses)
set(QOR_PCH_DIR ${PROJECT_SOURCE_DIR}/cmake/pch)

# qor_precompile(<target> [headers...]): the standard, formatting and toolkit headers (plus any
# given) compiled once for the target. A target of one or two files would spend more on the
# precompiled header than it saves, so it keeps plain includes.
function(qor_precompile target)
  if(NOT QOR_PCH)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources count)
  if(count LESS 3)
    return()
  endif()
  set(headers ${QOR_PCH_DIR}/standard.hpp ${QOR_PCH_DIR}/toolkit.hpp ${ARGN})
  target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${headers}>")
endfunction()

# qor_unity(<target>): batch the target's files when unity builds are on (the fuzz build's
# libraries too: clang parses the same headers once per batch there as well).
function(qor_unity target)
  if(QOR_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${QOR_UNITY_BATCH})
  endif()
endfunction()

# qor_unity_batch_limit(<target> <size>): batches of at most <size> files for a target whose
# files clash in larger batches (the same internal names in several files).
function(qor_unity_batch_limit target size)
  if(QOR_UNITY AND (QOR_UNITY_BATCH EQUAL 0 OR QOR_UNITY_BATCH GREATER size))
    set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${size})
  endif()
endfunction()

# qor_unity_apart(<file>...): files (relative to the current source folder) compiled on their
# own even in a unity build, for code that cannot share a translation unit.
function(qor_unity_apart)
  foreach(file IN LISTS ARGN)
    set_source_files_properties(${file} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
endfunction()

# Options every target of ours gets.
function(qor_target_options target)
  qor_unity(${target})
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers
    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
    -ffile-prefix-map=${PROJECT_BINARY_DIR}/=build/)
  if(QOR_WERROR AND PROJECT_IS_TOP_LEVEL)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # g++ 12 reports false maybe-uninitialized warnings inside std::variant and std::optional at
    # -O2; keep them visible without failing the build.
    target_compile_options(${target} PRIVATE -Wno-error=maybe-uninitialized)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang warns about C++20 features that g++ accepts silently; keep the two in step.
    target_compile_options(${target} PRIVATE -Wno-unused-private-field -Wno-unknown-warning-option)
  endif()
  if(QOR_SANITIZE STREQUAL "ON")
    # alignment is named although undefined implies it: a misaligned over-aligned value must fail
    # the run on every compiler.
    target_compile_options(${target} PUBLIC
      -fsanitize=address,undefined,alignment,float-cast-overflow -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC
      -fsanitize=address,undefined,alignment,float-cast-overflow)
  elseif(QOR_SANITIZE STREQUAL "thread")
    target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(${target} PUBLIC -fsanitize=thread)
  endif()
  if(QOR_FUZZ)
    target_compile_options(${target} PRIVATE
      -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  endif()
endfunction()

# qor_add_library(<target> SOURCES ... DEPS ... [PRIVATE_DEPS ...])
# A static library with public headers in include/ and private ones in src/.
function(qor_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  # Our headers are C++20: a program that links the library compiles as C++20 at least.
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  qor_target_options(${target})
  qor_precompile(${target})
  if(QOR_FUZZ)
    # The fuzz build compiles only the libraries its targets link.
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endfunction()

# qor_export_component(<target>): the component as another project sees it, whether it builds Qor
# as a subdirectory or finds it installed: the same name, Qor::<name without "qor_">, both ways;
# its library and its public headers (include/, never src/) installed under the export set.
function(qor_export_component target)
  string(REGEX REPLACE "^qor_" "" name ${target})
  add_library(Qor::${name} ALIAS ${target})
  set_target_properties(${target} PROPERTIES EXPORT_NAME ${name})
  set_property(GLOBAL APPEND PROPERTY QOR_COMPONENTS ${target})
  if(QOR_INSTALL AND NOT QOR_FUZZ)
    install(TARGETS ${target} EXPORT QorExports
      ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
      INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
    install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/
      DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
endfunction()

# qor_test_main(<plain|gui|focus> <out-var>): the main() of test programs of that kind, compiled
# once and shared by all of them rather than once per program.
function(qor_test_main kind out_var)
  set(target qor_test_main_${kind})
  if(NOT TARGET ${target})
    add_library(${target} OBJECT ${QOR_TEST_MAIN})
    target_link_libraries(${target} PRIVATE GTest::gtest)
    if(NOT kind STREQUAL "plain")
      target_link_libraries(${target} PRIVATE qor_testing_gui)
      target_compile_definitions(${target} PRIVATE QOR_TEST_GUI=1)
    endif()
    if(kind STREQUAL "focus")
      target_compile_definitions(${target} PRIVATE QOR_TEST_FOCUS=1)
    endif()
    qor_target_options(${target})
    target_compile_options(${target} PRIVATE ${QOR_TEST_OPTIMIZE})
  endif()
  set(${out_var} ${target} PARENT_SCOPE)
endfunction()

# qor_register_tests(<program> <CASE|SUITE|PROGRAM> <alone-suites> <timeout> <properties...>):
# the program's gtest cases, listed when ctest starts (cmake/QorTestGroups.cmake), as ctest tests
# named <program>.<Suite>.<Case>, <program>.<Suite> or <program>; the cases of the suites named in
# <alone-suites> (a list) each run alone whatever the grouping.
function(qor_register_tests name grouping alone_suites timeout)
  set(include_base ${CMAKE_CURRENT_BINARY_DIR}/${name}_groups)
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${name}>]==])\n"
    "  include([==[${PROJECT_SOURCE_DIR}/cmake/QorTestGroups.cmake]==])\n"
    "  qor_test_groups([==[$<TARGET_FILE:${name}>]==] [==[${name}.]==] ${grouping}\n"
    "    [==[${alone_suites}]==] ${timeout} [==[${ARGN}]==])\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT ${include_base}.cmake CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_base}.cmake)
endfunction()

# qor_add_test(<name> [KIND unit|gui|dbus|tcp|e2e] [GROUPING CASE|SUITE|PROGRAM] SOURCES ...
#              DEPS ... [PROPERTIES <name> <value>...])
# One test program. GROUPING says how many of its cases share a process: CASE (the default) runs
# each in a process of its own, so per-thread records, set-once cells and the environment start
# fresh for every case; SUITE and PROGRAM save a process start (and GTK's) per case for programs
# whose cases leave nothing behind. Focus and end-to-end tests always run one case per process.
# PROPERTIES are further ctest properties of every test registered (each value a single word).
function(qor_add_test name)
  if(NOT QOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "KIND;GROUPING" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_KIND)
    set(ARG_KIND unit)
  endif()
  if(NOT ARG_GROUPING AND DEFINED QOR_TESTS_${name}_GROUPING)
    set(ARG_GROUPING ${QOR_TESTS_${name}_GROUPING})
  endif()
  if(QOR_TEST_GROUPING)
    set(ARG_GROUPING ${QOR_TEST_GROUPING})
  endif()
  if(NOT ARG_GROUPING OR ARG_KIND STREQUAL "focus" OR ARG_KIND STREQUAL "e2e")
    set(ARG_GROUPING CASE)
  endif()
  if(NOT ARG_GROUPING MATCHES "^(CASE|SUITE|PROGRAM)$")
    message(FATAL_ERROR "qor_add_test(${name}): GROUPING must be CASE, SUITE or PROGRAM")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} qor_testing GTest::gtest GTest::gmock)
  set(labels ${ARG_KIND})
  set(lock)
  set(main_kind plain)
  if(ARG_KIND STREQUAL "gui" OR ARG_KIND STREQUAL "e2e" OR ARG_KIND STREQUAL "focus")
    target_link_libraries(${name} PRIVATE qor_testing_gui)
    set(main_kind gui)
  endif()
  if(ARG_KIND STREQUAL "focus")
    # Tests that need the X input focus: one at a time, on a display of their own when the test
    # command offers one (QOR_FOCUS_DISPLAY), since any window shown elsewhere takes the focus.
    set(main_kind focus)
    # One label: a list here would be flattened into the property pairs below and take the
    # resource lock with it. Label expressions such as -LE gui still match it.
    set(labels "gui_focus")
    set(lock RESOURCE_LOCK x_input_focus)
  endif()
  qor_test_main(${main_kind} main_objects)
  target_sources(${name} PRIVATE $<TARGET_OBJECTS:${main_objects}>)
  qor_target_options(${name})
  if(QOR_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${QOR_UNITY_TEST_BATCH})
  endif()
  target_compile_options(${name} PRIVATE ${QOR_TEST_OPTIMIZE})
  qor_precompile(${name} ${QOR_PCH_DIR}/testing.hpp)
  if(ARG_KIND STREQUAL "unit")
    set(timeout 60)
  else()
    set(timeout 120)
  endif()
  # A sanitizer's build runs several times slower; the limit only catches a test that hangs.
  if(NOT QOR_SANITIZE STREQUAL "OFF")
    math(EXPR timeout "${timeout} * 4")
  endif()
  qor_register_tests(${name} ${ARG_GROUPING} "${QOR_TESTS_${name}_ALONE}" ${timeout}
    LABELS "${labels}" ${lock} ${ARG_PROPERTIES})
endfunction()

# qor_add_bench(<target> SOURCES ... DEPS ...): a Google Benchmark program under bench/.
function(qor_add_bench target)
  if(NOT QOR_BUILD_BENCH OR NOT TARGET benchmark::benchmark)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark_main)
  qor_target_options(${target})
endfunction()

# qor_add_fuzzer(<fuzz_subject> SOURCES ... DEPS ...): a libFuzzer target whose seed corpus is
# the corpus/ folder beside its CMakeLists.txt. Built only with -DQOR_FUZZ=ON and clang++.
function(qor_add_fuzzer target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS})
  qor_target_options(${target})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
  set_property(GLOBAL APPEND PROPERTY QOR_FUZZ_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY QOR_FUZZ_MANIFEST
    "${target} $<TARGET_FILE:${target}> ${CMAKE_CURRENT_SOURCE_DIR}/corpus")
endfunction()

# qor_add_component(<target> DEPS ... [PRIVATE_DEPS ...] [TEST_DEPS ...])
# The usual shape of a component folder: every .cpp under src/ goes into the library, and every
# tests/<topic>_test.cpp into one test program per kind, chosen by the file name's ending:
# _test.cpp (unit), _gui_test.cpp, _focus_gui_test.cpp (GUI tests that need the input focus),
# _dbus_test.cpp, _tcp_test.cpp.
function(qor_add_component target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  qor_add_library(${target} SOURCES ${sources} DEPS ${ARG_DEPS} PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  qor_export_component(${target})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  set(unit_tests)
  foreach(kind gui focus dbus tcp)
    set(${kind}_tests)
  endforeach()
  foreach(test IN LISTS tests)
    if(test MATCHES "_focus_gui_test\\.cpp$")
      list(APPEND focus_tests ${test})
    elseif(test MATCHES "_(gui|dbus|tcp)_test\\.cpp$")
      list(APPEND ${CMAKE_MATCH_1}_tests ${test})
    else()
      list(APPEND unit_tests ${test})
    endif()
  endforeach()
  if(unit_tests)
    qor_add_test(${target}_tests KIND unit SOURCES ${unit_tests} DEPS ${target} ${ARG_TEST_DEPS})
  endif()
  foreach(kind gui focus dbus tcp)
    if(${kind}_tests)
      qor_add_test(${target}_${kind}_tests KIND ${kind} SOURCES ${${kind}_tests}
                   DEPS ${target} ${ARG_TEST_DEPS})
    endif()
  endforeach()
endfunction()
