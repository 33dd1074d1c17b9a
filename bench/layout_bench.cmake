# The GTK yardstick needs the toolkit and the recording backend of the test support library.
if(TARGET qor_testing AND TARGET PkgConfig::GTK4)
  qor_add_bench(qor_layout_bench SOURCES layout_bench.cpp DEPS qor_core qor_testing PkgConfig::GTK4)
endif()
