# The round trips run on a private dbus-daemon from the test support library.
if(TARGET qor_testing)
  qor_add_bench(qor_dbus_bench SOURCES dbus_bench.cpp DEPS qor_platform_linux qor_testing)
else()
  message(STATUS "qor_dbus_bench needs the test support library (QOR_BUILD_TESTS=ON)")
endif()
