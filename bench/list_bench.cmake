if(TARGET qor_testing AND TARGET PkgConfig::GTK4)
  qor_add_bench(qor_list_bench SOURCES list_bench.cpp DEPS qor_core qor_testing PkgConfig::GTK4)
endif()
