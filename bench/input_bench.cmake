# One keystroke in a text field bound to a model field, with a GtkEntry yardstick.
if(TARGET qor_testing AND TARGET PkgConfig::GTK4)
  qor_add_bench(qor_input_bench SOURCES input_bench.cpp
                DEPS qor_pieces qor_core qor_model qor_testing PkgConfig::GTK4)
endif()
