# What a hostile peer's call costs the process that shows a tray item: memory, time on the
# reader thread, and how long the program's own tray update waits meanwhile.
if(TARGET qor_testing)
  qor_add_bench(qor_tray_hostile_bench SOURCES tray_hostile_bench.cpp DEPS qor_toolkit_gtk qor_testing)
  target_include_directories(qor_tray_hostile_bench
    PRIVATE ${CMAKE_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
else()
  message(STATUS "qor_tray_hostile_bench needs the test support library (QOR_BUILD_TESTS=ON)")
endif()
