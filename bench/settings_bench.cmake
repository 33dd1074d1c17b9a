if(TARGET qor_piece_settings)
  qor_add_bench(qor_settings_bench SOURCES settings_bench.cpp DEPS qor_piece_settings)
endif()
