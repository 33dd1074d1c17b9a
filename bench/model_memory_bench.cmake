# What a store of 640,000 records costs in memory, stage by stage, against the bytes of its JSON.
qor_add_bench(qor_model_memory_bench SOURCES model_memory_bench.cpp DEPS qor_model)
