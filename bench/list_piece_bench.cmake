# The keyed List piece over a model store on the recording backend, with a GtkListView yardstick.
if(TARGET qor_testing AND TARGET PkgConfig::GTK4)
  qor_add_bench(qor_list_piece_bench SOURCES list_piece_bench.cpp
                DEPS qor_pieces qor_model qor_core qor_testing PkgConfig::GTK4)
endif()
