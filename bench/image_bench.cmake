if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_image_bench SOURCES image_bench.cpp DEPS qor_toolkit_gtk)
endif()
