# What a save of a 640,000-record list costs in memory on its way through the save writer and the
# preference store, against the bytes of the list.
if(TARGET qor_app)
  qor_add_bench(qor_save_memory_bench SOURCES save_memory_bench.cpp DEPS qor_app)
endif()
