# qor_text_keys(<target> CATALOG <file.ftl> HEADER <include/path.hpp> NAMESPACE <ns>
#               TEXT_HEADER <header declaring text_key>)
#
# Generates, at build time, one accessor per message of an FTL catalog:
#   inline LocalizedText <key>() { return text_key("<key>"); }
# in namespace <ns>, plus `kAllTextKeys`, the list of every key in catalog order. Every key must
# be a valid C++ identifier. Run with -P, this same file is the build-time half.

if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS ${CATALOG} catalog_lines ENCODING UTF-8)
  set(accessors "")
  set(names "")
  set(count 0)
  foreach(line IN LISTS catalog_lines)
    if(line MATCHES "^([a-zA-Z][a-zA-Z0-9_-]*)[ ]*=")
      set(key ${CMAKE_MATCH_1})
      if(NOT key MATCHES "^[a-zA-Z_][a-zA-Z0-9_]*$")
        message(FATAL_ERROR "${CATALOG}: message key '${key}' is not a valid identifier")
      endif()
      string(APPEND accessors
        "inline LocalizedText ${key}() { return text_key(\"${key}\"); }\n")
      string(APPEND names "    \"${key}\",\n")
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  file(WRITE ${HEADER}.new
    "// Generated from ${CATALOG_NAME} by qor_text_keys; do not edit.\n"
    "#pragma once\n\n#include <array>\n#include <string_view>\n\n"
    "#include \"${TEXT_HEADER}\"\n\n"
    "namespace ${NAMESPACE} {\n\n${accessors}\n"
    "// Every key above, in catalog order.\n"
    "inline constexpr std::array<std::string_view, ${count}> kAllTextKeys = {\n${names}};\n\n"
    "}  // namespace ${NAMESPACE}\n")
  file(COPY_FILE ${HEADER}.new ${HEADER} ONLY_IF_DIFFERENT)
  file(REMOVE ${HEADER}.new)
  return()
endif()

function(qor_text_keys target)
  cmake_parse_arguments(ARG "" "CATALOG;HEADER;NAMESPACE;TEXT_HEADER" "" ${ARGN})
  get_filename_component(catalog ${ARG_CATALOG} ABSOLUTE)
  get_filename_component(catalog_name ${ARG_CATALOG} NAME)
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(header ${out_dir}/${ARG_HEADER})
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DCATALOG=${catalog} -DCATALOG_NAME=${catalog_name}
            -DHEADER=${header} -DNAMESPACE=${ARG_NAMESPACE} -DTEXT_HEADER=${ARG_TEXT_HEADER}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${catalog} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Generating text keys ${ARG_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${out_dir}>)
endfunction()
