if(TARGET qor_testing AND TARGET PkgConfig::GTK4)
  qor_add_bench(qor_tree_bench SOURCES tree_bench.cpp DEPS qor_core qor_testing PkgConfig::GTK4)
  if(TARGET qor_tree_bench)
    # The bench drains the widgets awaiting unmount itself, as the layout commit would.
    target_include_directories(qor_tree_bench PRIVATE ${PROJECT_SOURCE_DIR}/libs/qor-core/src)
  endif()
endif()
