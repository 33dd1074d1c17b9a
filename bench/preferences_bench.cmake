if(TARGET qor_piece_settings)
  qor_add_bench(qor_preferences_bench SOURCES preferences_bench.cpp DEPS qor_piece_settings)
endif()
