if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_native_list_bench SOURCES native_list_bench.cpp DEPS qor_toolkit_gtk)
  target_include_directories(qor_native_list_bench PRIVATE
                             ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
endif()
