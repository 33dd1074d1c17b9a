# Qor Loom's real window at 1,000 to 100,000 items beside a hand-written libadwaita window.
if(TARGET qorapp)
  qor_add_bench(qor_loom_scale_bench SOURCES loom_scale_bench.cpp DEPS qorapp)
endif()
