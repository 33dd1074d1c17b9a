# The piece layer on the recording backend, with a GTK yardstick in the same program.
if(TARGET qor_testing AND TARGET PkgConfig::GTK4)
  qor_add_bench(qor_pieces_bench SOURCES pieces_bench.cpp
                DEPS qor_pieces qor_core qor_testing PkgConfig::GTK4)
endif()
