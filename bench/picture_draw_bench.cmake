if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_picture_draw_bench SOURCES picture_draw_bench.cpp DEPS qor_toolkit_gtk)
  if(TARGET qor_picture_draw_bench)
    # The decoder and its textures are internal to the toolkit.
    target_include_directories(qor_picture_draw_bench PRIVATE
                               ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
  endif()
endif()
