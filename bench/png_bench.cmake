qor_add_bench(qor_png_bench SOURCES png_bench.cpp DEPS qor_script)
