qor_add_bench(qor_model_bench SOURCES model_bench.cpp DEPS qor_app)
