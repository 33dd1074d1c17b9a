# Builds TARGET in BUILD_DIR, which must fail, and checks that the compiler's first error line
# holds each of the words in EXPECT (a list).
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET}
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(status EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled; it must not")
endif()
string(REGEX MATCH "[^\n]*error:[^\n]*" first_error "${output}")
if(NOT first_error)
  message(FATAL_ERROR "${TARGET} failed without a compiler error:\n${output}")
endif()
foreach(word IN LISTS EXPECT)
  string(FIND "${first_error}" "${word}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the first error does not name ${word}:\n${first_error}")
  endif()
endforeach()
message(STATUS "first error: ${first_error}")
