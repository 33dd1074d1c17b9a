# Our D-Bus client beside sd-bus and GDBus in one process, taking turns on a private dbus-daemon.
if(TARGET qor_testing AND TARGET PkgConfig::SYSTEMD AND TARGET PkgConfig::GIO)
  qor_add_bench(qor_dbus_turns_bench SOURCES dbus_turns_bench.cpp
                DEPS qor_platform_linux qor_testing PkgConfig::SYSTEMD PkgConfig::GIO)
else()
  message(STATUS "qor_dbus_turns_bench needs the test support library, libsystemd and gio")
endif()
