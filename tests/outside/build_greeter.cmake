# Builds the greeter (this folder) as a project of its own, outside Qor's build: run with -P by
# the end-to-end tests' fixtures.
#
#   -DMODE=installed     installs the built Qor (QOR_BUILD) to <WORK>/prefix, emptied first, and
#                        configures the greeter afresh against it with find_package(Qor)
#   -DMODE=subdirectory  configures the greeter with Qor's source tree (QOR_SOURCE) as a
#                        subdirectory; its build folder is kept, so a later run builds only what
#                        changed
#
# The greeter is built in <WORK>/<MODE> with the settings Qor itself was built with (generator,
# compiler, launcher, build type and flags), which <WORK>/settings.cmake gives as SETTINGS.
cmake_minimum_required(VERSION 3.25)
foreach(required MODE QOR_BUILD QOR_SOURCE WORK)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "build_greeter.cmake: ${required} is not set")
  endif()
endforeach()

set(app_source ${CMAKE_CURRENT_LIST_DIR})
set(app_build ${WORK}/${MODE})
if(DEFINED ENV{QOR_JOBS})
  set(jobs $ENV{QOR_JOBS})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

function(run step)
  string(TIMESTAMP started "%s")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  string(TIMESTAMP ended "%s")
  math(EXPR seconds "${ended} - ${started}")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${step} failed (${result}):\n${output}")
  endif()
  message(STATUS "${step}: ${seconds} s")
endfunction()

if(MODE STREQUAL "installed")
  set(prefix ${WORK}/prefix)
  file(REMOVE_RECURSE ${prefix} ${app_build})
  run("install Qor" ${CMAKE_COMMAND} --install ${QOR_BUILD} --prefix ${prefix})
  set(configure -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subdirectory")
  set(configure -DQOR_TREE=${QOR_SOURCE})
else()
  message(FATAL_ERROR "build_greeter.cmake: MODE must be installed or subdirectory, not ${MODE}")
endif()
include(${WORK}/settings.cmake)
run("configure the greeter (${MODE})" ${CMAKE_COMMAND} -S ${app_source} -B ${app_build}
    ${SETTINGS} ${configure})
if(MODE STREQUAL "subdirectory")
  # Inside another project Qor builds its libraries only: no test, benchmark or Qor Loom.
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${app_build} --target help
                  OUTPUT_VARIABLE targets)
  string(REGEX MATCHALL "(qor-loom|qorapp|[a-z_]+_tests|[a-z_]+_bench): " own "${targets}")
  if(own)
    message(FATAL_ERROR "Qor as a subdirectory builds its own programs too: ${own}")
  endif()
endif()
run("build the greeter (${MODE})" ${CMAKE_COMMAND} --build ${app_build} -j ${jobs})
