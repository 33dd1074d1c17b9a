if(TARGET qor_testing)
  qor_add_bench(qor_automation_bench SOURCES automation_bench.cpp DEPS qor_script qor_testing)
endif()
