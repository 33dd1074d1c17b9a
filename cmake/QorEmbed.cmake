# qor_embed_files(<target> NAMESPACE <ns> HEADER <include/path.hpp> FILES <file>...)
#
# Turns each file into a constexpr byte array compiled into <target>, with an accessor
# `std::string_view <ns>::<stem>_<ext>()` declared in the generated header (so "catalogs/en.ftl"
# gives `en_ftl()`), and `<ns>::embedded_files()`, every file's name and bytes (so one call's
# NAMESPACE must differ from another's in the same target). Byte arrays, not string literals: no
# delimiter or length trouble.
# Installed with Qor's package (find_package(Qor) brings it), so applications embed their own
# catalogues and pictures the same way.
function(qor_embed_files target)
  cmake_parse_arguments(ARG "" "NAMESPACE;HEADER" "FILES" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  string(REPLACE "/" "_" stem ${ARG_HEADER})
  string(REGEX REPLACE "\\.[^.]*$" "" stem ${stem})
  set(header ${out_dir}/${ARG_HEADER})
  set(source ${out_dir}/${stem}.cpp)
  set(inputs)
  foreach(file IN LISTS ARG_FILES)
    get_filename_component(abs ${file} ABSOLUTE)
    list(APPEND inputs ${abs})
  endforeach()
  add_custom_command(
    OUTPUT ${header} ${source}
    COMMAND ${CMAKE_COMMAND} -DNAMESPACE=${ARG_NAMESPACE} -DHEADER=${header}
            -DHEADER_INCLUDE=${ARG_HEADER} -DSOURCE=${source} "-DINPUTS=${inputs}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QorEmbedScript.cmake
    DEPENDS ${inputs} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/QorEmbedScript.cmake
    COMMENT "Embedding ${ARG_HEADER}"
    VERBATIM)
  target_sources(${target} PRIVATE ${header} ${source})
  # The generated header is the target's own: an installed target does not carry it.
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${out_dir}>)
endfunction()
