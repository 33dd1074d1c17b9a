if(TARGET qor_toolkit_gtk)
  qor_add_bench(qor_svg_scan_bench SOURCES svg_scan_bench.cpp DEPS qor_toolkit_gtk)
  if(TARGET qor_svg_scan_bench)
    # The scan is internal to the toolkit; its hostile documents are the toolkit tests' own.
    target_include_directories(qor_svg_scan_bench PRIVATE
                               ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src
                               ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/tests)
  endif()
endif()
