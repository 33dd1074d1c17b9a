# The package another project finds with find_package(Qor): the components' export set under the
# Qor:: namespace, the third-party packages and pkg-config modules those components link (read
# from their link interfaces, so the list follows the DEPS of each component), the version, and
# the helpers an application builds with (qor_embed_files).
include(CMakePackageConfigHelpers)

set(qor_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Qor)

get_property(qor_components GLOBAL PROPERTY QOR_COMPONENTS)
set(qor_linked)
foreach(component IN LISTS qor_components)
  get_target_property(linked ${component} INTERFACE_LINK_LIBRARIES)
  if(linked)
    list(APPEND qor_linked ${linked})
  endif()
endforeach()
string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*::[A-Za-z_][A-Za-z0-9_]*" qor_imported "${qor_linked}")
list(REMOVE_DUPLICATES qor_imported)
list(SORT qor_imported)

set(QOR_PACKAGE_DEPENDENCIES "")
foreach(imported IN LISTS qor_imported)
  string(REGEX REPLACE "::.*$" "" package ${imported})
  string(REGEX REPLACE "^.*::" "" prefix ${imported})
  if(package STREQUAL "Qor")
    continue()
  elseif(package STREQUAL "PkgConfig")
    # The same prefix as here, so the exported targets' PkgConfig::<prefix> resolve.
    string(APPEND QOR_PACKAGE_DEPENDENCIES
      "qor_find_pkg_module(${prefix} ${${prefix}_MODULE_NAME})\n")
  elseif(DEFINED ${package}_VERSION AND NOT package STREQUAL "Threads")
    string(APPEND QOR_PACKAGE_DEPENDENCIES "find_dependency(${package} ${${package}_VERSION})\n")
  else()
    string(APPEND QOR_PACKAGE_DEPENDENCIES "find_dependency(${package})\n")
  endif()
endforeach()

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/QorConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/QorConfig.cmake
  INSTALL_DESTINATION ${qor_package_dir})
# 0.x releases change their interface between minor versions.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/QorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)

install(EXPORT QorExports NAMESPACE Qor:: DESTINATION ${qor_package_dir}
        FILE QorExports.cmake)
install(FILES
  ${PROJECT_BINARY_DIR}/package/QorConfig.cmake
  ${PROJECT_BINARY_DIR}/package/QorConfigVersion.cmake
  ${CMAKE_CURRENT_LIST_DIR}/QorEmbed.cmake
  ${CMAKE_CURRENT_LIST_DIR}/QorEmbedScript.cmake
  DESTINATION ${qor_package_dir})
