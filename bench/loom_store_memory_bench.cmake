# What Qor Loom's store of 640,000 items keeps resident once loaded and once saved, against the
# size of its preference file.
if(TARGET qorapp)
  qor_add_bench(qor_loom_store_memory_bench SOURCES loom_store_memory_bench.cpp DEPS qorapp)
endif()
