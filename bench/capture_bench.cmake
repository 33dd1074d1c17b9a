if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_capture_bench SOURCES capture_bench.cpp DEPS qor_toolkit_gtk)
  if(TARGET qor_capture_bench)
    # The capture routine and the canvas interpreter are internal to the toolkit.
    target_include_directories(qor_capture_bench PRIVATE
                               ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
  endif()
endif()
