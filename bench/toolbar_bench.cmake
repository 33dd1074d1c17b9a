# The toolbar difference: the work of one window pass of a rebuild, without a backend.
qor_add_bench(qor_toolbar_bench SOURCES toolbar_bench.cpp DEPS qor_core)
