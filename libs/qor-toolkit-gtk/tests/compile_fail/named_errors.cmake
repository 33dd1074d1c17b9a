# Builds TARGET in BUILD_DIR, which must fail, and checks that the compiler's errors name NAME
# exactly COUNT times.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled; it must not")
endif()
string(REGEX MATCHALL "[^\n]*error:[^\n]*${NAME}[^\n]*" named "${output}")
list(LENGTH named count)
if(NOT count EQUAL COUNT)
  message(FATAL_ERROR "${count} errors name ${NAME}, not ${COUNT}:\n${output}")
endif()
message(STATUS "${named}")
