qor_add_bench(qor_text_bench SOURCES text_bench.cpp DEPS qor_toolkit_gtk)
