if(TARGET qor_toolkit_gtk)
  pkg_check_modules(QOR_BENCH_JPEG QUIET IMPORTED_TARGET libjpeg)
  if(TARGET PkgConfig::QOR_BENCH_JPEG)
    qor_add_bench(qor_image_memory_bench SOURCES image_memory_bench.cpp
                  DEPS qor_toolkit_gtk PkgConfig::QOR_BENCH_JPEG)
    if(TARGET qor_image_memory_bench)
      # The capped decoder is internal to the toolkit.
      target_include_directories(qor_image_memory_bench PRIVATE
                                 ${PROJECT_SOURCE_DIR}/libs/qor-toolkit-gtk/src)
    endif()
  endif()
endif()
