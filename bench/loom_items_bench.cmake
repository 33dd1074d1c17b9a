# Qor Loom's Items page with 10,000 items, against a bare GtkListView; and the page alone on the
# recording backend at 1,000 to 100,000 items.
if(TARGET qorapp AND TARGET qor_testing)
  qor_add_bench(qor_loom_items_bench SOURCES loom_items_bench.cpp DEPS qorapp qor_testing)
endif()
