qor_add_bench(qor_text_bench SOURCES text_bench.cpp DEPS qor_toolkit_gtk)
if(TARGET qor_text_bench)
  # Text measuring is internal to the toolkit.
  target_include_directories(qor_text_bench PRIVATE ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
endif()
