# The Items list's rows after a search keystroke and at their first read, over 1,000 to 100,000
# items: through the search index beside a filter that tests every record.
if(TARGET qorapp)
  qor_add_bench(qor_loom_search_bench SOURCES loom_search_bench.cpp DEPS qorapp)
endif()
