# The tray menu served to a GDBus client, beside a GDBus object serving the same layout, both on
# a private dbus-daemon from the test support library; and hostile peers' calls, each from a
# child process.
if(TARGET qor_testing)
  qor_add_bench(qor_tray_bench SOURCES tray_bench.cpp DEPS qor_toolkit_gtk qor_testing)
  target_include_directories(qor_tray_bench
    PRIVATE ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
else()
  message(STATUS "qor_tray_bench needs the test support library (QOR_BUILD_TESTS=ON)")
endif()
