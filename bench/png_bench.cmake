qor_add_bench(qor_png_bench SOURCES png_bench.cpp DEPS qor_script)
if(TARGET qor_png_bench)
  # The PNG reader is internal to the automation library.
  target_include_directories(qor_png_bench PRIVATE ${PROJECT_SOURCE_DIR}/libs/qor-script/src)
endif()
