if(TARGET qor_testing)
  qor_add_bench(qor_automation_bench SOURCES automation_bench.cpp DEPS qor_script qor_testing)
  if(TARGET qor_automation_bench)
    # It starts the automation server directly, which is internal to the automation library.
    target_include_directories(qor_automation_bench PRIVATE ${PROJECT_SOURCE_DIR}/libs/qor-script/src)
  endif()
endif()
