if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_image_bench SOURCES image_bench.cpp DEPS qor_toolkit_gtk)
  if(TARGET qor_image_bench)
    # Icons, codecs and the SVG paintable are internal to the toolkit.
    target_include_directories(qor_image_bench PRIVATE
                               ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
  endif()
endif()
