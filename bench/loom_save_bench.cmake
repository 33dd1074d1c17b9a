# How soon the real qor-loom's store holds an added item, at 1 to 30,000 items.
if(TARGET qor-loom AND TARGET qor_testing)
  qor_add_bench(qor_loom_save_bench SOURCES loom_save_bench.cpp DEPS qor_testing)
  if(TARGET qor_loom_save_bench)
    add_dependencies(qor_loom_save_bench qor-loom)
    target_compile_definitions(qor_loom_save_bench
      PRIVATE QOR_LOOM_PROGRAM="$<TARGET_FILE:qor-loom>")
  endif()
endif()
