# Qor Loom's Items page with 10,000 items, against a bare GtkListView.
if(TARGET qorapp)
  qor_add_bench(qor_loom_items_bench SOURCES loom_items_bench.cpp DEPS qorapp)
endif()
