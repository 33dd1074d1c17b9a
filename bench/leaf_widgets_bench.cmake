if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_leaf_widgets_bench SOURCES leaf_widgets_bench.cpp DEPS qor_toolkit_gtk)
endif()
